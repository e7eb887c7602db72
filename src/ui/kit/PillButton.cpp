/*
 * Draws a pill with an elided title and an x, and works out the fixed size that fits its title.
 * The pressed state alone picks the fill and the x image, while clicks are left to
 * QAbstractButton.
 */
#include "ui/kit/PillButton.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/kit/DrawnControl.h"
#include "ui/kit/Palette.h"

namespace pelorin {

namespace {

constexpr double kXSize = 14;
constexpr double kXRightInset = 6;

QFont titleFont() { return DrawnControl::systemFont(12, QFont::Bold); }

}  // namespace

PillButton::PillButton(const QString& title, QWidget* parent)
    : QAbstractButton(parent),
      x_(KitImage::named(QStringLiteral("pillButtonX-purple"))),
      xPressed_(KitImage::named(QStringLiteral("pillButtonXPressed-purple"))) {
    setText(title);
    setFont(titleFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The 47 is the left inset of 20 plus 27 on the right: 6 of inset, 14 of x and a gap of 7.
QRectF PillButton::titleRect(QSizeF size) { return {20, 4, size.width() - 47, size.height()}; }

QRectF PillButton::xRect(QSizeF size) {
    return {size.width() - kXRightInset - kXSize, (size.height() - kXSize) / 2, kXSize, kXSize};
}

QSize PillButton::sizeHint() const {
    const double textWidth = QFontMetricsF(font()).horizontalAdvance(text());
    // The 47 must match titleRect(), or titles get elided at their natural size. A text 60.3 wide
    // gives 61 + 51 = 112, leaving 65 for the title.
    return {static_cast<int>(std::ceil(textWidth)) + 47 + 4, 22};
}

void PillButton::paintEvent(QPaintEvent*) {
    const Palette& p = Palette::current();
    const bool pressed = isDown();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath pill;
    pill.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.fillPath(pill, pressed ? Palette::shaded(p.statusPurpleFillColor, 0.1) : p.statusPurpleFillColor);

    painter.setFont(font());
    painter.setPen(Qt::white);
    const QRectF title = titleRect(bounds.size());
    // A layout may still make the pill narrower than its hint.
    const QString shown = QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, title.width());
    painter.drawText(title, static_cast<int>((alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignTop), shown);

    const KitImage& x = pressed ? xPressed_ : x_;
    const qreal dpr = devicePixelRatioF();
    const QRectF xFrame = xRect(bounds.size());
    painter.drawImage(xFrame, x.image(xFrame.size(), dpr));
}

}  // namespace pelorin
