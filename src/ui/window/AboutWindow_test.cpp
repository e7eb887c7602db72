/*
 * Drives the About window and its rows against a temporary engines folder filled with small
 * manifests and shell scripts, so the expected versions are known in advance. The window tests
 * show the components section, run the event loop until no row still reads as loading, then
 * compare texts, counts or geometry. The row is also tested alone with synthetic mouse events and
 * a recording desktop service. A last test uses the installed engines and is skipped where their
 * packages are absent.
 */
#include "ui/window/AboutWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QStackedWidget>
#include <QTest>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "pipeline/BundledTools.h"
#include "platform/AtomicFile.h"
#include "platform/RecordingDesktopServices.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/TempFolder.h"
#include "ui/kit/ApplicationIcon.h"
#include "ui/kit/Palette.h"
#include "ui/window/AboutWindowEngineView.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Rows are keyed by their displayed name; if two rows shared a name, the later one would replace
// the earlier.
std::map<std::string, AboutWindowEngineView*> rowsByName(const AboutWindow& window) {
    std::map<std::string, AboutWindowEngineView*> rows;
    for (AboutWindowEngineView* row : window.rows()) rows[row->name().toStdString()] = row;
    return rows;
}

// True for an empty list as well, so the components section has to be shown before this is waited
// on.
bool allVersionsArrived(const AboutWindow& window) {
    for (AboutWindowEngineView* row : window.rows())
        if (row->versionText() == "Loading…") return false;
    return true;
}

// The folder must exist before the write, and the execute bits are set last, on the finished file,
// so that it can be started as a program.
void writeExecutable(const fs::path& file, const std::string& script) {
    fs::create_directories(file.parent_path());
    AtomicFile::write(file, script);
    ::chmod(file.c_str(), 0755);
}

// An engines folder of the test's: a few packages, a node that counts its
// runs, a Haml that fails, and everything else removed.
class AboutWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two manifests, one with a text version and one with a number: only the first is expected
        // to give a version, the second must read as unknown.
        folder_.write("engines/node_modules/less/package.json", R"({"name": "less", "version": "4.9.1"})");
        folder_.write("engines/node_modules/eslint/package.json", R"({"version": 9})");
        // Each run adds a line to node-runs before printing the version, so the file's line count
        // tells how often the window started the tool.
        writeExecutable(folder_ / "engines/node/node",
                        "#!/bin/sh\necho run >> '" + (folder_ / "node-runs").string() + "'\necho v20.19.2\n");
        // The output looks like a good version, but the exit status is 1: the failure has to win
        // over the text.
        writeExecutable(folder_ / "engines/haml/bin/haml", "#!/bin/sh\necho 'Haml 6.1.1'\nexit 1\n");
        writeExecutable(folder_ / "engines/slim/bin/slimrb", "#!/bin/sh\necho 'Slim 5.2.1'\n");
    }
    // Counts the lines the fake node has written. A file that does not exist yet cannot be read
    // and gives 0.
    int nodeRuns() const {
        std::ifstream in(folder_ / "node-runs");
        int lines = 0;
        for (std::string line; std::getline(in, line);) ++lines;
        return lines;
    }

    testing::TempFolder folder_{"about-window"};
};

