/*
 * Tracks two flags, pointer over the view and left button held, and paints a round picture from
 * them. The mouse and hover handlers only change a flag and ask for a repaint; paintEvent derives
 * the whole look from the flags and the enabled state. A click is a left press followed by a left
 * release.
 */
#include "ui/kit/ActionImageView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace pelorin {

ActionImageView::ActionImageView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_Hover); }

void ActionImageView::setImage(const QImage& image) {
    image_ = image;
    update();
}

QRectF ActionImageView::circleRect(QSizeF bounds) {
    return QRectF(QPointF(0, 0), bounds).adjusted(3, 3, -3, -3);
}

// For a 48 by 48 view the corners are (45, 37), (37, 37) and (41, 42).
QPolygonF ActionImageView::cornerTriangle(QSizeF bounds) {
    // Its flat side 11 points above the bottom edge, its point 6 above it.
    const double c = bounds.width() - 3;
    const double h = bounds.height();
    return QPolygonF({QPointF(c, h - 11), QPointF(c - 8, h - 11), QPointF(c - 4, h - 6)});
}

void ActionImageView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovering_ = true;
    update();
}

void ActionImageView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovering_ = false;
    update();
}

void ActionImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    update();
}

void ActionImageView::mouseReleaseEvent(QMouseEvent* event) {
    // A release without an earlier left press here is not a click and goes to the base class.
    if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
    // Cleared before the signal, so a slot that asks isPressed() gets false.
    pressed_ = false;
    update();
    if (isEnabled()) emit triggered(this);
}

void ActionImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle = circleRect(size());
    QPainterPath ellipse;
    ellipse.addEllipse(circle);

    const bool enabled = isEnabled();
    painter.save();
    painter.setClipPath(ellipse);
    if (!image_.isNull()) painter.drawImage(circle, image_);
    if (enabled && (hovering_ || pressed_)) {
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        // Black at 0.3 leaves 70 percent of the picture's brightness, at 0.5 half of it: white 255
        // becomes about 179, then 128.
        painter.fillPath(ellipse, QColor::fromRgbF(0, 0, 0, pressed_ ? 0.5f : 0.3f));
    }
    // Drops the clip and the multiply mode. The triangle lies largely outside the circle, so the
    // clip would cut it away.
    painter.restore();

    // When the pointer leaves with the button held, the picture stays dark but the triangle goes.
    if (enabled && hovering_) {
        const float white = pressed_ ? 0.1f : 0.4f;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(white, white, white));
        painter.drawPolygon(cornerTriangle(size()));
    }
}

}  // namespace pelorin
