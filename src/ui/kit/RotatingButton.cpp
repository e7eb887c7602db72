/*
 * Spins the button with an endlessly looping animation whose value is the angle paintEvent draws
 * at. A stop only sets a flag; the next loop change sees it and queues turnDidEnd, which resets
 * the state and reports the end.
 */
#include "ui/kit/RotatingButton.h"

#include <QPainter>
#include <algorithm>

namespace pelorin {

RotatingButton::RotatingButton(QWidget* parent) : CommandButton(parent) {
    // Turns one after another until a turn ends with a stop asked for.
    animation_.setLoopCount(-1);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        angle_ = value.toDouble();
        update();
    });
    connect(&animation_, &QAbstractAnimation::currentLoopChanged, this, [this] {
        // Stopped from the event loop, not from inside the animation's step.
        if (wantsStop_) QMetaObject::invokeMethod(this, [this] { turnDidEnd(); }, Qt::QueuedConnection);
    });
}

void RotatingButton::startRotating() {
    if (hasStarted_) return;
    hasStarted_ = true;
    wantsStop_ = false;
    startTurn();
}

void RotatingButton::stopRotating() { wantsStop_ = true; }

// Speed and direction are read here only, so changes made while rotating wait for the next start.
// A speed of 1.5 gives 1500 ms; zero or less gives 1 ms.
void RotatingButton::startTurn() {
    animation_.setStartValue(0.0);
    animation_.setEndValue(direction_ == 0 ? 360.0 : -360.0);
    animation_.setDuration(std::max(1, static_cast<int>(speed_ * 1000)));
    animation_.start();
}

void RotatingButton::turnDidEnd() {
    if (!hasStarted_) return;
    animation_.stop();
    angle_ = 0;
    // Cleared before the signal, so a slot may start rotating again.
    hasStarted_ = false;
    update();
    emit rotationDidStop();
}

void RotatingButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (angle_ != 0) {
        const QPointF centre(width() / 2.0, height() / 2.0);
        painter.translate(centre);
        painter.rotate(angle_);
        painter.translate(-centre);
    }
    paintButton(painter);
}

}  // namespace pelorin
