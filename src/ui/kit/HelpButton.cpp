/*
 * Paints a round button by hand, reading the current palette at each paint, so a new palette shows
 * at the next repaint. The constructor stores the mark as the button's text, which painting later
 * draws, and the fixed size policy holds the widget to its hinted size in a layout.
 */
#include "ui/kit/HelpButton.h"

#include <QPainter>

#include <algorithm>

#include "ui/kit/Palette.h"

namespace pelorin {

HelpButton::HelpButton(QWidget* parent) : QAbstractButton(parent) {
    setText(QStringLiteral("?"));
    setToolTip(QStringLiteral("Help"));
    setAccessibleName(QStringLiteral("Help"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize HelpButton::sizeHint() const { return {kDiameter, kDiameter}; }

void HelpButton::paintEvent(QPaintEvent*) {
    const Palette& colours = Palette::current();
    const bool enabled = isEnabled();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the outline, so half a point is kept free on each side: at 21 by 21
    // the circle is 20 wide from 0.5, and its stroke spans 0 to 21.
    const qreal side = std::min(width(), height()) - 1.0;
    const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    painter.setPen(QPen(enabled ? colours.secondaryLabelColor : colours.tertiaryLabelColor, 1));
    painter.setBrush(!enabled   ? colours.controlDisabledBackgroundColor
                     : isDown() ? colours.controlBackgroundPressedColor
                                : colours.controlBackgroundColor);
    painter.drawEllipse(circle);
    QFont mark = font();
    mark.setBold(true);
    painter.setFont(mark);
    painter.setPen(enabled ? colours.primaryLabelColor : colours.tertiaryLabelColor);
    painter.drawText(circle, Qt::AlignCenter, text());
}

}  // namespace pelorin
