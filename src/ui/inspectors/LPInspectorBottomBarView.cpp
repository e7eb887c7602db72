/*
 * Paints an opaque bar in the secondary pane colour with a one-pixel line on top; the line is
 * drawn second so that the background does not cover it.
 */
#include "ui/inspectors/LPInspectorBottomBarView.h"

#include <QPainter>

#include "ui/kit/Palette.h"

namespace pelorin {

LPInspectorBottomBarView::LPInspectorBottomBarView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LPInspectorBottomBarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Palette& colours = Palette::current();
    painter.fillRect(rect(), colours.appSecondaryPaneBackgroundColor);
    painter.fillRect(QRect(0, 0, width(), 1), colours.quaternaryLabelColor);
}

}  // namespace pelorin
