/*
 * Draws a ringed plus and a title as one button. The static geometry() and colour() work from
 * plain values, so they can be checked without painting; paintEvent feeds them the button's size,
 * font and state and draws the result. sizeHint reserves room from the same constants.
 */
#include "ui/kit/SimpleListAddItemsButton.h"

#include <QEvent>
#include <QFontInfo>
#include <QPainter>
#include <cmath>

#include "ui/kit/DrawnControl.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PlusShapeLayer.h"

namespace pelorin {

namespace {
constexpr double kPlus = 8;        // the plus's length
constexpr double kPlusInset = 4;   // from the edge it sits at
constexpr double kTextGap = 6;     // between the plus and the text
constexpr double kRingOutset = 3;  // the ring around the plus
}  // namespace

SimpleListAddItemsButton::SimpleListAddItemsButton(const QString& title, QWidget* parent)
    : QAbstractButton(parent) {
    setText(title);
    // Tab reaches the button, but a click does not take the focus from where it is.
    setFocusPolicy(Qt::TabFocus);
}

void SimpleListAddItemsButton::setPlusOnLeft(bool onLeft) {
    plusOnLeft_ = onLeft;
    update();
}

SimpleListAddItemsButton::Geometry SimpleListAddItemsButton::geometry(QSizeF bounds, double fontSize,
                                                                      bool plusOnLeft) {
    Geometry g;
    // Rounded up to a whole point: a height of 20 gives 6, and 21 gives 6.5, so 7.
    const double plusY = std::ceil((bounds.height() - kPlus) / 2);
    g.plus = plusOnLeft ? QRectF(kPlusInset, plusY, kPlus, kPlus)
                        : QRectF(bounds.width() - kPlus - kPlusInset, plusY, kPlus, kPlus);
    g.ring = g.plus.adjusted(-kRingOutset, -kRingOutset, kRingOutset, kRingOutset);
    // The text box is 4 taller than the font size: 11 gives 15, which in a height of 20 starts at
    // 2.5, rounded up to 3.
    const double t = fontSize + 4;
    const double textY = std::ceil((bounds.height() - t) / 2);
    if (plusOnLeft) {
        // The text starts at 4 + 8 + 6 = 18, leaving 82 of a width of 100. Below 18 the width
        // turns negative, which paintEvent checks for.
        const double x = g.plus.right() + kTextGap;
        g.text = QRectF(x, textY, bounds.width() - x, t);
        g.alignment = Qt::AlignLeft;
    } else {
        g.text = QRectF(0, textY, bounds.width() - (kPlus + kPlusInset + kTextGap), t);
        g.alignment = Qt::AlignRight;
    }
    return g;
}

QColor SimpleListAddItemsButton::colour(const Palette& palette, bool enabled, bool pressed,
                                        bool inMainWindow) {
    // Disabled is tested first, so it wins over a press and over the window.
    if (!enabled) return palette.quaternaryLabelColor;
    if (pressed || !inMainWindow) return palette.primaryLabelColor;
    return palette.accentColor;
}

QColor SimpleListAddItemsButton::colour() const {
    return colour(Palette::current(), isEnabled(), isDown(), DrawnControl::isInMainWindow(this));
}

// QFontInfo gives a pixel size also for a font set in points, where QFont::pixelSize() returns -1.
double SimpleListAddItemsButton::fontSize() const { return QFontInfo(font()).pixelSize(); }

QSize SimpleListAddItemsButton::sizeHint() const {
    const double t = fontSize() + 4;
    const int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text());
    return {static_cast<int>(kPlusInset + kPlus + kTextGap) + textWidth + 2,
            static_cast<int>(std::max(t, kPlus + 2 * kRingOutset)) + 4};
}

void SimpleListAddItemsButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    // The colour depends on whether the window is the main one, so gaining or losing activation
    // needs a repaint.
    if (event->type() == QEvent::ActivationChange) update();
}

void SimpleListAddItemsButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor c = colour();
    const Geometry g = geometry(size(), fontSize(), plusOnLeft_);
    painter.setPen(QPen(c, 1));
    painter.setBrush(Qt::NoBrush);
    // Half a point in on each side keeps the 1-wide stroke inside the ring's rectangle.
    painter.drawEllipse(g.ring.adjusted(0.5, 0.5, -0.5, -0.5));
    // The plus's path starts at its own origin; moving the frame is what puts it in place.
    PlusShapeLayer plus(g.plus.width());
    plus.frame.moveTo(g.plus.topLeft());
    plus.strokeColor = c;
    plus.paint(painter);
    if (text().isEmpty() || g.text.width() <= 0) return;
    QFont regular = font();
    regular.setWeight(QFont::Normal);
    painter.setFont(regular);
    painter.setPen(c);
    // Measured with the same font that draws the text, and with the width cut to a whole number,
    // so the shortened title does not run over.
    const QString shown = QFontMetrics(regular).elidedText(text(), Qt::ElideRight, static_cast<int>(g.text.width()));
    painter.drawText(g.text, static_cast<int>(g.alignment | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
}

}  // namespace pelorin
