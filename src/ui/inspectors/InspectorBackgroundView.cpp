/*
 * Fills its whole rectangle with the secondary pane colour; the opaque attribute stops Qt from
 * erasing the background first.
 */
#include "ui/inspectors/InspectorBackgroundView.h"

#include <QPainter>

#include "ui/kit/Palette.h"

namespace pelorin {

InspectorBackgroundView::InspectorBackgroundView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void InspectorBackgroundView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::current().appSecondaryPaneBackgroundColor);
}

}  // namespace pelorin
