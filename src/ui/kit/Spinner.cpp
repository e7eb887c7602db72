/*
 * Draws a busy mark as a ring of spokes that seems to turn. A timer steps the phase and asks for a
 * repaint, and painting works out each spoke's strength from the phase. The running timer is also
 * the animating state, so there is no separate flag to keep in step.
 */
#include "ui/kit/Spinner.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

#include "ui/kit/Palette.h"

namespace pelorin {

namespace {
constexpr int kSpokes = 12;
}

Spinner::Spinner(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    timer_->setInterval(80);
    connect(timer_, &QTimer::timeout, this, [this] {
        phase_ = (phase_ + 1) % kSpokes;
        update();
    });
}

void Spinner::startAnimation() {
    timer_->start();
    update();
}

void Spinner::stopAnimation() {
    timer_->stop();
    // This last repaint, with the timer stopped, is what clears the spokes.
    update();
}

bool Spinner::isAnimating() const { return timer_->isActive(); }

QSize Spinner::sizeHint() const { return {24, 24}; }

void Spinner::paintEvent(QPaintEvent*) {
    if (!isAnimating()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QPen pen(Palette::current().secondaryLabelColor, side / 10.0, Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the phase is the brightest; those behind it fade.
        const int age = (phase_ - i + kSpokes) % kSpokes;
        QColor colour = pen.color();
        // Age 0 is drawn at alpha 1.0 and age 11, the oldest, at 1.0 - 0.7 = 0.3. With phase 2,
        // spoke 1 has age 1 and spoke 3 age 11.
        colour.setAlphaF(static_cast<float>(1.0 - 0.7 * age / (kSpokes - 1)));
        pen.setColor(colour);
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * i / kSpokes);
        painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.44));
        painter.restore();
    }
}

}  // namespace pelorin
