#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFontMetrics>
#include <QMimeData>

#include "ui/kit/CodeTextView.h"
#include "ui/kit/CodeTextViewGutter.h"
#include "ui/kit/Palette.h"

namespace pelorin {
namespace {

// A script editor takes the look in force: light in the light look, dark in
// the dark one, its code readable on it either way.
TEST(CodeTextViewTest, FollowsTheLook) {
    const Palette before = Palette::current();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Palette::Inputs inputs;
        inputs.useDarkMode = dark;
        Palette::setCurrent(Palette::build(inputs));
        CodeTextView view;
        const QColor ground = view.palette().color(QPalette::Base);
        EXPECT_EQ(ground, Palette::current().sourceCodeBackgroundColor);
        EXPECT_EQ(ground.lightness() < 128, dark);
        EXPECT_GE(Palette::contrast(view.palette().color(QPalette::Text), ground), 4.5);
    }
    Palette::setCurrent(before);
}

TEST(CodeTextViewTest, StraightensOnlyTheFourCurlyQuotes) {
    struct Case {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"echo \u201Chi\u201D", u"echo \"hi\""},
        {u"\u2018a\u2019", u"'a'"},
        {u"\u201D\u201C\u2019\u2018", u"\"\"''"},
        // Low and angle quotes, primes and the straight ones stay.
        {u"\u201E\u00AB\u2032\"'", u"\u201E\u00AB\u2032\"'"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        const QString in = QString::fromUtf16(c.in);
        SCOPED_TRACE(in.toStdString());
        EXPECT_EQ(CodeTextView::straightenedQuotes(in), QString::fromUtf16(c.out));
    }
}

// A paste of rich text inserts its characters, straightened, in place of
// the selection; one undo brings the text before the paste back.
TEST(CodeTextViewTest, PasteStraightensQuotesReplacesTheSelectionAndCanBeUndone) {
    CodeTextView view;
    view.setPlainText("echo REPLACE done");
    QTextCursor c = view.textCursor();
    c.setPosition(5);
    c.setPosition(12, QTextCursor::KeepAnchor);
    view.setTextCursor(c);

    auto* data = new QMimeData;
    data->setHtml(QString::fromUtf16(u"<b>\u201Cit\u2019s\u201D</b>"));
    data->setText(QString::fromUtf16(u"\u201Cit\u2019s\u201D"));
    QApplication::clipboard()->setMimeData(data);
    view.paste();
    EXPECT_EQ(view.toPlainText(), "echo \"it's\" done");
    // The pasted characters carry the editor's own style, not the bold.
    QTextCursor inside(view.document());
    inside.setPosition(7);
    EXPECT_NE(inside.charFormat().fontWeight(), QFont::Bold);

    view.undo();
    EXPECT_EQ(view.toPlainText(), "echo REPLACE done");
    view.redo();
    EXPECT_EQ(view.toPlainText(), "echo \"it's\" done");
}

TEST(CodeTextViewTest, TakesNoDropsAndNoMimeDataWithoutText) {
    CodeTextView view;
    EXPECT_FALSE(view.acceptDrops());
    view.setPlainText("x");
    auto* urls = new QMimeData;
    urls->setUrls({QUrl::fromLocalFile("/tmp/a.txt")});
    urls->setData("text/uri-list", QByteArray());
    urls->removeFormat("text/plain");
    QApplication::clipboard()->setMimeData(urls);
    view.paste();
    EXPECT_EQ(view.toPlainText(), "x");
    EXPECT_EQ(view.lineWrapMode(), QPlainTextEdit::NoWrap);
}

TEST(CodeTextViewTest, GutterWidensWithTheDigitsOfTheLastLineNumber) {
    const QFontMetrics m(CodeTextViewGutter::numberFont());
    const int eights3 = m.horizontalAdvance("888") + 10;
    struct Case {
        int lines, width;
    } cases[] = {
        {0, std::max(m.horizontalAdvance("8") + 10, 22)},
        {1, std::max(m.horizontalAdvance("8") + 10, 22)},
        {9, std::max(m.horizontalAdvance("8") + 10, 22)},
        {10, std::max(m.horizontalAdvance("88") + 10, 22)},
        {99, std::max(m.horizontalAdvance("88") + 10, 22)},
        {100, std::max(eights3, 22)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        EXPECT_EQ(CodeTextViewGutter::widthForLineCount(c.lines, m), c.width);
        EXPECT_GE(CodeTextViewGutter::widthForLineCount(c.lines, m), 22);
    }

    // An empty text is one line; two lines that end with a line break
    // make three, the last one empty; 100 lines need three digits.
    CodeTextView view;
    EXPECT_EQ(view.blockCount(), 1);
    view.setPlainText("a\nb\n");
    EXPECT_EQ(view.blockCount(), 3);
    QString hundred;
    for (int i = 0; i < 99; ++i) hundred += "line\n";
    view.setPlainText(hundred);
    EXPECT_EQ(view.blockCount(), 100);
    EXPECT_EQ(view.gutterWidth(), std::max(eights3, 22));
}

TEST(CodeTextViewTest, TextHeightGrowsByOneLinePerLineBreak) {
    const int one = CodeTextView::textHeight("");
    EXPECT_EQ(CodeTextView::textHeight("a very long line without a break that does not wrap"), one);
    EXPECT_GT(CodeTextView::textHeight("a\nb"), one);
    EXPECT_EQ(CodeTextView::textHeight("a\nb\n"), CodeTextView::textHeight("\n\n"));
}

}  // namespace
}  // namespace pelorin
