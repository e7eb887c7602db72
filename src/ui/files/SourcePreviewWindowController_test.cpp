/*
 * Drives a real preview window controller through its public calls and checks what the delegate is
 * told, what the child widgets show and how file bytes become text. The fixture writes a small
 * stylesheet to a temporary folder and registers a delegate that records its calls as strings, so
 * a test can compare the whole sequence. A test calls showPreview first, because that sets the
 * item position the keys act on, then sends a key, hides the window or looks up a child by object
 * name. The text is expected as soon as showPreview returns; only the colours are waited for.
 */
#include "ui/files/SourcePreviewWindowController.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QKeyEvent>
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

// Turns each callback into one string, so a missing, surplus or misplaced call fails the same
// comparison.
struct RecordingDelegate : SourcePreviewWindowControllerDelegate {
    std::vector<std::string> calls;
    bool handlesArrows = true;
    void sourcePreviewWillCloseByUserAction() override { calls.push_back("close"); }
    bool sourcePreviewHandleArrowKeyDownEvent(QKeyEvent* event) override {
        // Qt numbers left, up, right and down consecutively, so the difference gives 0, 1, 2 and
        // 3; the up key is recorded as "arrow 1".
        calls.push_back("arrow " + std::to_string(event->key() - Qt::Key_Left));
        return handlesArrows;
    }
    void sourcePreviewNavigate(int index) override { calls.push_back("navigate " + std::to_string(index)); }
};

class SourcePreviewWindowTest : public ::testing::Test {
  protected:
    TempFolder folder;
    // Declared before the window so that it outlives it: members are destroyed in reverse order,
    // and the window has been given this object's address.
    RecordingDelegate delegate;
    SourcePreviewWindowController window;
    QString path;

    void SetUp() override {
        std::ofstream(folder / "site.scss") << "$x: 1px;\n.a { width: $x; }\n";
        path = QString::fromStdString((folder / "site.scss").string());
        window.setDelegate(&delegate);
    }
    bool segmentEnabled(const char* name) { return window.findChild<QAbstractButton*>(name)->isEnabled(); }
    // Calls the key handler directly, so the outcome depends neither on keyboard focus nor on
    // event delivery.
    bool key(int code, Qt::KeyboardModifiers modifiers = {}) {
        QKeyEvent event(QEvent::KeyPress, code, modifiers, code == Qt::Key_Space ? QStringLiteral(" ") : QString());
        return window.handlePanelKeyDown(&event);
    }
};

TEST_F(SourcePreviewWindowTest, KeysAndNavigationByPosition) {
    constexpr int L = Qt::Key_Left, R = Qt::Key_Right, U = Qt::Key_Up;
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
        // All cases share one window, so each call must also replace the position and button
        // states left by the case before.
        window.showPreview(path, "site.scss", "scss", c.index, c.count, QRect());
        EXPECT_EQ(window.findChild<QWidget*>("navigationControl")->isVisibleTo(&window), c.navigationShown);
        EXPECT_EQ(segmentEnabled("previousFileSegment"), c.previousEnabled);
        EXPECT_EQ(segmentEnabled("nextFileSegment"), c.nextEnabled);
        // Drops whatever opening the preview may have recorded, leaving only the calls the key
        // causes.
        delegate.calls.clear();
        EXPECT_EQ(key(c.key, Qt::ShiftModifier), c.handled);
        EXPECT_EQ(delegate.calls, c.calls);
    }
}

TEST_F(SourcePreviewWindowTest, SpaceAndEscapeCloseAsTheUser) {
    for (int code : {Qt::Key_Space, Qt::Key_Escape}) {
        window.showPreview(path, "site.scss", "scss", 0, 1, QRect());
        ASSERT_TRUE(window.isVisible());
        delegate.calls.clear();
        EXPECT_TRUE(key(code, Qt::ShiftModifier));
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(delegate.calls, std::vector<std::string>{"close"});
    }
}

