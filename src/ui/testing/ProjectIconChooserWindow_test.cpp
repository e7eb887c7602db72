// The project icon chooser in the real window, driven through
// pelorin-ui-harness: a click on the icon in the General settings opens it,
// a choice shows in the projects sidebar at once and reaches the project's
// configuration file, in the light and the dark look.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Process.h"
#include "platform/testing/TempFolder.h"
#include "ui/testing/HarnessTesting.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the harness as a separate process over a one-page site. A test hands run() its steps, then
// judges the outcome from the trees, images and configuration file left on disk, so those are read
// after run() has returned.
class ProjectIconChooserWindowTest : public ::testing::Test {
protected:
    // The site must exist before run() starts the harness, which is given its path. The temporary
    // stream closes at the end of its statement, so the page is fully written by then.
    void SetUp() override {
        fs::create_directories(fixture());
        std::ofstream(fixture() / "index.html") << "<html><body>site</body></html>\n";
    }
    fs::path fixture() const { return folder_.path() / "site"; }
    fs::path home() const { return folder_.path() / "home"; }
    fs::path output() const { return folder_.path() / "out"; }
    json tree(const std::string& name) const { return testing::readJson(output() / name); }

    // Blocks until the harness has ended, and leaves the judging of its exit status to the caller.
    // The script file is overwritten by a second call in the same test.
    ProcessResult run(const json& steps) {
        // The stream is a temporary, closed at the semicolon: the script is flushed to disk before
        // the process that reads it starts.
        std::ofstream(folder_.path() / "script.json") << json{{"steps", steps}}.dump(2);
        ProcessOptions o;
        o.executable = testing::harnessProgram().string();
        o.arguments = {"--fixture", fixture().string(), "--home", home().string(),
                       (folder_.path() / "script.json").string(), output().string()};
        std::map<std::string, std::string> environment = testing::offscreenEnvironment();
        environment["PELORIN_CONFIG_REWRITE_DELAY_MS"] = "50";
        environment["PELORIN_ANNOUNCEMENT_FEED"] = "off";
        environment["PELORIN_PREVIEW_PORT"] = "0";
        o.environment = environment;
        // The limit covers the whole script, not a single step.
        o.timeout = std::chrono::minutes(8);
        return Process::runSync(o);
    }

    // GoogleTest builds a new fixture object for each test, so the tests share neither a home nor
    // an output folder.
    testing::TempFolder folder_{"project-icon-chooser"};
};

// The icon of the sidebar's only project row.
std::string sidebarIcon(const json& tree) {
    // value() returns a copy, which the range-for keeps alive for the whole loop although the
    // widget it came from is a temporary.
    for (const json& group : testing::widgetNamed(tree, "projectsOutlineView").value("rows", json::array()))
        for (const json& row : group.value("children", json::array())) return row.value("icon", std::string());
    // Reached when no group has a child row. A row without an icon gives the same empty string, so
    // comparing with a real icon name fails in both cases.
    return {};
}

// The icons offered, in the order of the rows. A row without an icon adds an empty string, so the
// size is still the number of rows, and a tree without rows gives an empty list.
std::vector<std::string> choices(const json& tree) {
    std::vector<std::string> names;
    for (const json& row : testing::widgetNamed(tree, "projectIconCollectionView").value("rows", json::array()))
        names.push_back(row.value("icon", std::string()));
    return names;
}