TEST_F(AboutWindowTest, ListsVersionsFromTheEnginesFolderAndUnknownForWhatIsMissingOrFails) {
    // The second output line is there to be ignored. Pandoc is named through an environment
    // variable, which is set before the window exists and stays set until the look-ups have ended.
    writeExecutable(folder_ / "pandoc", "#!/bin/sh\necho 'pandoc 3.1.2'\necho 'Features: +server +lua'\n");
    ::setenv("PELORIN_PANDOC", (folder_ / "pandoc").c_str(), 1);
    AboutWindow window(folder_ / "engines");
    window.showAboutWindow(AboutWindow::components);
    // Versions arrive while the event loop runs, so the test must turn the loop instead of
    // sleeping. Sixty seconds is only the upper limit; the wait ends as soon as the condition
    // holds.
    ASSERT_TRUE(testing::runLoopUntil([&] { return allVersionsArrived(window); }, 60s));
    ::unsetenv("PELORIN_PANDOC");
    const auto rows = rowsByName(window);
    const std::map<std::string, std::string> expected{
        {"Pandoc", "3.1.2"},        // the first line of what it says
        {"Less", "4.9.1"},          // its manifest
        {"Node", "v20.19.2"},       // what the tool says
        {"Slim", "5.2.1"},          // with the tool's prefix taken off
        {"Haml", "Unknown"},        // the tool failed
        {"ESLint", "Unknown"},      // a manifest without a text version
        {"Stylus", "Unknown"},      // removed
        {"Sass", "Unknown"},        // the runtime and snapshot removed
        {"TypeScript", "Unknown"},  // removed tool
        {"WebP", "Unknown"},
        {"TailwindCSS", "Dynamic"},  // fixed texts
        {"PNGQuant", "2.17"},
    };
    // The name is asserted first because at() throws for a missing key, which would hide which
    // component was absent.
    for (const auto& [name, version] : expected) {
        ASSERT_TRUE(rows.count(name)) << name;
        EXPECT_EQ(rows.at(name)->versionText().toStdString(), version) << name;
    }
}

TEST_F(AboutWindowTest, TheListIsBuiltAndLookedUpOnceHoweverOftenItIsShown) {
    AboutWindow window(folder_ / "engines");
    const auto shownSection = [&] {
        return window.findChild<QStackedWidget*>("containerView")->currentWidget()->objectName();
    };
    window.showAboutWindow(7);  // out of range: the general section
    EXPECT_EQ(shownSection(), "generalView");
    EXPECT_TRUE(window.rows().empty());
    EXPECT_EQ(window.findChild<QLabel*>("appVersionLabel")->text(),
              AboutWindow::versionLine("3.0.0", "37000"));

    window.segmentedControlAction(2);
    // The count from the first visit is the measure for the later one: a list built twice would
    // hold more rows.
    const std::size_t rows = window.rows().size();
    ASSERT_GT(rows, 0u);
    EXPECT_EQ(shownSection(), "scrollView");
    window.segmentedControlAction(1);
    EXPECT_EQ(shownSection(), "creditsView");
    window.segmentedControlAction(-1);  // no selection: nothing changes
    EXPECT_EQ(shownSection(), "creditsView");
    window.showAboutWindow(AboutWindow::components);
    // The wait also makes sure the fake node has finished before its runs are counted.
    ASSERT_TRUE(testing::runLoopUntil([&] { return allVersionsArrived(window); }, 60s));
    EXPECT_EQ(window.rows().size(), rows);
    // Every row counts as one look-up, including those whose version is a fixed text. The
    // components section was shown twice by now, so a second round would double this number and
    // the node runs below.
    EXPECT_EQ(window.versionLookUpsStarted(), static_cast<int>(rows));
    EXPECT_EQ(nodeRuns(), 1);
}

// The window shows the application's icon, the one set on the application
// for every title bar; ours when none was set.
TEST_F(AboutWindowTest, ShowsTheIconSetOnTheApplication) {
    // The window icon belongs to the whole application, so it is saved here and put back at the
    // end to keep other tests unaffected.
    const QIcon before = QApplication::windowIcon();
    ApplicationIcon::install();
    const QImage ours = ApplicationIcon::fromResources().pixmap(96).toImage();
    ASSERT_FALSE(ours.isNull());
    {
        AboutWindow window(folder_ / "engines");
        const QImage shown = window.findChild<QLabel*>("appIconView")->pixmap().toImage();
        ASSERT_FALSE(shown.isNull());
        // The two images may differ in size, so the same relative point is compared: half across
        // and an eighth down, which in the 96-pixel image is 48 and 12.
        EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 8), ours.pixelColor(48, 12));
    }
    QPixmap red(96, 96);
    red.fill(Qt::red);
    QApplication::setWindowIcon(QIcon(red));
    {
        // A new window is made after the icon was replaced, so this checks the icon in force at
        // construction, not a later change.
        AboutWindow window(folder_ / "engines");
        const QImage shown = window.findChild<QLabel*>("appIconView")->pixmap().toImage();
        EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));
    }
    QApplication::setWindowIcon(before);
}

