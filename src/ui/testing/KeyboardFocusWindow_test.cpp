// The keyboard's place in the main window, driven through
// pelorin-ui-harness: Tab reaches the project's icon and title, each mode
// button, the refresh, preview and server buttons and the files list, and each of them shows a ring while it
// has the keyboard that it does not show without it.
#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BuildPaths.h"
#include "platform/Process.h"
#include "platform/testing/TempFolder.h"
#include "ui/testing/HarnessTesting.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const char* const kControls[] = {
    "projectIconButton",      "projectTitleButton",        "commandModeButtonFilesList",
    "commandModeButtonLogs",  "commandModeButtonSettings", "commandModeButtonPackages",
    "commandModeButtonBuild", "commandButtonRefresh",      "previewButton",
    "serverButton",           "filesOutlineView"};
constexpr int kTabs = 24;

// The node that has the keyboard focus in a written tree, if any.
json focused(const json& node) {
    if (node.is_array()) {
        for (const json& w : node)
            if (json found = focused(w); !found.is_null()) return found;
        return nullptr;
    }
    if (node.value("focus", false)) return node;
    for (const json& child : node.value("children", json::array()))
        if (json found = focused(child); !found.is_null()) return found;
    return nullptr;
}

bool showsRing(const json& control) {
    for (const json& child : control.value("children", json::array()))
        if (child.value("objectName", "") == "focusRing" && child.value("visible", false)) return true;
    return false;
}

// How many pixels two pictures of one control differ in.
int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++count;
    return count;
}

TEST(KeyboardFocusWindowTest, TabReachesTheCommandPaneAndTheFilesListAndRingsEach) {
    testing::TempFolder folder{"keyboard-focus"};
    json steps = json::array({{{"wait", "idle"}}});
    for (const char* name : kControls)
        steps.push_back({{"grab", {{"control", name}, {"file", std::string("plain-") + name + ".png"}}}});
    for (int i = 0; i < kTabs; ++i) {
        steps.push_back({{"keys", {{"key", "Tab"}}}});
        steps.push_back({{"tree", "tab-" + std::to_string(i) + ".json"}});
        steps.push_back({{"grab", {{"focus", true}, {"file", "tab-" + std::to_string(i) + ".png"}}}});
    }
    const fs::path script = folder.path() / "script.json";
    std::ofstream(script) << json{{"windowSize", {1180, 740}}, {"steps", steps}}.dump(2);
    const fs::path output = folder.path() / "out";
    ProcessOptions o;
    o.executable = testing::harnessProgram().string();
    o.arguments = {"--fixture", (fs::path(PELORIN_TESTDATA_DIR) / "ui/screens/site").string(), script.string(),
                   output.string()};
    o.environment = testing::offscreenEnvironment();
    o.timeout = std::chrono::minutes(5);
    const ProcessResult result = Process::runSync(o);
    ASSERT_EQ(result.terminationStatus, 0) << result.standardError;

    std::map<std::string, int> reached;  // control: the Tab that reached it
    std::map<std::string, bool> ringed;
    for (int i = 0; i < kTabs; ++i) {
        const json control = focused(testing::readJson(output / ("tab-" + std::to_string(i) + ".json")));
        if (control.is_null()) continue;
        const std::string name = control.value("objectName", "");
        if (reached.contains(name)) continue;
        reached[name] = i;
        ringed[name] = showsRing(control);
    }
    for (const char* name : kControls) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(reached.contains(name)) << "Tab never reaches it";
        EXPECT_TRUE(ringed[name]);
        const QImage plain(QString::fromStdString((output / (std::string("plain-") + name + ".png")).string()));
        const QImage focus(
            QString::fromStdString((output / ("tab-" + std::to_string(reached[name]) + ".png")).string()));
        ASSERT_FALSE(plain.isNull());
        ASSERT_EQ(focus.size(), plain.size());
        // A ring along the control, not a pixel or two.
        EXPECT_GE(differingPixels(plain, focus), (plain.width() + plain.height()) / 2);
    }
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

