/*
 * Paints a round button by hand from its state and the current palette. paintEvent hands a painter
 * to paintButton, which strokes the circle and then draws the recoloured icon over it. Colours are
 * looked up at each paint, and both the circle setting and a change of the enabled state ask for a
 * repaint.
 */
#include "ui/kit/CommandButton.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/kit/Palette.h"

namespace pelorin {

CommandButton::CommandButton(QWidget* parent) : QAbstractButton(parent) {
    setIconSize(QSize(16, 16));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CommandButton::setShouldColorOuterCircle(bool color) {
    colorOuterCircle_ = color;
    update();
}

QSize CommandButton::sizeHint() const { return {32, 32}; }

QRectF CommandButton::circleRect(QSizeF size) {
    const double w = size.width();
    const double h = size.height();
    if (h <= w) return {(w - h) / 2, 0, h, h};
    return {0, (h - w) / 2, w, w};
}

void CommandButton::paintButton(QPainter& painter) const {
    const Palette& p = Palette::current();
    const bool on = isChecked();
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath circle;
    circle.addEllipse(circleRect(size()));
    // Pressed comes before on, so a button that is on still shows the secondary colour while held
    // down.
    const QColor stroke = isDown() && colorOuterCircle_ ? p.secondaryLabelColor
                          : on && colorOuterCircle_     ? p.accentColor
                                                        : p.quaternaryLabelColor;
    painter.save();
    painter.setClipPath(circle);
    // Twice as wide as shown: the clip keeps the inner half.
    painter.strokePath(circle, QPen(stroke, 2));
    // Lifts the clip again, which would otherwise cut the icon to the circle as well.
    painter.restore();

    const QColor fill = !isEnabled() ? p.quaternaryLabelColor : on ? p.accentColor : p.secondaryLabelColor;
    const QSize image = iconSize();
    const QRect frame(QPoint((width() - image.width()) / 2, (height() - image.height()) / 2), image);
    const qreal dpr = painter.device()->devicePixelRatioF();
    QImage stencil = icon().pixmap(image, dpr).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A button without an icon shows just its circle.
    if (stencil.isNull()) return;
    {
        // SourceIn keeps the alpha of the stencil and replaces its colour, so only the shape of
        // the icon counts. The inner scope ends this painter before the image is drawn.
        QPainter tint(&stencil);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(stencil.rect(), fill);
    }
    painter.drawImage(QRectF(frame), stencil);
}

void CommandButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintButton(painter);
}

void CommandButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) update();
}

}  // namespace pelorin
