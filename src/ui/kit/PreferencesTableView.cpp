/*
 * Shows a table whose row backgrounds and selection are painted by the view itself, beneath the
 * cells. paintEvent() first fills the ground and the rows, then lets QTableView draw the texts
 * through the delegate. Both passes take a row's state from TableRowPainter, so fill and text
 * colour agree, and changes of focus or window activation repaint the viewport.
 */
#include "ui/kit/PreferencesTableView.h"

#include <QApplication>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionViewItem>

#include "ui/kit/Palette.h"
#include "ui/kit/TableHeaderView.h"
#include "ui/kit/TableRowPainter.h"
#include "ui/kit/TableTextDelegate.h"

namespace pelorin {

PreferencesTableView::PreferencesTableView(QWidget* parent) : QTableView(parent) {
    auto* header = new TableHeaderView(this);
    header->setStretchLastSection(true);
    setHorizontalHeader(header);
    verticalHeader()->hide();
    setShowGrid(false);
    // The rows paint their own selection: the style's is kept out.
    QPalette colours = palette();
    // Otherwise the base class would draw its own selection over the rows already painted.
    colours.setBrush(QPalette::Highlight, Qt::transparent);
    setPalette(colours);
    setFrameShape(QFrame::NoFrame);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setWordWrap(false);
    // The view does not own a delegate set on it, so the view is also passed as parent. That also
    // keeps the captured `this` valid for as long as the delegate lives.
    setItemDelegate(new TableTextDelegate(
        [this](int row) {
            TableRowState state = TableRowPainter::rowState(*this, row, isEmphasized());
            // Without a selection fill, selected texts keep the plain colour.
            if (style_ == HighlightStyle::none) state.selected = false;
            return state;
        },
        this));
}

void PreferencesTableView::setHighlightStyle(HighlightStyle style) {
    style_ = style;
    viewport()->update();
}

bool PreferencesTableView::isEmphasized() const { return TableRowPainter::hasFocusInActiveWindow(*this); }

void PreferencesTableView::paintEvent(QPaintEvent* event) {
    {
        const Palette& palette = Palette::current();
        // The inner block ends this painter before QTableView opens its own on the viewport, as a
        // device takes only one at a time.
        QPainter painter(viewport());
        painter.fillRect(event->rect(), palette.appSecondaryPaneBackgroundColor);
        const bool emphasized = isEmphasized();
        const int rows = model() ? model()->rowCount(rootIndex()) : 0;
        for (int row = 0; row < rows; ++row) {
            const QRect bounds(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
            if (!bounds.intersects(event->rect())) continue;
            const TableRowState state = TableRowPainter::rowState(*this, row, emphasized);
            TableRowPainter::paintPreferencesRow(painter, bounds, state, style_ == HighlightStyle::regular, palette);
            if (style_ == HighlightStyle::sourceList && state.selected) {
                QStyleOptionViewItem option;
                option.initFrom(this);
                // The view's own palette has a transparent highlight, so the style needs the
                // application's to show a selection.
                option.palette = QApplication::palette(this);
                option.rect = bounds;
                option.state |= QStyle::State_Selected;
                // initFrom() goes by the window alone, whereas emphasis also needs the focus, so
                // the flag is set again here.
                if (emphasized) option.state |= QStyle::State_Active;
                else option.state &= ~QStyle::State_Active;
                option.showDecorationSelected = true;
                style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, &painter, this);
            }
        }
    }
    QTableView::paintEvent(event);
}

void PreferencesTableView::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    viewport()->update();
}

void PreferencesTableView::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void PreferencesTableView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    // The window can lose or gain activation, which changes the emphasis of selected rows.
    if (event->type() == QEvent::ActivationChange) viewport()->update();
}

}  // namespace pelorin
