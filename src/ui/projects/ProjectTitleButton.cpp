/*
 * Draws a title and a chevron in the space the widget gets. The paint event takes both places from
 * textRect and chevronRect, which work from the current size, and shownText cuts the title to the
 * first of them, so a resize needs no stored layout.
 */
#include "ui/projects/ProjectTitleButton.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/kit/Palette.h"

namespace pelorin {

ProjectTitleButton::ProjectTitleButton(QWidget* parent) : QAbstractButton(parent) {
    QFont title = font();
    title.setPixelSize(22);
    title.setWeight(QFont::Light);
    setFont(title);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QRect ProjectTitleButton::chevronRect() const {
    return {width() - chevronWidth, (height() - chevronHeight) / 2, chevronWidth, chevronHeight};
}

QRect ProjectTitleButton::textRect() const {
    // At a height of 36 this is ceil(3.5) = 4; at a width of 160 the text is 149 wide and ends two
    // pixels before the chevron.
    const int top = static_cast<int>(std::ceil((height() - textHeight) / 2.0));
    return {0, top, std::max(0, width() - chevronWidth - 2), textHeight};
}

QString ProjectTitleButton::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, textRect().width());
}

QSize ProjectTitleButton::sizeHint() const {
    // The last 2 is spare: at this width textRect is two pixels wider than the title's advance, so
    // the title is not cut.
    return {fontMetrics().horizontalAdvance(text()) + 2 + chevronWidth + 2, 36};
}

QSize ProjectTitleButton::minimumSizeHint() const { return {chevronWidth + 2 + 40, 36}; }

void ProjectTitleButton::paintEvent(QPaintEvent*) {
    const Palette& colours = Palette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font());
    painter.setPen(colours.primaryLabelColor);
    painter.drawText(textRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
    // A downward chevron.
    const QRectF box = QRectF(chevronRect()).adjusted(1, 1, -1, -1);
    QPainterPath chevron;
    chevron.moveTo(box.left(), box.top());
    chevron.lineTo(box.center().x(), box.bottom());
    chevron.lineTo(box.right(), box.top());
    QColor stroke = colours.freestandingControlStrokeColor;
    if (isDown()) stroke = stroke.darker(140);
    // Half of the 1.6 pen, 0.8, lies outside the path and fits the one-pixel inset of the box.
    painter.setPen(QPen(stroke, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chevron);
}

}  // namespace pelorin
