/*
 * Lays out and paints the button from static helpers that take sizes and states as arguments, so
 * they can be checked without a widget. Painting reads the current state through colours(), draws
 * the chevron first and then fits the title into what textRect() leaves.
 */
#include "ui/kit/ChevronTextButton.h"

#include <QPainter>
#include <cmath>

#include "ui/kit/Palette.h"

namespace pelorin {

namespace {
constexpr double kTextHeight = 15;
constexpr double kGap = 5;  // between the text and the chevron
}  // namespace

ChevronTextButton::ChevronTextButton(const QString& title, QWidget* parent)
    : QAbstractButton(parent), chevron_(KitImage::named("chevron-button")) {
    setText(title);
    // Tab reaches the button, but a click does not take the focus from where it was.
    setFocusPolicy(Qt::TabFocus);
}

void ChevronTextButton::setTextAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

// A 120 by 22 button with a 7 wide chevron gives x 0, y ceil(3.5) = 4 and width 120 - 7 - 5 = 108.
// The width turns negative in a button narrower than chevron and gap, which paintEvent() checks
// for.
QRectF ChevronTextButton::textRect(QSizeF bounds, QSizeF chevron) {
    return {0, std::ceil((bounds.height() - kTextHeight) / 2), bounds.width() - chevron.width() - kGap,
            kTextHeight};
}

QRectF ChevronTextButton::chevronRect(QSizeF bounds, QSizeF chevron) {
    return {bounds.width() - chevron.width(), (bounds.height() - chevron.height()) / 2, chevron.width(),
            chevron.height()};
}

ChevronTextButton::Colours ChevronTextButton::colours(const Palette& palette, bool enabled, bool pressed) {
    // Tested first, so a disabled button is faint even if it is also down.
    if (!enabled) return {palette.quaternaryLabelColor, palette.quaternaryLabelColor};
    if (pressed) return {palette.accentColor, palette.accentColor};
    return {palette.primaryLabelColor, palette.freestandingControlStrokeColor};
}

ChevronTextButton::Colours ChevronTextButton::colours() const {
    return colours(Palette::current(), isEnabled(), isDown());
}

QSize ChevronTextButton::sizeHint() const {
    const int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text());
    const QSizeF chevron = chevron_.size();
    // The gap is counted for an empty title too, so a 7 wide chevron alone asks for 12.
    return {textWidth + static_cast<int>(std::ceil(chevron.width())) + static_cast<int>(kGap),
            std::max(static_cast<int>(kTextHeight) + 4, static_cast<int>(std::ceil(chevron.height())))};
}

void ChevronTextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Colours c = colours();
    const QSizeF chevron = chevron_.size();
    chevron_.paintStencil(painter, chevronRect(size(), chevron), c.chevron);
    if (text().isEmpty()) return;
    const QRectF area = textRect(size(), chevron);
    if (area.width() <= 0) return;
    painter.setPen(c.text);
    painter.setFont(font());
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, static_cast<int>(area.width()));
    painter.drawText(area, static_cast<int>(alignment_ | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
}

}  // namespace pelorin
