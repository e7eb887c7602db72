/*
 * Paints a footer bar in two fills, background first and then the one-pixel top line, which the
 * background would otherwise cover.
 */
#include "ui/inspectors/InspectorBottomBarView.h"

#include <QPainter>

#include "ui/kit/Palette.h"

namespace pelorin {

InspectorBottomBarView::InspectorBottomBarView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void InspectorBottomBarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Palette& colours = Palette::current();
    painter.fillRect(rect(), colours.appSecondaryPaneBackgroundColor);
    painter.fillRect(QRect(0, 0, width(), 1), colours.quaternaryLabelColor);
}

}  // namespace pelorin
