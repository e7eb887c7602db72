/*
 * Paints a close cross and picks its colour from the button's state and its surroundings. On each
 * paint, row() looks up the list row under the button, crossColor turns that row and the enabled
 * and pressed flags into a palette colour, and paintCross draws with it. The static crossColor and
 * paintCross need no button, so other painting code can share them.
 */
#include "ui/kit/XButton.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QPainter>

#include "ui/kit/Palette.h"
#include "ui/kit/PlusShapeLayer.h"

namespace pelorin {

namespace {
// The faintest label grey: a quarter of the way from the quaternary label
// colour to the background.
QColor quinaryLabelColor(const Palette& palette) {
    const QColor a = palette.quaternaryLabelColor.toRgb();
    const QColor b = palette.appBackgroundColor.toRgb();
    auto mix = [](float x, float y) { return x + (y - x) * 0.4f; };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()));
}
}  // namespace

// Without focus of its own, a click on the button leaves the focus with the list, which row()
// reads for the emphasis.
XButton::XButton(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::NoFocus); }

XButton::Row XButton::row() const {
    Row row;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        auto* view = qobject_cast<QAbstractItemView*>(w);
        if (!view) continue;
        // The row is found by position and not remembered, so it stays right when rows are moved,
        // added or removed.
        const QPoint at = mapTo(view->viewport(), rect().center());
        const QModelIndex index = view->indexAt(at);
        // Over no row, the result is the same as outside a list; views further out are not tried.
        if (!index.isValid()) return row;
        row.inRow = true;
        const QItemSelectionModel* selection = view->selectionModel();
        // True only if the whole row is selected, not just one of its cells.
        row.selected = selection && selection->isRowSelected(index.row(), index.parent());
        row.emphasized = view->hasFocus() && view->isActiveWindow();
        return row;
    }
    return row;
}

// An unselected row counts as no row at all. Off a selection, disabled is tested before pressed
// and so wins over it.
QColor XButton::crossColor(const Palette& palette, const Row& row, bool enabled, bool pressed) {
    if (row.inRow && row.selected) {
        if (!enabled || pressed)
            return row.emphasized ? palette.emphasizedSelectionDimmedTextColor
                                  : palette.unemphasizedSelectionDimmedTextColor;
        // The text colour of a selection without emphasis, which is the
        // label colour (as in the application's Qt palette).
        return palette.primaryLabelColor;
    }
    if (!enabled) return quinaryLabelColor(palette);
    return pressed ? palette.accentColor : palette.commandButtonIconColor;
}

QColor XButton::crossColor() const { return crossColor(Palette::current(), row(), isEnabled(), isDown()); }

void XButton::paintCross(QPainter& painter, const QRectF& bounds, const QColor& colour) {
    const QRectF frame = bounds.adjusted(4, 4, -4, -4);
    // Bounds of 8 or less in width leave nothing to draw after the inset.
    if (frame.width() <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves the turning point to the middle and back, as rotate alone would turn about the
    // painter's origin.
    painter.translate(frame.center());
    painter.rotate(45);
    painter.translate(-frame.center());
    PlusShapeLayer cross(frame.width());
    cross.frame.moveTo(frame.topLeft());
    cross.strokeColor = colour;
    cross.paint(painter);
    painter.restore();
}

QSize XButton::sizeHint() const { return {16, 16}; }

void XButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCross(painter, QRectF(rect()), crossColor());
}

}  // namespace pelorin
