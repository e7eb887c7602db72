/*
 * Passes painting and the width of its size hint on to the editor it is a child of, while two
 * static helpers supply the font and the width of the numbers.
 */
#include "ui/kit/CodeTextViewGutter.h"

#include <QFontDatabase>
#include <QPaintEvent>
#include <algorithm>
#include <cmath>

#include "ui/kit/CodeTextView.h"

namespace pelorin {

CodeTextViewGutter::CodeTextViewGutter(CodeTextView* editor) : QWidget(editor), editor_(editor) {
    setObjectName("lineNumberGutter");
}

int CodeTextViewGutter::widthForLineCount(int lineCount, const QFontMetrics& metrics) {
    // The logarithm has no value at zero, so that case is set apart; 99 gives 1.99, cut to 1, plus
    // 1 makes two digits, and 100 makes three.
    const int digits = lineCount <= 0 ? 1 : static_cast<int>(std::log10(static_cast<double>(lineCount))) + 1;
    return std::max(metrics.horizontalAdvance(QString(digits, QLatin1Char('8'))) + 10, 22);
}

QFont CodeTextViewGutter::numberFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
    font.setPointSizeF(std::max(7.5, font.pointSizeF()));
    return font;
}

QSize CodeTextViewGutter::sizeHint() const { return QSize(editor_->gutterWidth(), 0); }

void CodeTextViewGutter::paintEvent(QPaintEvent* event) { editor_->paintGutter(event); }

}  // namespace pelorin
