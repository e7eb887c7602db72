#pragma once
// The line-number gutter of a CodeTextView: the number of every line beside
// its first row, right-aligned, in a strip that widens with the number of
// digits the last line number has.
#include <QWidget>

namespace pelorin {

class CodeTextView;

class CodeTextViewGutter : public QWidget {
    Q_OBJECT
  public:
    explicit CodeTextViewGutter(CodeTextView* editor);

    // The width for `lineCount` lines: the width of as many "8"s as the
    // count has digits (one for no lines) plus 10, at least 22.
    static int widthForLineCount(int lineCount, const QFontMetrics& metrics);
    // The font of the numbers.
    static QFont numberFont();

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    CodeTextView* editor_;
};

}  // namespace pelorin
