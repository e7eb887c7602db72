/*
 * Draws one elided line from a shifted top edge and leaves the painter's state as it was.
 */
#include "ui/kit/VerticallyCenteredTextLayer.h"

#include <QFontMetricsF>
#include <QPainter>

namespace pelorin {

double VerticallyCenteredTextLayer::downwardShift(double height, double fontSize) {
    // Height 20 and font size 10 give 5 - 1 = 4; a font larger than the frame gives a negative
    // shift, upwards.
    return (height - fontSize) / 2 - fontSize / 10;
}

void VerticallyCenteredTextLayer::paint(QPainter& painter) const {
    if (hidden || text.isEmpty()) return;
    // pixelSize() is -1 for a font set in points.
    const double size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    const double d = downwardShift(frame.height(), size);
    painter.save();
    painter.setFont(font);
    painter.setPen(foregroundColor);
    const QRectF rect(frame.x(), frame.y() + d, frame.width(), frame.height() - d);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, frame.width());
    painter.drawText(rect, static_cast<int>((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop), shown);
    painter.restore();
}

}  // namespace pelorin
