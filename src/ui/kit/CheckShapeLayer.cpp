/*
 * Builds both strokes once, in the constructor, from the same three points; painting afterwards
 * only draws the shadow and then the check, so that the check covers the shadow where they
 * overlap.
 */
#include "ui/kit/CheckShapeLayer.h"

namespace pelorin {

namespace {

void commonSetup(ShapeLayer& layer, QSizeF size, ControlSize controlSize) {
    layer.frame = QRectF(QPointF(0, 0), size);
    layer.capStyle = Qt::RoundCap;
    layer.joinStyle = Qt::RoundJoin;
    layer.lineWidth = controlSize == ControlSize::regular ? 2.0 : 1.8;
}

QPainterPath checkPath(const std::array<QPointF, 3>& p, double down) {
    QPainterPath path;
    path.moveTo(p[0] + QPointF(0, down));
    path.lineTo(p[1] + QPointF(0, down));
    path.lineTo(p[2] + QPointF(0, down));
    return path;
}

}  // namespace

// Each coordinate is a fraction of the box, so the mark scales with it: a 20 by 20 box gives (5,
// 11.6), (8, 15) and (14.4, 5.2).
std::array<QPointF, 3> CheckShapeLayer::points(QSizeF size) {
    const double w = size.width();
    const double h = size.height();
    return {QPointF(0.25 * w, h - 0.42 * h), QPointF(0.4 * w, h - 0.25 * h), QPointF(w - 0.28 * w, 0.26 * h)};
}

CheckShapeLayer::CheckShapeLayer(QSizeF checkboxSize, ControlSize controlSize) {
    commonSetup(*this, checkboxSize, controlSize);
    commonSetup(white_, checkboxSize, controlSize);
    commonSetup(shadow_, checkboxSize, controlSize);
    strokeColor = Qt::white;
    const auto p = points(checkboxSize);
    white_.path = checkPath(p, 0);
    white_.strokeColor = Qt::white;
    shadow_.path = checkPath(p, 1);
    shadow_.strokeColor = Qt::black;
    shadow_.opacity = 0.15;
}

// white_ holds its own copy of the colour, so both are set together; assigning the inherited
// strokeColor alone would not recolour the check.
void CheckShapeLayer::setStrokeColor(const QColor& color) {
    white_.strokeColor = color;
    strokeColor = color;
}

void CheckShapeLayer::paintContents(QPainter& painter) const {
    shadow_.paint(painter);
    white_.paint(painter);
}

}  // namespace pelorin
