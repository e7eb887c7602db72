/*
 * Builds the two crossing strokes in a square frame at the origin.
 */
#include "ui/kit/PlusShapeLayer.h"

#include <cmath>

namespace pelorin {

PlusShapeLayer::PlusShapeLayer(double lineLength) {
    // Rounded up: a length of 9 crosses at 5, not 4.5.
    const double m = std::ceil(lineLength / 2);
    frame = QRectF(0, 0, lineLength, lineLength);
    path.moveTo(0, m);
    path.lineTo(lineLength, m);
    path.moveTo(m, 0);
    path.lineTo(m, lineLength);
    capStyle = Qt::RoundCap;
    lineWidth = 1;
}

}  // namespace pelorin