TEST_F(AboutWindowTest, EntriesFillTwoColumnsRowByRow) {
    AboutWindow window(folder_ / "engines");
    window.showAboutWindow(AboutWindow::components);
    // "PostCSS Tools" has three entries: two side by side, the third alone
    // on the left below them.
    const auto rows = rowsByName(window);
    const QRect first = rows.at("Autoprefixer")->geometry();
    const QRect second = rows.at("PurgeCSS")->geometry();
    const QRect third = rows.at("PostCSS-Import")->geometry();
    EXPECT_EQ(first.top(), second.top());
    EXPECT_EQ(first.left(), 12);
    // The second column starts at 12 + 297 + 6 = 315: the left margin, one row's width and the
    // gap.
    EXPECT_EQ(second.left(), 12 + AboutWindowEngineView::rowWidth + 6);
    EXPECT_EQ(third.left(), 12);
    // QRect::bottom() is the last row of pixels inside the rectangle, hence the 1 before the gap
    // of 6. With rows 48 high, the third entry starts 54 below the first.
    EXPECT_EQ(third.top(), first.bottom() + 1 + 6);
    // The lowest row ends 11 points above the list's bottom edge.
    int lowest = 0;
    for (AboutWindowEngineView* row : window.rows()) lowest = std::max(lowest, row->geometry().bottom() + 1);
    EXPECT_EQ(rows.at("Autoprefixer")->parentWidget()->height() - lowest, 11);
}

TEST(AboutWindowEngineViewTest, HoverColoursTheBorderAndAClickOpensTheHomePageInTheBrowser) {
    auto desktop = std::make_shared<RecordingDesktopServices>();
    // The recording service replaces the shared one so that no real browser opens; the previous
    // one is installed again at the end.
    auto previous = DesktopServices::install(desktop);
    const Palette& palette = Palette::current();
    struct Case {
        std::optional<QString> url;
        std::vector<DesktopCall> calls;
    };
    const std::vector<Case> cases{
        {QString("https://lesscss.org"), {{"openURL", {"https://lesscss.org"}}}},
        {QString("javascript:alert(1)"), {}},  // not a web address: nothing
        {std::nullopt, {}},
    };
    for (const Case& c : cases) {
        // Calls are cleared for each case, so an address opened by an earlier row cannot satisfy
        // or spoil a later one.
        desktop->clear();
        AboutWindowEngineView row;
        row.setEntry("Less", "The Less team", c.url);
        EXPECT_EQ(row.borderColor(), palette.aboutWindowSecondaryBackgroundColor);
        // The row is never shown, so enter and leave events are sent to it directly instead of
        // moving a pointer.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&row, &enter);
        EXPECT_EQ(row.borderColor(), palette.accentColor);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&row, &leave);
        EXPECT_EQ(row.borderColor(), palette.aboutWindowSecondaryBackgroundColor);
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(20, 20));
        EXPECT_EQ(desktop->calls(), c.calls);
    }
    DesktopServices::install(previous);
}

TEST(AboutWindowRealEngines, ShowsTheInstalledPackagesVersions) {
    const fs::path engines = BundledTools::enginesFolder();
    // The manifest serves twice: its absence skips the test, and its version is the expected
    // value, so a package update needs no change here.
    std::ifstream manifest(engines / "node_modules" / "less" / "package.json");
    if (!manifest) GTEST_SKIP() << "the engines' packages are not installed (scripts/setup)";
    const std::string less = nlohmann::json::parse(manifest).at("version").get<std::string>();
    AboutWindow window(engines);
    window.showAboutWindow(AboutWindow::components);
    ASSERT_TRUE(testing::runLoopUntil([&] { return allVersionsArrived(window); }, 60s));
    const auto rows = rowsByName(window);
    EXPECT_EQ(rows.at("Less")->versionText().toStdString(), less);
    // Node's version depends on the installed runtime, so only its leading letter is checked.
    EXPECT_TRUE(rows.at("Node")->versionText().startsWith("v")) << rows.at("Node")->versionText().toStdString();
}

}  // namespace
}  // namespace pelorin
