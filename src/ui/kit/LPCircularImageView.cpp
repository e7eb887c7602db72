/*
 * Paints the picture first and the ring over it, each under its own circular clip. The ring's
 * inner half overlaps the picture's rim, so the cut edge of the picture is hidden beneath the
 * line.
 */
#include "ui/kit/LPCircularImageView.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

namespace pelorin {

LPCircularImageView::LPCircularImageView(QWidget* parent) : NoDragImageView(parent) {}

// The line is thinner on a dense display; a ratio of exactly 1 still counts as standard.
double LPCircularImageView::ringWidth(qreal devicePixelRatio) { return devicePixelRatio > 1 ? 2 : 3; }

void LPCircularImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(rect());
    const QRectF ringRect = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    const QRectF imageRect = bounds.adjusted(1, 1, -1, -1);
    QPainterPath ring;
    ring.addEllipse(ringRect);
    QPainterPath inner;
    inner.addEllipse(imageRect);

    painter.save();
    painter.setClipPath(inner);
    const QPixmap picture = pixmap();
    // The whole pixmap is stretched to the rectangle, so a picture that is not of the view's
    // proportions is distorted, not cropped.
    if (!picture.isNull()) painter.drawPixmap(imageRect, picture, QRectF(picture.rect()));
    painter.restore();

    painter.save();
    // Clipping to the path being stroked cuts away the outer half of the line.
    painter.setClipPath(ring);
    // The pixel ratio of what is painted on: the window's backing store, or
    // the picture the view is rendered into.
    const QPaintDevice* target = painter.paintEngine() ? painter.paintEngine()->paintDevice() : painter.device();
    painter.setPen(QPen(Qt::white, ringWidth(target->devicePixelRatioF())));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ring);
    painter.restore();
}

}  // namespace pelorin