TEST_F(SourcePreviewWindowTest, ASecondFileKeepsTheFrameAndTheTitleFollows) {
    window.showPreview(path, "site.scss", "scss", 0, 1, QRect());
    const QRect frame = window.geometry();
    std::ofstream(folder / "b.txt") << "plain";
    window.showPreview(QString::fromStdString((folder / "b.txt").string()), "b.txt", std::nullopt, 0, 1, QRect());
    EXPECT_EQ(window.geometry(), frame);
    EXPECT_EQ(window.findChild<QLabel*>("titleLabel")->text(), "b.txt");
    EXPECT_EQ(window.textView()->toPlainText(), "plain");
}

TEST_F(SourcePreviewWindowTest, TheFrameIsKeptBetweenRuns) {
    UserDefaults defaults;
    window.setFrameDefaults(&defaults);
    window.showPreview(path, "site.scss", "scss", 0, 1, QRect());
    window.setGeometry(100, 120, 500, 400);
    window.hide();
    // The stored form is x, y, width and height with single spaces between them, written by the
    // time hide() returns.
    EXPECT_EQ(defaults.stringForKey(SourcePreviewWindowController::frameDefaultsKey), "100 120 500 400");

    SourcePreviewWindowController next;
    // A second window on the same store stands in for the next run. It needs the store before its
    // first showPreview, or it would open without the kept frame.
    next.setFrameDefaults(&defaults);
    next.showPreview(path, "site.scss", "scss", 0, 1, QRect());
    EXPECT_EQ(next.geometry(), QRect(100, 120, 500, 400));
}

TEST_F(SourcePreviewWindowTest, TheTextIsColouredWhenTheHighlighterAnswers) {
    window.showPreview(path, "site.scss", "scss", 0, 1, QRect());
    const QColor plain = SourcePreviewTheme::plainTextColor(true);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QTextBlock first = window.textView()->document()->firstBlock();
            for (const QTextLayout::FormatRange& range : first.textFormats()) {
                // A foreground brush alone proves nothing, as plain text may carry one too; the
                // colour has to differ from the plain one.
                if (range.format.hasProperty(QTextFormat::ForegroundBrush) && range.format.foreground().color() != plain) {
                    return true;
                }
            }
            return false;
        },
        120000));
}

TEST(SourcePreviewFileText, EncodingsMissingFilesAndTheSizeLimit) {
    TempFolder folder;
    const auto write = [&](const char* name, const std::string& bytes) {
        // Binary mode keeps the bytes exactly as given on every platform.
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return QString::fromStdString((folder / name).string());
    };
    // In the case over the limit, limit - 1 letters and a two-byte letter make limit + 1 bytes. A
    // cut at the limit keeps only the first byte of that letter, which must be dropped, so limit -
    // 1 characters remain and complete is false.
    const std::size_t limit = SourceHighlighter::maximumHighlightableBytes;
    // Over the limit by one byte, with a two-byte letter across the cut.
    const std::string cut = std::string(limit - 1, 'a') + "\xC3\xA9";
    struct Case {
        const char* label;
        QString path;
        QString text;
        bool complete;
    } cases[] = {
        {"UTF-8", write("u.txt", "caf\xC3\xA9"), QString::fromUtf8("caf\xC3\xA9"), true},
        {"Latin-1", write("l.txt", "caf\xE9"), QString::fromLatin1("caf\xE9"), true},
        {"vanished", QString::fromStdString((folder / "gone.txt").string()),
         QStringLiteral("This file could not be read as text."), true},
        {"at the limit", write("at.txt", std::string(limit, 'a')), QString(qsizetype(limit), 'a'), true},
        {"over the limit: the beginning, whole letters only", write("over.txt", cut),
         QString(qsizetype(limit - 1), 'a'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto file = SourcePreviewWindowController::readFileText(c.path);
        EXPECT_EQ(file.text, c.text);
        EXPECT_EQ(file.complete, c.complete);
    }
}

}  // namespace
}  // namespace pelorin::testing
