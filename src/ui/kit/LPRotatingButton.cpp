/*
 * Spins a button in whole turns. Each turn is one run of the animation, and its end decides
 * whether another begins, so stopping is a request that takes effect when the button is upright
 * again.
 */
#include "ui/kit/LPRotatingButton.h"

#include <QPainter>
#include <algorithm>

namespace pelorin {

LPRotatingButton::LPRotatingButton(QWidget* parent) : LPCommandButton(parent) {
    animation_.setLoopCount(1);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        angle_ = value.toDouble();
        update();
    });
    connect(&animation_, &QVariantAnimation::finished, this, [this] { turnDidEnd(); });
}

void LPRotatingButton::startRotating() {
    if (hasStarted_) return;
    hasStarted_ = true;
    wantsStop_ = false;
    startTurn();
}

void LPRotatingButton::stopRotating() { wantsStop_ = true; }

void LPRotatingButton::startTurn() {
    animation_.setStartValue(0.0);
    animation_.setEndValue(direction_ == 0 ? 360.0 : -360.0);
    // Seconds become milliseconds, 0.5 giving 500. The floor of 1 stops a zero-length turn, which
    // would end as soon as it began.
    animation_.setDuration(std::max(1, static_cast<int>(speed_ * 1000)));
    animation_.start();
}

void LPRotatingButton::turnDidEnd() {
    angle_ = 0;
    if (!wantsStop_) {
        startTurn();
        return;
    }
    // Cleared before the signal, so a slot called directly from it can start rotating again.
    hasStarted_ = false;
    update();
    emit rotationDidStop();
}

void LPRotatingButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (angle_ != 0) {
        const QPointF centre(width() / 2.0, height() / 2.0);
        painter.translate(centre);
        painter.rotate(angle_);
        // Moving the origin to the centre and back makes the button turn about its middle, not its
        // top left corner.
        painter.translate(-centre);
    }
    paintButton(painter);
}

}  // namespace pelorin
