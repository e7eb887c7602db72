/*
 * Draws a plus, with or without a ring, on a tool button that supplies the menu. One colour is
 * fetched per paint from the freestanding image button's rule and given to both shapes, so they
 * change together with the state.
 */
#include "ui/kit/LPPlusPopUpButton.h"

#include <QPainter>

#include "ui/kit/LPFreestandingImageButton.h"
#include "ui/kit/LPPlusShapeLayer.h"
#include "ui/kit/Palette.h"

namespace pelorin {

LPPlusPopUpButton::LPPlusPopUpButton(QWidget* parent) : QToolButton(parent) {
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setFocusPolicy(Qt::TabFocus);
}

void LPPlusPopUpButton::setBordered(bool bordered) {
    // An unchanged value asks for no repaint.
    if (bordered == bordered_) return;
    bordered_ = bordered;
    update();
}

QColor LPPlusPopUpButton::strokeColor() const {
    return LPFreestandingImageButton::glyphColor(Palette::current(), isEnabled(), isDown());
}

QSize LPPlusPopUpButton::sizeHint() const { return {22, 22}; }

void LPPlusPopUpButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = strokeColor();
    const QRectF bounds(rect());
    if (bordered_) {
        // The ring lies inside the bounds, like a border.
        const double half = kLineWidth / 2;
        painter.setPen(QPen(colour, kLineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(bounds.adjusted(half, half, -half, -half));
    }
    // The plus keeps a margin of 7 on each side: in the hinted 22 by 22 its frame is 8 wide,
    // starting at (7, 7).
    const QRectF frame = bounds.adjusted(7, 7, -7, -7);
    // At a width of 14 or less no room is left for the plus, though the ring is already drawn.
    if (frame.width() <= 0) return;
    LPPlusShapeLayer plus(frame.width());
    plus.frame.moveTo(frame.topLeft());
    plus.lineWidth = kLineWidth;
    plus.strokeColor = colour;
    plus.paint(painter);
}

}  // namespace pelorin
