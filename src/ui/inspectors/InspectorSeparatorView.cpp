/*
 * Draws a separator as a plain fill of a widget fixed at one pixel high; the margins are only
 * reported, not painted.
 */
#include "ui/inspectors/InspectorSeparatorView.h"

#include <QPainter>

#include "ui/kit/Palette.h"

namespace pelorin {

InspectorSeparatorView::InspectorSeparatorView(QWidget* parent) : QWidget(parent) {
    setObjectName("inspectorSeparator");
    setFixedHeight(1);
}

void InspectorSeparatorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::current().quaternaryLabelColor);
}

}  // namespace pelorin
