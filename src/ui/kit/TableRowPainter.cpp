#include "ui/kit/TableRowPainter.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPainterPath>

#include "ui/kit/Palette.h"

namespace pelorin {

namespace {
constexpr double kSelectionRadius = 6;
}

TableRowState TableRowPainter::rowState(const QAbstractItemView& view, int row, bool emphasized) {
    TableRowState state;
    state.emphasized = emphasized;
    const QItemSelectionModel* selection = view.selectionModel();
    const QModelIndex root = view.rootIndex();
    auto selected = [&](int r) { return selection && r >= 0 && selection->isRowSelected(r, root); };
    state.selected = selected(row);
    state.previousSelected = selected(row - 1);
    state.nextSelected = selected(row + 1);
    const QModelIndex current = view.currentIndex();
    state.editing = current.isValid() && current.row() == row && view.indexWidget(current) != nullptr;
    return state;
}

bool TableRowPainter::hasFocusInActiveWindow(const QAbstractItemView& view) {
    if (!view.isActiveWindow()) return false;
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == &view || view.isAncestorOf(focus));
}

QColor TableRowPainter::selectionColour(bool emphasized, const Palette& palette) {
    return emphasized ? palette.emphasizedSelectionBackgroundColor : palette.unemphasizedSelectionBackgroundColor;
}

QColor TableRowPainter::textColour(const TableRowState& state, const Palette& palette) {
    if (state.editing || !state.selected) return palette.primaryLabelColor;
    // On the unemphasized fill the plain text colour reads; its own grey does not.
    return state.emphasized ? palette.emphasizedSelectionTextColor : palette.primaryLabelColor;
}

std::optional<QColor> TableRowPainter::separatorColour(const TableRowState& state, const Palette& palette) {
    if (state.selected) {
        if (!state.nextSelected) return std::nullopt;
        return state.emphasized ? QColor(Qt::white) : palette.unemphasizedSelectedRowSeparatorColor;
    }
    if (state.previousSelected) return std::nullopt;
    return palette.quaternaryLabelColor;
}

void TableRowPainter::paintStaticListRow(QPainter& painter, const QRectF& bounds, const TableRowState& state,
                                         const Palette& palette) {
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(bounds, palette.appSecondaryPaneBackgroundColor);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (state.selected) {
        QPainterPath path;
        path.addRoundedRect(bounds, kSelectionRadius, kSelectionRadius);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(path, selectionColour(state.emphasized, palette));
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    if (const auto colour = separatorColour(state, palette))
        painter.fillRect(QRectF(bounds.left(), bounds.top(), bounds.width(), 1), *colour);
    painter.restore();
}

void TableRowPainter::paintPreferencesRow(QPainter& painter, const QRectF& bounds, const TableRowState& state,
                                          bool fillsSelection, const Palette& palette) {
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(bounds, palette.appSecondaryPaneBackgroundColor);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (fillsSelection && state.selected) painter.fillRect(bounds, selectionColour(state.emphasized, palette));
    painter.restore();
}

}  // namespace pelorin
