#pragma once
// A plain editor for short scripts: one monospaced style, no line wrapping
// (long lines scroll sideways), plain text only, nothing can be dropped on
// it, and a line-number gutter at its left. Curly quotes in pasted text
// become straight ones; a paste is one step of the editor's undo.
#include <QPlainTextEdit>

namespace pelorin {

class CodeTextViewGutter;

class CodeTextView : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit CodeTextView(QWidget* parent = nullptr);

    // The font every script is shown and measured in.
    static QFont codeFont();
    // The text with U+201C and U+201D made '"' and U+2018 and U+2019 made
    // '\''; nothing else changes.
    static QString straightenedQuotes(QString text);
    // The height of the text's lines in the code font (lines do not wrap;
    // an empty last line after a final line break counts).
    static int textHeight(const QString& text);

    CodeTextViewGutter* gutter() const { return gutter_; }
    // The gutter's width for the current number of lines.
    int gutterWidth() const;

  protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    friend class CodeTextViewGutter;
    void updateGutterWidth();
    void updateGutter(const QRect& rect, int dy);
    void paintGutter(QPaintEvent* event);

    CodeTextViewGutter* gutter_ = nullptr;
};

}  // namespace pelorin
