/*
 * Tests the popover through its public methods and real widgets, with a loopback HTTP server in
 * place of the web and a recording DesktopServices in place of the user's browser. The fixture
 * installs that recorder and shows a small window holding the anchor button. Request lists are
 * shared with the server's handler and therefore guarded by a mutex, and pages fetched in the
 * background are awaited by running the event loop. Sanitising, sizing and placement are checked
 * as plain functions, from tables of input and expected result.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/RecordingDesktopServices.h"
#include "platform/testing/Eventually.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/LoopbackClient.h"
#include "platform/testing/LoopbackHTTPServer.h"
#include "platform/testing/TempFolder.h"
#include "ui/kit/DocsPopover.h"
#include "ui/kit/DocsPopoverContent.h"
#include "ui/kit/DocumentationBrowser.h"
#include "ui/kit/DocumentationHTML.h"

namespace pelorin {
namespace {

// Records what openURL is asked and answers as told.
class AnsweringDesktopServices : public RecordingDesktopServices {
public:
    // The base class does the recording, so the call is in calls() whatever answer is returned.
    bool openURL(const std::string& url) override {
        RecordingDesktopServices::openURL(url);
        return opens;
    }
    bool opens = true;
};

// Gives each test a fresh popover, a visible window with an anchor in it, and a recorder for
// opened links. The recorder is installed process-wide, so SetUp keeps the one it replaces and
// TearDown puts it back.
class DocsPopoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = DesktopServices::install(desktop_);
        auto* layout = new QVBoxLayout(&window_);
        anchor_ = new QPushButton("?");
        layout->addWidget(anchor_);
        window_.resize(200, 100);
        // The window has to be visible: a popover asked to appear beside an anchor in a hidden
        // window stays hidden, as the last test checks.
        window_.show();
    }
    void TearDown() override {
        // Closing comes first, while the recorder is still installed and the anchor still exists.
        popover_.closePopover();
        DesktopServices::install(previous_);
    }
    // Picks the addresses out of everything recorded, in call order. The address is the first
    // argument of an openURL call; at() throws if a call was recorded without one.
    std::vector<std::string> openedURLs() const {
        std::vector<std::string> urls;
        for (const auto& call : desktop_->calls())
            if (call.action == "openURL") urls.push_back(call.arguments.at(0));
        return urls;
    }
    // Plain text drops the markup, so a test can look for a sentence that spans several elements,
    // such as "Fixed the parser." with its bold word.
    QString shownText() const { return popover_.content()->documentationView()->toPlainText(); }
    // As the packages list shows a changelog: the popover first, the HTML when it arrives.
    void showHTML(QWidget* anchor, const QString& html, const QUrl& baseURL, const QString& title,
                  const QString& placeholder = DocsPopover::kDefaultPlaceholder) {
        popover_.showWaiting(anchor, title, placeholder);
        popover_.reloadWithNewHTMLContent(html, baseURL);
    }

    std::shared_ptr<AnsweringDesktopServices> desktop_ = std::make_shared<AnsweringDesktopServices>();
    std::shared_ptr<DesktopServices> previous_;
    // Members are destroyed in reverse order, so the popover goes before the window that owns the
    // anchor it was shown beside.
    QWidget window_;
    QPushButton* anchor_ = nullptr;
    DocsPopover popover_;
};

// Encodes a 4 by 4 red square in memory. The same valid image serves as a local file and as a data
// address, so a difference in the outcome comes from the address and not from the bytes.
QByteArray pngBytes() {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Shows a page full of things that would run or fetch, then proves from the server's side that no
// request was made. Each remote reference has its own path, so a failure names the element that
// caused it.
TEST_F(DocsPopoverTest, ShowsTheTextOfForeignHtmlAndFetchesNothing) {
    std::mutex mutex;
    std::vector<std::string> requests;  // request lines, in arrival order
    testing::LoopbackHTTPServer server([&](const std::string& request) -> testing::LoopbackHTTPServer::Answer {
        std::lock_guard lock(mutex);
        // Keeps the method and path by cutting at the second space: in "GET /sentinel HTTP/1.0"
        // the spaces are at 3 and 13, which leaves "GET /sentinel".
        requests.push_back(request.substr(0, request.find(' ', request.find(' ') + 1)));
        return std::string("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    });
    const QString remote = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    const QString html = "<html><head><link rel=stylesheet href=\"" + remote + "/style.css\"></head><body>"
                         "<h1>Changelog</h1><script>document.write('injected')</script>"
                         "<p onclick=\"alert(1)\">Fixed the <b>parser</b>.</p>"
                         "<img src=\"" + remote + "/x.png\" alt=\"\">"
                         "<p style=\"background-image:url(" + remote + "/bg.png)\">Thanks!</p>"
                         "<iframe src=\"" + remote + "/frame.html\"></iframe></body></html>";

    showHTML(anchor_, html, QUrl(remote + "/docs/"), "'left-pad' Changelog", "Downloading Changelog…");
    ASSERT_TRUE(popover_.isVisible());
    EXPECT_EQ(popover_.content()->state(), DocsPopoverContent::State::content);
    EXPECT_FALSE(popover_.content()->isSpinnerAnimating());
    EXPECT_EQ(popover_.content()->title(), "'left-pad' Changelog");
    const QString text = shownText();
    EXPECT_TRUE(text.contains("Changelog")) << text.toStdString();
    EXPECT_TRUE(text.contains("Fixed the parser.")) << text.toStdString();
    EXPECT_TRUE(text.contains("Thanks!")) << text.toStdString();
    EXPECT_FALSE(text.contains("injected")) << text.toStdString();
    // Drawing lays the page out and asks for every resource it names.
    EXPECT_FALSE(popover_.grab().isNull());
    // Asked directly, the browser refuses remote and local files alike.
    auto* browser = popover_.content()->documentationView();
    EXPECT_FALSE(browser->loadResource(QTextDocument::ImageResource, QUrl(remote + "/direct.png")).isValid());
    testing::TempFolder folder;
    const QString file = QString::fromStdString((folder.path() / "local.png").string());
    {
        // The inner scope closes the file, and so flushes it, before the browser is asked for it.
        // With a complete image on disk, an empty result means a refusal and not a missing or
        // broken file.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(pngBytes());
    }
    EXPECT_FALSE(browser->loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(file)).isValid());
    const QUrl inline_("data:image/png;base64," + QString::fromLatin1(pngBytes().toBase64()));
    // The counterpart to the two refusals: an image carried inside the address does load, so the
    // browser has not simply stopped loading images.
    EXPECT_FALSE(browser->loadResource(QTextDocument::ImageResource, inline_).value<QImage>().isNull());

    // The server answers one connection at a time, in the order they came:
    // once it has seen this one, it has seen any the popover made before.
    testing::LoopbackClient sentinel(server.port());
    ASSERT_TRUE(sentinel.send("GET /sentinel HTTP/1.0\r\n\r\n"));
    ASSERT_TRUE(testing::eventually([&] {
        std::lock_guard lock(mutex);
        // back() may not be called on an empty vector, so emptiness is tested first. The lock is
        // released between attempts, which lets the handler add its entry.
        return !requests.empty() && requests.back() == "GET /sentinel";
    }));
    std::lock_guard lock(mutex);
    // Comparing the whole list, and not just its last entry, is what shows that nothing was
    // requested before the sentinel.
    EXPECT_EQ(requests, std::vector<std::string>{"GET /sentinel"});
}

// Each row pairs an input with the exact output. Dropped elements such as script, iframe and svg
// take their contents with them, whereas form and its input vanish but leave the text. An image
// that may not load is replaced by its alt text, or by nothing without one. Markup is not repaired
// into a tree: an unclosed li stays unclosed, though a tag cut off at the end of the input gets
// its closing bracket.
TEST(DocumentationHTMLTest, KeepsTextAndLayoutAndRemovesWhatRunsOrFetches) {
    struct Case {
        const char* html;
        const char* sanitized;
    } cases[] = {
        {"<p onclick=\"x()\" class=c>Hi</p>", "<p>Hi</p>"},
        {"<script>alert(\"</p>\")</script>after", "after"},
        {"<SCRIPT src=http://h/x.js></SCRIPT>after", "after"},
        {"<style>p{color:red}</style><p style=\"background:url(http://h/)\">x</p>", "<p>x</p>"},
        {"<img src=\"http://h/x.png\" alt=\"diagram\">", "diagram"},
        {"<img src=\"x.png\">", ""},
        {"<img src=\"data:image/png;base64,AAAA\" alt=\"d\" onerror=\"x()\">",
         "<img src=\"data:image/png;base64,AAAA\" alt=\"d\">"},
        {"<iframe src=\"http://h/\"><p>no</p></iframe>text", "text"},
        {"<object data=\"http://h/\"><p>fallback</p></object>after", "after"},
        {"<svg><script>x</script><text>no</text></svg>after", "after"},
        {"<form action=http://h/><input name=q>Search</form>", "Search"},
        {"<link rel=stylesheet href=\"http://h/s.css\"><meta http-equiv=refresh content=\"0;url=http://h/\">x", "x"},
        {"<a href=\"javascript:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"file:///etc/passwd\">x</a>", "<a>x</a>"},
        {"<a href=\"https://example.org/a?b=1&amp;c=2\" target=_blank>x</a>",
         "<a href=\"https://example.org/a?b=1&amp;c=2\">x</a>"},
        {"<a href='#part' title='say \"hi\"'>x</a>", "<a href=\"#part\" title=\"say &quot;hi&quot;\">x</a>"},
        {"<a href=notes.html>x</a>", "<a href=\"notes.html\">x</a>"},
        {"a < b &amp;&lt; c > d", "a &lt; b &amp;&lt; c > d"},
        {"<!-- <img src=http://h/x.png> -->x<!DOCTYPE html>", "x"},
        {"<table border=1><tr><td colspan=2>x", "<table border=\"1\"><tr><td colspan=\"2\">x"},
        {"<head><title>Title</title></head><body onload=\"x()\" background=\"http://h/bg.png\">x</body>",
         "<body>x</body>"},
        {"<ul><li>One<li>Two</ul><br/>", "<ul><li>One<li>Two</ul><br>"},
        {"<p", "<p>"},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since all rows share one assertion.
        SCOPED_TRACE(c.html);
        EXPECT_EQ(DocumentationHTML::sanitized(QString::fromUtf8(c.html)).toStdString(), c.sanitized);
    }
}

// Calls followLink directly, so addresses that the sanitiser would already strip from a page are
// put to the link check as well. A relative link opens only when a base makes it a web address:
// notes.html opens under the example base and does nothing without one. A bare fragment opens
// nothing even with a base.
TEST_F(DocsPopoverTest, LinksOpenInTheBrowserOnlyForWebAddresses) {
    struct Case {
        const char* link;
        const char* base;
        const char* opened;  // nullptr: nothing opened
    } cases[] = {
        {"https://example.org/rules/no-var", "", "https://example.org/rules/no-var"},
        {"notes.html#top", "https://example.org/docs/", "https://example.org/docs/notes.html#top"},
        {"http://example.org/", "", "http://example.org/"},
        {"notes.html", "", nullptr},
        {"#section", "https://example.org/docs/", nullptr},
        {"javascript:alert(1)", "https://example.org/", nullptr},
        {"file:///etc/passwd", "", nullptr},
        {"mailto:someone@example.org", "", nullptr},
        {"ftp://example.org/file", "", nullptr},
    };
    auto* browser = popover_.content()->documentationView();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        // Without this, a row that expects nothing would see the address opened by an earlier row.
        desktop_->clear();
        // Called for its base address, which followLink resolves against; the HTML itself plays no
        // part.
        browser->setDocumentation("<a href=\"x\">x</a>", QUrl(QString::fromUtf8(c.base)));
        browser->followLink(QUrl(QString::fromUtf8(c.link)));
        if (c.opened)
            EXPECT_EQ(openedURLs(), std::vector<std::string>{c.opened});
        else
            EXPECT_TRUE(openedURLs().empty());
    }
}

// A page by its address: the placeholder while it is fetched, then the
// page; a page that does not come, the error view, whose retry fetches it
// again; one fetched for an earlier showing is dropped.
TEST_F(DocsPopoverTest, APageIsFetchedWhileThePlaceholderShows) {
    std::mutex mutex;
    std::vector<std::string> paths;
    bool answer = false;
    testing::LoopbackHTTPServer server(
        [&](const std::string& request) -> testing::LoopbackHTTPServer::Answer {
            std::lock_guard lock(mutex);
            const std::size_t start = request.find(' ') + 1;
            // For "GET /rules/no-var HTTP/1.1" the path starts at 4 and the next space is at 17,
            // so 13 characters are kept: "/rules/no-var".
            paths.push_back(request.substr(start, request.find(' ', start) - start));
            // While `answer` is false the server gives no response, which makes the first fetch
            // end in the error view.
            if (!answer) return std::nullopt;
            const std::string body =
                "<html><body><h1>no-var</h1><p>Use <a href=\"let.html\">let</a>.</p></body></html>";
            return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        });
    const QString page = QStringLiteral("http://127.0.0.1:%1/rules/no-var").arg(server.port());
    // True for the page and for the error view alike, so each wait is followed by a check of which
    // one came.
    const auto settled = [&] { return popover_.content()->state() != DocsPopoverContent::State::loading; };

    popover_.showPage(anchor_, page, "ESLint Documentation", "Downloading Documentation");
    ASSERT_TRUE(popover_.isVisible());
    EXPECT_EQ(popover_.content()->state(), DocsPopoverContent::State::loading);
    EXPECT_EQ(popover_.content()->title(), "ESLint Documentation");
    EXPECT_EQ(popover_.content()->placeholder(), "Downloading Documentation");
    ASSERT_TRUE(testing::runLoopUntil(settled));
    EXPECT_EQ(popover_.content()->state(), DocsPopoverContent::State::failed);

    {
        std::lock_guard lock(mutex);
        // Set before the click, so that the retry's request is certain to find the server
        // answering.
        answer = true;
    }
    popover_.content()->retryButton()->click();
    // This wait relies on the click putting the loading view back at once. If the error view
    // stayed up, the condition would already hold and the next assertion would fail.
    ASSERT_TRUE(testing::runLoopUntil(settled));
    ASSERT_EQ(popover_.content()->state(), DocsPopoverContent::State::content);
    EXPECT_TRUE(shownText().contains("Use let.")) << shownText().toStdString();
    // Its links are the page's, resolved against its address.
    popover_.content()->documentationView()->followLink(QUrl("let.html"));
    EXPECT_EQ(openedURLs(),
              std::vector<std::string>{
                  QString("http://127.0.0.1:%1/rules/let.html").arg(server.port()).toStdString()});
    {
        std::lock_guard lock(mutex);
        // Exactly two equal paths: one from the showing and one from the retry, with no further
        // attempt in between.
        EXPECT_EQ(paths, (std::vector<std::string>{"/rules/no-var", "/rules/no-var"}));
    }

    // Another showing before the page came: the page is not put over it.
    popover_.showPage(anchor_, page, "ESLint Documentation", "Downloading Documentation");
    popover_.showWaiting(anchor_, "Changelog", "Downloading Changelog…");
    // Waits until the third request has reached the server, so the page being dropped was really
    // under way and not merely never asked for.
    ASSERT_TRUE(testing::runLoopUntil([&] {
        std::lock_guard lock(mutex);
        return paths.size() == 3;
    }));
    // That nothing happens cannot be waited for as a condition, so the loop runs a while longer to
    // give the answer time to arrive and be ignored.
    testing::runLoopFor(std::chrono::milliseconds(200));
    EXPECT_EQ(popover_.content()->state(), DocsPopoverContent::State::loading);
    EXPECT_EQ(popover_.content()->title(), "Changelog");
}

// The expected sizes are 65 percent of the width and 85 percent of the height, rounded to the
// nearest integer: 1366 by 768 gives 887.9 by 652.8, hence 888 by 653. An empty screen gives an
// empty size.
TEST(DocsPopoverGeometryTest, SizeIsAShareOfTheWholeScreen) {
    struct Case {
        QSize screen;
        QSize size;
    } cases[] = {
        {{1440, 900}, {936, 765}},
        {{1920, 1080}, {1248, 918}},
        {{1366, 768}, {888, 653}},
        {{800, 600}, {520, 510}},
        {{0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen.width());
        EXPECT_EQ(DocsPopover::contentSize(c.screen), c.size);
    }
}

// In the first row x is 1000 - 400 = 600 and y is the anchor's middle less half the height, 410 -
// 150 = 260. In the second the left side would start at -300, so the popover begins at the
// anchor's right edge, 120.
TEST(DocsPopoverGeometryTest, GoesLeftOfTheAnchorThenRightAndStaysOnTheScreen) {
    const QRect screen(0, 0, 1440, 900);
    // The other rows test the limits. With room on neither side it lies against the left edge, at
    // 0. Near the bottom y would be 740 and is held at 900 - 300 = 600. A popover larger than the
    // screen keeps its size and starts at the top left corner. On the second screen 1500 - 400 =
    // 1100 lies left of that screen's edge at 1440, so it goes right, to 1520.
    struct Case {
        const char* what;
        QRect anchor;
        QSize size;
        QRect available;
        QRect frame;
    } cases[] = {
        {"room on the left", {1000, 400, 20, 20}, {400, 300}, screen, {600, 260, 400, 300}},
        {"no room on the left", {100, 400, 20, 20}, {400, 300}, screen, {120, 260, 400, 300}},
        {"no room on either side", {500, 400, 20, 20}, {936, 765}, screen, {0, 28, 936, 765}},
        {"near the top", {1000, 10, 20, 20}, {400, 300}, QRect(0, 25, 1440, 875), {600, 25, 400, 300}},
        {"near the bottom", {1000, 880, 20, 20}, {400, 300}, screen, {600, 600, 400, 300}},
        {"larger than the screen", {1000, 400, 20, 20}, {1600, 1000}, screen, {0, 0, 1600, 1000}},
        {"second screen", {1500, 400, 20, 20}, {400, 300}, QRect(1440, 0, 1920, 1080), {1520, 260, 400, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DocsPopover::placement(c.anchor, c.size, c.available), c.frame);
    }
}

// Follows one popover through its life: waiting, filled, closed, shown again, moved to another
// anchor and closed with Escape. The steps build on each other, so their order matters.
TEST_F(DocsPopoverTest, WaitsLoadingUntilItsHtmlArrivesAndDropsItOnceClosed) {
    popover_.showWaiting(anchor_, "'left-pad' Changelog", "Downloading Changelog…");
    ASSERT_TRUE(popover_.isVisible());
    auto* content = popover_.content();
    EXPECT_EQ(content->state(), DocsPopoverContent::State::loading);
    EXPECT_TRUE(content->isSpinnerAnimating());
    EXPECT_EQ(content->placeholder(), "Downloading Changelog…");
    content->retryButton()->click();  // retrying with nothing to show changes nothing
    EXPECT_EQ(content->state(), DocsPopoverContent::State::loading);
    EXPECT_TRUE(content->isSpinnerAnimating());

    popover_.reloadWithNewHTMLContent("<p>1.0.1: fixes</p>", QUrl());
    EXPECT_EQ(content->state(), DocsPopoverContent::State::content);
    EXPECT_FALSE(content->isSpinnerAnimating());
    EXPECT_TRUE(shownText().contains("1.0.1: fixes"));

    content->closeButton()->click();
    EXPECT_FALSE(popover_.isVisible());
    // Late HTML must neither reopen the popover nor reach the hidden browser, so visibility and
    // text are both checked.
    popover_.reloadWithNewHTMLContent("<p>late</p>", QUrl());
    EXPECT_FALSE(popover_.isVisible());
    EXPECT_FALSE(shownText().contains("late"));

    // A later showing brings its own title, placeholder and content, and
    // one while the popover is open moves it to its own anchor.
    showHTML(anchor_, "<p>rule text</p>", QUrl(), "Rule");
    EXPECT_EQ(content->title(), "Rule");
    // This showing passed no placeholder, so the default must have replaced the changelog text of
    // the first one.
    EXPECT_EQ(content->placeholder(), DocsPopover::kDefaultPlaceholder);
    EXPECT_TRUE(shownText().contains("rule text"));
    EXPECT_FALSE(shownText().contains("1.0.1"));
    // Taken before the second showing, to compare with the position after it.
    const QPoint firstPosition = popover_.pos();
    QWidget other;
    other.setGeometry(700, 600, 100, 100);
    auto* secondAnchor = new QPushButton("?", &other);
    other.show();
    showHTML(secondAnchor, "<p>second</p>", QUrl(), "Second");
    ASSERT_TRUE(popover_.isVisible());
    QScreen* screen = secondAnchor->screen();
    // The size comes from the whole screen, while the placement below is kept inside the available
    // part, without panels and the like.
    const QSize size = DocsPopover::contentSize(screen->geometry().size());
    EXPECT_EQ(popover_.size(), size);
    // (The window system may nudge a window at the screen's edge by its
    // frame's few pixels.)
    const QRect expected = DocsPopover::placement(QRect(secondAnchor->mapToGlobal(QPoint(0, 0)), secondAnchor->size()),
                                                  size, screen->availableGeometry());
    EXPECT_NEAR(popover_.x(), expected.x(), 4);
    EXPECT_NEAR(popover_.y(), expected.y(), 4);
    // The distance is the horizontal and vertical shift added together. More than 20 is well
    // beyond the few pixels allowed above, so the popover really moved.
    EXPECT_GT((popover_.pos() - firstPosition).manhattanLength(), 20);
    QTest::keyClick(&popover_, Qt::Key_Escape);
    EXPECT_FALSE(popover_.isVisible());
}

// The window here is never shown. The popover stays hidden, yet its content has already taken the
// new title, so a showing that fails still replaces what was there.
TEST_F(DocsPopoverTest, ShowsNothingForAnAnchorInAHiddenWindow) {
    QWidget hidden;
    auto* anchor = new QPushButton("?", &hidden);
    showHTML(anchor, "<p>text</p>", QUrl(), "Title");
    EXPECT_FALSE(popover_.isVisible());
    EXPECT_EQ(popover_.content()->title(), "Title");
}

}  // namespace
}  // namespace pelorin
