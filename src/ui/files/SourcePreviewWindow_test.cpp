/*
 * Checks the preview window from the outside: the calls its listener gets, the state of its
 * widgets, the kept frame, the text read from a file and the note on what is left out. The fixture
 * supplies a small stylesheet, a recording listener and one window. Since showPreview returns
 * before the file's text arrives, tests that need the text, the note or the colours run the event
 * loop with qWaitFor until these appear, while keys, title and frame are checked at once. The last
 * two tests need no window, as readFileText and truncationNoticeText are static and can be
 * compared directly with expected values.
 */
#include "ui/files/SourcePreviewWindow.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLocale>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <fstream>

#include "platform/UserDefaults.h"
#include "platform/testing/TempFolder.h"
#include "ui/files/SourceHighlighter.h"
#include "ui/files/SourcePreviewTheme.h"

namespace pelorin::testing {
namespace {

// Keeps the callbacks in the order they came, one string each, so a test states the exact sequence
// it expects, including an empty one.
struct RecordingListener : SourcePreviewWindowListener {
    std::vector<std::string> calls;
    // The answer given for an arrow event; it stays true in all the cases here.
    bool handlesArrows = true;
    void sourcePreviewWillCloseByUserAction() override { calls.push_back("close"); }
    bool sourcePreviewHandleArrowKeyDownEvent(QKeyEvent* event) override {
        // Key_Left is the first of four consecutive codes (left, up, right, down), so left gives
        // "arrow 0" and right "arrow 2".
        calls.push_back("arrow " + std::to_string(event->key() - Qt::Key_Left));
        return handlesArrows;
    }
    void sourcePreviewNavigate(int index) override { calls.push_back("navigate " + std::to_string(index)); }
};

class SourcePreviewWindowTest : public ::testing::Test {
protected:
    TempFolder folder;
    // Must stay above the window: the window is destroyed first, while the listener it points to
    // still exists.
    RecordingListener listener;
    SourcePreviewWindow window;
    QString path;

    void SetUp() override {
        std::ofstream(folder / "site.scss") << "$x: 1px;\n.a { width: $x; }\n";
        path = QString::fromStdString((folder / "site.scss").string());
        window.setListener(&listener);
    }
    bool segmentEnabled(const char* name) { return window.findChild<QAbstractButton*>(name)->isEnabled(); }
    bool key(int code, Qt::KeyboardModifiers modifiers = {}) {
        // A space key press normally carries its character as text, so the event is built with it;
        // the other keys used here carry none.
        QKeyEvent event(QEvent::KeyPress, code, modifiers, code == Qt::Key_Space ? QStringLiteral(" ") : QString());
        return window.handlePanelKeyDown(&event);
    }
};

TEST_F(SourcePreviewWindowTest, KeysAndNavigationByPosition) {
    constexpr int L = Qt::Key_Left, R = Qt::Key_Right, U = Qt::Key_Up;
    // Each row gives a position, the buttons expected for it, then one key and its effect. At
    // index 0 of 3, right yields "navigate 1", the index to go to rather than a step, while left
    // is handled yet calls nobody. With a count of 1 the same keys reach the listener as arrows.
    struct Case {
        const char* label;
        int index, count;
        bool navigationShown, previousEnabled, nextEnabled;
        int key;
        bool handled;
        std::vector<std::string> calls;
    } cases[] = {
        {"one item: left goes to the list", 0, 1, false, false, false, L, true, {"arrow 0"}},
        {"one item: right goes to the list", 0, 1, false, false, false, R, true, {"arrow 2"}},
        {"first of three: left swallowed", 0, 3, true, false, true, L, true, {}},
        {"first of three: right steps", 0, 3, true, false, true, R, true, {"navigate 1"}},
        {"last of three: right swallowed", 2, 3, true, true, false, R, true, {}},
        {"last of three: left steps", 2, 3, true, true, false, L, true, {"navigate 1"}},
        {"up goes to the list", 1, 3, true, true, true, U, true, {"arrow 1"}},
        {"other keys are the text view's", 1, 3, true, true, true, Qt::Key_A, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        window.showPreview(path, "site.scss", "scss", c.index, c.count, QRect());
        // Asks whether the control would show if the window did, so the check is about the
        // control's own hidden state.
        EXPECT_EQ(window.findChild<QWidget*>("navigationControl")->isVisibleTo(&window), c.navigationShown);
        EXPECT_EQ(segmentEnabled("previousFileSegment"), c.previousEnabled);
        EXPECT_EQ(segmentEnabled("nextFileSegment"), c.nextEnabled);
        listener.calls.clear();
        // Shift is held for every key, which shows that modifiers do not change the outcome.
        EXPECT_EQ(key(c.key, Qt::ShiftModifier), c.handled);
        EXPECT_EQ(listener.calls, c.calls);
    }
}

TEST_F(SourcePreviewWindowTest, SpaceAndEscapeCloseAsTheUser) {
    for (int code : {Qt::Key_Space, Qt::Key_Escape}) {
        window.showPreview(path, "site.scss", "scss", 0, 1, QRect());
        // Stops the test here if the window never opened, since the later check that it is hidden
        // would then pass for nothing.
        ASSERT_TRUE(window.isVisible());
        listener.calls.clear();
        EXPECT_TRUE(key(code, Qt::ShiftModifier));
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(listener.calls, std::vector<std::string>{"close"});
    }
}

TEST_F(SourcePreviewWindowTest, ASecondFileKeepsTheFrameAndTheTitleFollows) {
    window.showPreview(path, "site.scss", "scss", 0, 1, QRect());
    const QRect frame = window.geometry();
    std::ofstream(folder / "b.txt") << "plain";
    // The first file's text is not waited for, so its read may still be running when the second is
    // asked for; the second file's text must be what ends up shown.
    window.showPreview(QString::fromStdString((folder / "b.txt").string()), "b.txt", std::nullopt, 0, 1, QRect());
    EXPECT_EQ(window.geometry(), frame);
    EXPECT_EQ(window.findChild<QLabel*>("titleLabel")->text(), "b.txt");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.textView()->toPlainText() == "plain"; }, 60000));
    EXPECT_FALSE(window.truncationNotice()->isVisibleTo(&window));
}

