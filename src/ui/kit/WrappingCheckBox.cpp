/*
 * Lays out and paints a check box with a word-wrapped title. The size hints, heightForWidth and
 * paintEvent all measure the string from shownText with the same flags and margin, to the right of
 * textLeft, so the height a layout grants is the height the painting uses. Changing the flags, the
 * margin or the string in one of them alone would cut lines off or leave gaps. The style supplies
 * the indicator's size and spacing, which are asked for anew at each use.
 */
#include "ui/kit/WrappingCheckBox.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>
#include <climits>

namespace pelorin {

namespace {

constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic;

// Room kept around the title for the focus frame the style draws there.
constexpr int kTextMargin = 1;

// A break that shows nothing.
constexpr QChar kZeroWidthSpace(0x200B);

}  // namespace

WrappingCheckBox::WrappingCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
    // Preferred lets a layout go below sizeHint, down to minimumSizeHint; a width that could not
    // shrink would keep the title on one line.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred, QSizePolicy::CheckBox);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappingCheckBox::textLeft() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this) +
           style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
}

int WrappingCheckBox::indicatorHeight() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, this);
}

// With textLeft at 20, a control of 120 by 60 gives a title area at (21, 1) of 98 by 58;
// heightForWidth arrives at the same 98.
QRect WrappingCheckBox::textRect(const QSize& size) const {
    return QRect(textLeft(), 0, size.width() - textLeft(), size.height())
        .adjusted(kTextMargin, kTextMargin, -kTextMargin, -kTextMargin);
}

void WrappingCheckBox::setBreaksAtCaseChanges(bool breaks) {
    if (breaks == breaksAtCaseChanges_) return;
    breaksAtCaseChanges_ = breaks;
    // The layout must ask for the hints again, and the title is repainted even if the size stays
    // the same.
    updateGeometry();
    update();
}

QString WrappingCheckBox::shownText() const {
    QString title = text();
    if (!breaksAtCaseChanges_) return title;
    QString shown;
    shown.reserve(title.size() + title.size() / 4);
    for (qsizetype i = 0; i < title.size(); ++i) {
        // "removeNonInheritable" may break before "Non" and "Inheritable"; a run of capitals stays
        // together. The breaks go into this copy only, so text() keeps the plain title.
        if (i > 0 && title[i].isUpper() && title[i - 1].isLower()) shown += kZeroWidthSpace;
        shown += title[i];
    }
    return shown;
}

QSize WrappingCheckBox::sizeHint() const {
    // On one line when there is room for it.
    const int oneLine = fontMetrics().horizontalAdvance(text()) + 2 * kTextMargin;
    return {textLeft() + oneLine, heightForWidth(textLeft() + oneLine)};
}

QSize WrappingCheckBox::minimumSizeHint() const {
    // The longest word on a line of its own.
    int widest = 0;
    QString words = shownText();
    // Turned into spaces, the optional breaks split words too, so each part between them is
    // measured by itself.
    words.replace(kZeroWidthSpace, QLatin1Char(' '));
    for (const QString& word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, fontMetrics().horizontalAdvance(word));
    const int width = textLeft() + widest + 2 * kTextMargin;
    return {width, heightForWidth(width)};
}

int WrappingCheckBox::heightForWidth(int width) const {
    // At least 1, for widths that the box and margins already use up.
    const int textWidth = std::max(1, width - textLeft() - 2 * kTextMargin);
    const QRect text =
        fontMetrics().boundingRect(QRect(0, 0, textWidth, INT_MAX / 2), kTextFlags, shownText());
    return std::max(indicatorHeight(), text.height() + 2 * kTextMargin);
}

void WrappingCheckBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The box beside the first line of the title.
    const int firstLine = fontMetrics().height() + 2 * kTextMargin;
    QStyleOptionButton box = option;
    // Centred on the first line: a line of 18 with an indicator of 14 puts it at y 2. An indicator
    // taller than the line starts at 0.
    box.rect = QRect(0, std::max(0, (firstLine - indicatorHeight()) / 2), textLeft(), indicatorHeight());
    box.rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box, this);
    painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, box);

    const QRect text = textRect(size());
    const QString shown = shownText();
    painter.drawItemText(text, kTextFlags, option.palette, isEnabled(), shown, QPalette::WindowText);
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // Frames the lines actually taken, not the whole title area, and grows into the margin
        // kept for it.
        focus.rect = fontMetrics()
                         .boundingRect(text, kTextFlags, shown)
                         .adjusted(-kTextMargin, -kTextMargin, kTextMargin, kTextMargin);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

bool WrappingCheckBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

}  // namespace pelorin
