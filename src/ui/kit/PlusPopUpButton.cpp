/*
 * Paints a plus, with a ring around it when bordered, in a colour taken from the enabled and
 * pressed state at each paint. QToolButton opens the menu.
 */
#include "ui/kit/PlusPopUpButton.h"

#include <QPainter>

#include "ui/kit/FreestandingImageButton.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PlusShapeLayer.h"

namespace pelorin {

PlusPopUpButton::PlusPopUpButton(QWidget* parent) : QToolButton(parent) {
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    // Tab reaches the button, but a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

void PlusPopUpButton::setBordered(bool bordered) {
    if (bordered == bordered_) return;
    bordered_ = bordered;
    update();
}

QColor PlusPopUpButton::strokeColor() const {
    return FreestandingImageButton::glyphColor(Palette::current(), isEnabled(), isDown());
}

QSize PlusPopUpButton::sizeHint() const { return {22, 22}; }

void PlusPopUpButton::paintEvent(QPaintEvent*) {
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
    // The plus keeps 7 points from each edge: 8 long at the hinted 22, 16 long at 30. At 14 or
    // less nothing is left to draw.
    const QRectF frame = bounds.adjusted(7, 7, -7, -7);
    if (frame.width() <= 0) return;
    PlusShapeLayer plus(frame.width());
    plus.frame.moveTo(frame.topLeft());
    plus.lineWidth = kLineWidth;
    plus.strokeColor = colour;
    plus.paint(painter);
}

}  // namespace pelorin
