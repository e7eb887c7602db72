#include "ui/kit/LPPlusPopUpButton.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/kit/LPFreestandingImageButton.h"
#include "ui/kit/Palette.h"

namespace pelorin {

LPPlusPopUpButton::LPPlusPopUpButton(QWidget* parent) : QToolButton(parent) {
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setFocusPolicy(Qt::TabFocus);
}

void LPPlusPopUpButton::setLineWidth(double lineWidth) {
    if (lineWidth == lineWidth_) return;
    lineWidth_ = lineWidth;
    update();
}

void LPPlusPopUpButton::setBordered(bool bordered) {
    if (bordered == bordered_) return;
    bordered_ = bordered;
    update();
}

QColor LPPlusPopUpButton::strokeColor() const {
    return LPFreestandingImageButton::glyphColor(Palette::current(), isEnabled(), isDown());
}

QPainterPath LPPlusPopUpButton::plusPath(const QRectF& frame) {
    const double length = frame.width();
    const double middle = std::ceil(length / 2);
    QPainterPath path;
    path.moveTo(frame.x(), frame.y() + middle);
    path.lineTo(frame.x() + length, frame.y() + middle);
    path.moveTo(frame.x() + middle, frame.y());
    path.lineTo(frame.x() + middle, frame.y() + length);
    return path;
}

QSize LPPlusPopUpButton::sizeHint() const { return {22, 22}; }

void LPPlusPopUpButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = strokeColor();
    const QRectF bounds(rect());
    if (bordered_ && lineWidth_ > 0) {
        // The ring lies inside the bounds, like a border.
        const double half = lineWidth_ / 2;
        painter.setPen(QPen(colour, lineWidth_));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(bounds.adjusted(half, half, -half, -half));
    }
    painter.setPen(QPen(colour, lineWidth_, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(plusPath(bounds.adjusted(7, 7, -7, -7)));
}

}  // namespace pelorin