TEST_F(SourcePreviewWindowTest, AHugeOneLineFileShowsABoundedHeadAndSaysSo) {
    // No place to break the line: the costliest text to lay out.
    std::ofstream(folder / "vendor.js", std::ios::binary) << std::string(3'000'000, 'x');
    window.showPreview(QString::fromStdString((folder / "vendor.js").string()), "vendor.js", "javascript", 0, 1,
                       QRect());
    // The note serves as the signal that the file has been read, because a file this size must
    // produce one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.truncationNotice()->isVisibleTo(&window); }, 60000));
    const QString shown = window.textView()->toPlainText();
    // Both limits apply: the bytes kept after the size limit still form one line of over 10000
    // characters, which is cut to 10000 and given the "…", 10001 characters in all.
    EXPECT_EQ(shown, QString(SourcePreviewWindow::maximumLineLength, 'x') + QChar(0x2026));
    EXPECT_EQ(window.textView()->document()->blockCount(), 1);
    const QString notice = window.truncationNotice()->text();
    EXPECT_TRUE(notice.contains("400 KB")) << notice.toStdString();
    EXPECT_TRUE(notice.contains("3 MB")) << notice.toStdString();
    EXPECT_TRUE(notice.contains("cut short")) << notice.toStdString();

    // The next file says nothing of the last one's cuts.
    window.showPreview(path, "site.scss", "scss", 0, 1, QRect());
    // Waits for the new text first, so that the note is judged for this file and not for the one
    // before.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.textView()->toPlainText().startsWith("$x"); }, 60000));
    EXPECT_FALSE(window.truncationNotice()->isVisibleTo(&window));
}

TEST_F(SourcePreviewWindowTest, TheFrameIsKeptBetweenRuns) {
    UserDefaults defaults;
    window.setFrameDefaults(&defaults);
    window.showPreview(path, "site.scss", "scss", 0, 1, QRect());
    window.setGeometry(100, 120, 500, 400);
    // Hiding is what writes the frame, so the geometry has to be set before it.
    window.hide();
    EXPECT_EQ(defaults.stringForKey(SourcePreviewWindow::frameDefaultsKey), "100 120 500 400");

    // Declared after the defaults, so it is destroyed before the store it points to.
    SourcePreviewWindow next;
    next.setFrameDefaults(&defaults);
    next.showPreview(path, "site.scss", "scss", 0, 1, QRect());
    EXPECT_EQ(next.geometry(), QRect(100, 120, 500, 400));
}

TEST_F(SourcePreviewWindowTest, TheTextIsColouredWhenTheHighlighterAnswers) {
    window.showPreview(path, "site.scss", "scss", 0, 1, QRect());
    const QColor plain = SourcePreviewTheme::plainTextColor(true);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The block is fetched again on each poll, because the document may still be empty or
            // uncoloured when the wait begins.
            const QTextBlock first = window.textView()->document()->firstBlock();
            for (const QTextLayout::FormatRange& range : first.textFormats()) {
                if (range.format.hasProperty(QTextFormat::ForegroundBrush) && range.format.foreground().color() != plain) {
                    return true;
                }
            }
            return false;
        },
        120000));
}

