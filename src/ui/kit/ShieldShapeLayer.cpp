/*
 * Builds the shield's outline once, in the constructor, by scaling a fixed design path to the size
 * given and setting the stroke's style.
 */
#include "ui/kit/ShieldShapeLayer.h"

#include <QTransform>

#include "ui/kit/StyleKitResizing.h"

namespace pelorin {

namespace {

// Runs clockwise from the left side and touches all four edges of the design square, so the scaled
// path fills the fitted size exactly.
QPainterPath designPath() {
    QPainterPath p;
    p.moveTo(0, 4);
    p.cubicTo(0, 2, 0.62, 0.92, 0.62, 0.92);
    p.cubicTo(0.83, 0.41, 1.41, 0.19, 1.91, 0.41);
    p.cubicTo(1.91, 0.41, 3.01, 1, 4, 1);
    p.cubicTo(5.01, 1, 6, 0, 7, 0);
    p.cubicTo(8.01, 0, 9.02, 1, 10, 1);
    p.cubicTo(11.02, 1, 12.11, 0.41, 12.11, 0.41);
    p.cubicTo(12.6, 0.18, 13.18, 0.41, 13.38, 0.92);
    p.cubicTo(13.38, 0.92, 14, 2, 14, 4);
    p.cubicTo(14, 9, 9.5, 14, 7, 14);
    p.cubicTo(4.5, 14, 0, 9, 0, 4);
    p.closeSubpath();
    return p;
}

}  // namespace

ShieldShapeLayer::ShieldShapeLayer(QSizeF size) {
    frame = QRectF(QPointF(0, 0), size);
    // Just the fitted size is used, not its position: 28 x 20 gives 20 x 20, a scale of 20 / 14
    // both ways.
    const QRectF fitted = styleKitResizingBehaviorApply(ResizingBehavior::aspectFit,
                                                        QRectF(0, 0, designSize, designSize), frame);
    path = QTransform::fromScale(fitted.width() / designSize, fitted.height() / designSize).map(designPath());
    capStyle = Qt::RoundCap;
    joinStyle = Qt::RoundJoin;
    lineWidth = 1;
}

}  // namespace pelorin