TEST_F(ProjectIconChooserWindowTest, AChosenIconShowsInTheSidebarAtOnceAndIsKept) {
    // Two choices: whichever icon the new project took at random, the
    // second one is a change.
    const json steps = {
        {{"wait", "idle"}},
        {{"tree", "before.json"}},
        {{"click", "commandModeButtonSettings"}},
        {{"select", {{"control", "settingsOutlineView"}, {"items", {"General"}}}}},
        {{"click", "projectIconImageView"}},
        {{"wait", {{"visible", "projectIconPopover"}}}},
        {{"select", {{"control", "projectIconCollectionView"}, {"items", {"rocket"}}}}},
        {{"tree", "rocket.json"}},
        {{"select", {{"control", "projectIconCollectionView"}, {"items", {"globe"}}}}},
        {{"tree", "globe.json"}},
        {{"grab", {{"control", "projectIconPopover"}, {"file", "chooser-light.png"}}}},
        {{"grab", {{"control", "projectsPane"}, {"file", "sidebar-light.png"}}}},
        {{"defaults", {{"useDarkMode", true}}}},
        {{"wait", {{"ms", 100}}}},
        {{"grab", {{"control", "projectIconPopover"}, {"file", "chooser-dark.png"}}}},
        {{"grab", {{"control", "projectsPane"}, {"file", "sidebar-dark.png"}}}},
        {{"grab", "mainWindow"}},
        {{"keys", {{"control", "projectIconCollectionView"}, {"key", "Escape"}}}},
        {{"wait", {{"hidden", "projectIconPopover"}}}},
        {{"tree", "closed.json"}},
        {{"wait", "idle"}},
    };
    const ProcessResult r = run(steps);
    // Stops here on failure, because the trees and images read below may not have been written.
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;

    // A new project takes a stock icon.
    const std::string first = sidebarIcon(tree("before.json"));
    EXPECT_FALSE(first.empty());
    EXPECT_NE(first, "brackets_gray");

    const json rocket = tree("rocket.json");
    const std::vector<std::string> offered = choices(rocket);
    // Must be an ASSERT: front() and back() on an empty vector are undefined.
    ASSERT_GE(offered.size(), 2u);
    EXPECT_EQ(offered.front(), "globe");
    EXPECT_EQ(offered.back(), "brackets_gray");
    // The script writes this tree directly after the choice, with no wait between, so an icon that
    // reached the sidebar late would fail here.
    EXPECT_EQ(sidebarIcon(rocket), "rocket");
    // A choice leaves the chooser open; the script relies on that when it selects "globe" without
    // clicking the icon again.
    EXPECT_TRUE(testing::widgetNamed(rocket, "projectIconPopover").value("visible", false));
    EXPECT_EQ(sidebarIcon(tree("globe.json")), "globe");
    // Closed, the chooser holds no choices.
    EXPECT_TRUE(choices(tree("closed.json")).empty());

    // The configuration file keeps it, as chosen by the user.
    const json config = json::parse(testing::readFile(home() / "projects/site/config.pelorin3"), nullptr, false);
    // With exceptions turned off, a missing or malformed file parses to a discarded value, which
    // is not an object, so the test fails here instead of throwing.
    ASSERT_TRUE(config.is_object());
    EXPECT_EQ(config["projectAttributes"].value("iconImageName", std::string()), "globe");
    const json byUser = config["projectAttributes"].value("iconImageWasSetByUser", json());
    // The flag may be stored as a boolean or as a number; json(true) and json(1) do not compare
    // equal, so both are tried. A missing flag is null and matches neither.
    EXPECT_TRUE(byUser == json(true) || byUser == json(1)) << byUser;

    // The chooser is drawn from the palette: its ground differs between
    // the two looks.
    const QImage light(QString::fromStdString((output() / "chooser-light.png").string()));
    const QImage dark(QString::fromStdString((output() / "chooser-dark.png").string()));
    // QImage reports a file it could not load as a null image, whose width of 0 would put the
    // sampled pixel below at -4.
    ASSERT_FALSE(light.isNull());
    ASSERT_FALSE(dark.isNull());
    // Samples one pixel near the bottom right corner, clear of the icons' names and pictures only
    // as far as the margin reaches: in an image of 300 by 200 it is the pixel at 296, 196.
    EXPECT_GT(light.pixelColor(light.width() - 4, light.height() - 4).lightness(),
              dark.pixelColor(dark.width() - 4, dark.height() - 4).lightness());
}

// The chooser opens with the project's icon marked, the one just chosen
// when it opens again.
TEST_F(ProjectIconChooserWindowTest, TheChooserMarksTheCurrentIcon) {
    // The tree written before the settings open records the icon the new project took, which
    // differs from run to run. The chooser is then opened twice, with a choice of "rocket"
    // between.
    const json steps = {
        {{"wait", "idle"}},
        {{"tree", "before.json"}},
        {{"click", "commandModeButtonSettings"}},
        {{"select", {{"control", "settingsOutlineView"}, {"items", {"General"}}}}},
        {{"click", "projectIconImageView"}},
        {{"wait", {{"visible", "projectIconPopover"}}}},
        {{"tree", "opened.json"}},
        {{"select", {{"control", "projectIconCollectionView"}, {"items", {"rocket"}}}}},
        {{"keys", {{"control", "projectIconCollectionView"}, {"key", "Escape"}}}},
        {{"wait", {{"hidden", "projectIconPopover"}}}},
        {{"click", "projectIconImageView"}},
        {{"wait", {{"visible", "projectIconPopover"}}}},
        {{"tree", "again.json"}},
        {{"keys", {{"control", "projectIconCollectionView"}, {"key", "Escape"}}}},
        {{"wait", {{"hidden", "projectIconPopover"}}}},
    };
    const ProcessResult r = run(steps);
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;
    // Collects the icon of every selected row rather than the first, so that the comparisons below
    // also fail when no row or more than one is marked.
    auto marked = [](const json& tree) {
        std::vector<std::string> names;
        for (const json& row :
             testing::widgetNamed(tree, "projectIconCollectionView").value("rows", json::array()))
            if (row.value("selected", false)) names.push_back(row.value("icon", std::string()));
        return names;
    };
    // The sidebar's icon from before the chooser opened serves as the expected value, since it
    // cannot be written into the test.
    EXPECT_EQ(marked(tree("opened.json")), std::vector<std::string>{sidebarIcon(tree("before.json"))});
    EXPECT_EQ(marked(tree("again.json")), std::vector<std::string>{"rocket"});
}

}  // namespace
}  // namespace pelorin
