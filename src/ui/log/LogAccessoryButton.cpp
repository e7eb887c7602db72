/*
 * Sizes and paints a flat text button with an optional chevron. The event handlers only record
 * hover and how the focus arrived; paintEvent combines these flags with the button's own down and
 * enabled states to choose background, ring and ink. sizeHint and paintEvent must agree on font
 * weight, padding and chevron space, or the title would be elided at its natural size.
 */
#include "ui/log/LogAccessoryButton.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/kit/Palette.h"

namespace pelorin {

namespace {
constexpr int kPadding = 8;
constexpr int kChevronWidth = 8;
constexpr int kChevronGap = 5;
constexpr int kHeight = 22;
}  // namespace

LogAccessoryButton::LogAccessoryButton(const QString& title, bool chevron, QWidget* parent)
    : QAbstractButton(parent), chevron_(chevron) {
    setText(title);
    setCursor(Qt::ArrowCursor);
    // Reached by Tab only, so a click does not take the focus from elsewhere.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover, true);
}

QSize LogAccessoryButton::sizeHint() const {
    QFont f = font();
    f.setWeight(QFont::Medium);
    // A title 60.3 wide gives 61 + 2 + 16 = 79, and 92 with a chevron. Painting takes the same 16
    // and 13 off again, which leaves 63 for the title.
    int width = static_cast<int>(std::ceil(QFontMetricsF(f).horizontalAdvance(text()))) + 2 + 2 * kPadding;
    if (chevron_) width += kChevronGap + kChevronWidth;
    return {width, kHeight};
}

QSize LogAccessoryButton::minimumSizeHint() const { return sizeHint(); }

void LogAccessoryButton::focusInEvent(QFocusEvent* event) {
    // The ring marks focus reached from the keyboard only.
    keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void LogAccessoryButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void LogAccessoryButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void LogAccessoryButton::paintEvent(QPaintEvent*) {
    const Palette& palette = Palette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Half a pixel in, a pen of width 1 runs along pixel centres and stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.controlBackgroundPressedColor);
        painter.drawRoundedRect(box, 5, 5);
    } else if (keyboardFocus_ && hasFocus()) {
        painter.setPen(QPen(palette.accentColor, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, 5, 5);
    }
    const QColor ink = !isEnabled() ? palette.tertiaryLabelColor
                       : hovered_ || isDown() ? palette.primaryLabelColor
                                              : palette.secondaryLabelColor;
    QFont f = font();
    f.setWeight(QFont::Medium);
    painter.setFont(f);
    painter.setPen(ink);
    QRect textArea = rect().adjusted(kPadding, 0, -kPadding, 0);
    if (chevron_) textArea.setRight(textArea.right() - kChevronGap - kChevronWidth);
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(text(), Qt::ElideMiddle, textArea.width()));
    if (chevron_) {
        // QRect::right() is the last column inside, hence the + 1. At width 92 the title area ends
        // at 70, the chevron takes 76 to 84, and the padding of 8 follows.
        const double left = textArea.right() + 1 + kChevronGap;
        const double top = height() / 2.0 - 1.5;
        QPainterPath path;
        path.moveTo(left + 0.5, top);
        path.lineTo(left + kChevronWidth / 2.0, top + 3.5);
        path.lineTo(left + kChevronWidth - 0.5, top);
        QPen pen(ink, 1.4);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
}

}  // namespace pelorin