TEST(SourcePreviewFileText, EncodingsMissingFilesTheSizeLimitAndLongLines) {
    TempFolder folder;
    const auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return QString::fromStdString((folder / name).string());
    };
    // The lines built below are 100 bytes each, so the case at the limit needs a limit that is a
    // multiple of 100. The longer text is limit - 100 bytes of whole lines, 99 letters and a
    // two-byte letter: limit + 1 bytes, of which limit - 1 survive once the split letter is
    // dropped. Short lines keep the line cut out of these two cases.
    const std::size_t limit = SourceHighlighter::maximumHighlightableBytes;
    const int longest = SourcePreviewWindow::maximumLineLength;
    const QString more(QChar(0x2026));
    // Lines of a hundred bytes up to the limit.
    std::string lines;
    while (lines.size() < limit) lines += std::string(99, 'a') + "\n";
    // Over the limit by one byte, with a two-byte letter across the cut.
    const std::string cut = lines.substr(0, limit - 100) + std::string(99, 'a') + "\xC3\xA9";
    // Four bytes in UTF-8 but two QChars. After 9999 letters its first half would be character
    // 10000, so the cut must fall before it, leaving 9999 letters and the "…".
    const std::string emoji = "\xF0\x9F\x98\x80";
    // A path that cannot be read yields a message as its text, with complete still true and no cut
    // lines. A line's ending does not count towards its length: 10000 characters followed by
    // "\r\n" stay whole, and a cut line keeps its "\n".
    struct Case {
        const char* label;
        QString path;
        QString text;
        bool complete;
        int cutLines;
    } cases[] = {
        {"UTF-8", write("u.txt", "caf\xC3\xA9"), QString::fromUtf8("caf\xC3\xA9"), true, 0},
        {"Latin-1", write("l.txt", "caf\xE9"), QString::fromLatin1("caf\xE9"), true, 0},
        {"vanished", QString::fromStdString((folder / "gone.txt").string()),
         QStringLiteral("This file could not be read as text."), true, 0},
        {"a folder", QString::fromStdString(folder.path().string()), QStringLiteral("This file could not be read as text."),
         true, 0},
        {"at the limit", write("at.txt", lines), QString::fromStdString(lines), true, 0},
        {"over the limit: the beginning, whole letters only", write("over.txt", cut),
         QString::fromStdString(cut.substr(0, limit - 1)), false, 0},
        {"a line at the longest is whole, one longer is cut",
         write("long.css", std::string(longest, 'x') + "\r\n" + std::string(longest + 1, 'y') + "\nend"),
         QString(longest, 'x') + "\r\n" + QString(longest, 'y') + more + "\nend", true, 1},
        {"never half a character", write("emoji.txt", std::string(longest - 1, 'x') + emoji + "z"),
         QString(longest - 1, 'x') + more, true, 1},
        {"one line over the byte limit", write("one.js", std::string(limit + 5, 'q')), QString(longest, 'q') + more,
         false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto file = SourcePreviewWindow::readFileText(c.path);
        // Sizes are compared first so that a wrong length shows as two numbers ahead of the very
        // long texts.
        EXPECT_EQ(file.text.size(), c.text.size());
        EXPECT_EQ(file.text, c.text);
        EXPECT_EQ(file.complete, c.complete);
        EXPECT_EQ(file.cutLines, c.cutLines);
    }
}

TEST(SourcePreviewFileText, TheNoteSaysWhatIsNotShown) {
    using FileText = SourcePreviewWindow::FileText;
    // The note writes the number in the default locale's form, so the expected text is built the
    // same way instead of fixing a digit separator.
    const QString longest = QLocale().toString(SourcePreviewWindow::maximumLineLength);
    const auto text = [](bool complete, qint64 size, int cutLines) {
        FileText file;
        file.complete = complete;
        file.fileSize = size;
        file.cutLines = cutLines;
        return file;
    };
    // The size part depends on complete and the line part on cutLines; when both apply, the size
    // comes first with a space between. Units are decimal, so 105'000'000 bytes read as 105 MB.
    // One cut line is worded in the singular, three as "3 lines".
    struct Case {
        const char* label;
        FileText file;
        QString note;
    } cases[] = {
        {"all of it", text(true, 1200, 0), QString()},
        {"the head", text(false, 105'000'000, 0), "Only the first 400 KB of this 105 MB file are shown."},
        {"a line", text(true, 20'000, 1), "One line longer than " + longest + " characters is cut short at \u201C\u2026\u201D."},
        {"both", text(false, 48'000'000, 3),
         "Only the first 400 KB of this 48 MB file are shown. 3 lines longer than " + longest +
             " characters are cut short at \u201C\u2026\u201D."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(SourcePreviewWindow::truncationNoticeText(c.file), c.note);
    }
}

}  // namespace
}  // namespace pelorin::testing