// The keys of a desktop application's windows: Escape and Ctrl+W take the
// welcome page away (Ctrl+W is the window's Close Window command, which
// closes the page first), Ctrl+, opens the Preferences and Ctrl+W closes
// them again.
TEST(WindowKeysTest, TheWelcomePageAndThePreferencesCloseOnTheirKeys) {
    testing::TempFolder folder{"window-keys"};
    const json steps = {
        {{"wait", "idle"}},
        {{"menu", "toggleSplashScreenMenuAction"}},
        {{"wait", {{"visible", "splashWebView"}}}},
        {{"keys", {{"control", "projectsOutlineView"}, {"key", "Escape"}}}},
        {{"wait", {{"hidden", "splashWebView"}}}},
        {{"menu", "toggleSplashScreenMenuAction"}},
        {{"wait", {{"visible", "splashWebView"}}}},
        {{"keys", {{"control", "projectsOutlineView"}, {"key", "W"}, {"modifiers", {"ctrl"}}}}},
        {{"wait", {{"hidden", "splashWebView"}}}},
        {{"tree", "page-closed.json"}},
        {{"keys", {{"control", "projectsOutlineView"}, {"text", ","}, {"modifiers", {"ctrl"}}}}},
        {{"wait", {{"visible", "preferencesWindow"}}}},
        {{"keys", {{"control", "preferencesWindow"}, {"key", "W"}, {"modifiers", {"ctrl"}}}}},
        {{"wait", {{"hidden", "preferencesWindow"}}}},
        {{"tree", "end.json"}},
    };
    const fs::path script = folder.path() / "script.json";
    std::ofstream(script) << json{{"steps", steps}}.dump(2);
    const fs::path output = folder.path() / "out";
    ProcessOptions o;
    o.executable = testing::harnessProgram().string();
    o.arguments = {"--fixture", (fs::path(PELORIN_TESTDATA_DIR) / "ui/screens/site").string(),
                   script.string(), output.string()};
    o.environment = testing::offscreenEnvironment();
    o.timeout = std::chrono::minutes(5);
    const ProcessResult result = Process::runSync(o);
    ASSERT_EQ(result.terminationStatus, 0) << result.standardError;
    // The page went, the window stayed; the File menu offers the command.
    for (const char* file : {"page-closed.json", "end.json"})
        EXPECT_TRUE(
            testing::widgetNamed(testing::readJson(output / file), "mainWindow").value("visible", false))
            << file;
    const json fileMenu = testing::widgetNamed(testing::readJson(output / "end.json"), "fileMenu");
    bool offered = false;
    for (const json& item : fileMenu.value("items", json::array()))
        offered = offered || (item.is_object() && item.value("text", "").starts_with("Close Window"));
    EXPECT_TRUE(offered) << fileMenu.dump();
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

// At the window's least width the command pane's bar keeps the project's
// name, cuts no text, and offers what it has no room for in the menu of
// its overflow button.
TEST(CommandPaneBarWindowTest, AtTheLeastWidthTheBarKeepsTheNameAndOffersTheRestInItsMenu) {
    testing::TempFolder folder{"narrow-bar"};
    const json steps = {
        {{"wait", "idle"}},
        {{"tree", "narrow.json"}},
        {{"click", "commandPaneOverflowButton"}},
        {{"wait", {{"visible", "commandPaneOverflowMenu"}}}},
        {{"tree", "menu.json"}},
    };
    const fs::path script = folder.path() / "script.json";
    std::ofstream(script) << json{{"windowSize", {800, 600}}, {"steps", steps}}.dump(2);
    const fs::path output = folder.path() / "out";
    ProcessOptions o;
    o.executable = testing::harnessProgram().string();
    o.arguments = {"--fixture", (fs::path(PELORIN_TESTDATA_DIR) / "ui/screens/site").string(),
                   script.string(), output.string()};
    o.environment = testing::offscreenEnvironment();
    o.timeout = std::chrono::minutes(5);
    const ProcessResult result = Process::runSync(o);
    ASSERT_EQ(result.terminationStatus, 0) << result.standardError;

    const json bar = testing::widgetNamed(testing::readJson(output / "narrow.json"), "commandPaneBar");
    const json title = testing::widgetNamed(bar, "projectTitleButton");
    EXPECT_TRUE(title.value("visible", false));
    EXPECT_EQ(title.value("text", ""), "site");
    std::function<void(const json&)> uncut = [&](const json& node) {
        if (node.value("visible", false)) {
            EXPECT_FALSE(node.value("clipped", false)) << node.value("objectName", "");
        }
        for (const json& child : node.value("children", json::array())) uncut(child);
    };
    uncut(bar);
    std::vector<std::string> items;
    for (const json& item :
         testing::widgetNamed(testing::readJson(output / "menu.json"), "commandPaneOverflowMenu")
             .value("items", json::array()))
        if (item.is_object()) items.push_back(item.value("text", ""));
    EXPECT_EQ(items, (std::vector<std::string>{"All Files\u2026", "Refresh", "Preview in Browser",
                                               "Preview Server\u2026"}));
}

}  // namespace
}  // namespace pelorin
