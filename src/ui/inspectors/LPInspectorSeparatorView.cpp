/*
 * Paints a line one pixel high in the quaternary label colour, read from the current palette at
 * every paint.
 */
#include "ui/inspectors/LPInspectorSeparatorView.h"

#include <QPainter>

#include "ui/kit/Palette.h"

namespace pelorin {

LPInspectorSeparatorView::LPInspectorSeparatorView(QWidget* parent) : QWidget(parent) {
    setObjectName("inspectorSeparator");
    setFixedHeight(1);
}

void LPInspectorSeparatorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::current().quaternaryLabelColor);
}

}  // namespace pelorin
