// The window on small and scaled screens, driven through pelorin-ui-harness
// on a private virtual X display: after every command pane child, every
// project settings page and every Preferences pane has shown, the main
// window and the Preferences window still lie within the screen's free
// area, a frame restored mostly off the screen comes back onto it, and the
// command pane keeps the project's name and its tools.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Process.h"
#include "platform/testing/Eventually.h"
#include "platform/testing/TempFolder.h"
#include "ui/testing/HarnessRun.h"
#include "ui/testing/VirtualDisplay.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Every page of the project settings, by its row in the settings list.
const char* const kSettingsPages[] = {
    "General", "Browser-Refreshing", "Build Process", "Target Browsers", "Hooks", "Sass", "Stylus", "Less", "CSS",
    "JavaScript", "CoffeeScript", "TypeScript", "Haml", "Pug", "Slim", "Kit", "Markdown", "JSON", "SVG", "PNG",
    "JPEG", "GIF", "WebP", "Other", "Autoprefixer", "PurgeCSS", "Terser", "Babel", "Rollup", "npm", "ESLint",
    "Pelorin Frameworks", "Bourbon & Bitters", "Zurb Foundation", "Susy", "Jeet", "Nib"};

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(const Rect& r) const {
        return r.x >= x && r.y >= y && r.x + r.width <= x + width && r.y + r.height <= y + height;
    }
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "[" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << "]";
}

std::optional<Rect> rectOf(const json& value) {
    if (!value.is_array() || value.size() != 4) return std::nullopt;
    return Rect{value[0].get<int>(), value[1].get<int>(), value[2].get<int>(), value[3].get<int>()};
}

class SmallScreenWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(fixture() / "css");
        std::ofstream(fixture() / "index.html") << "<html><body>site</body></html>\n";
        std::ofstream(fixture() / "css/site.scss") << "a { color: red; }\n";
        std::ofstream(fixture() / "package.json") << R"({"name": "site", "version": "1.0.0"})" << "\n";
    }
    fs::path fixture() const { return folder_.path() / "site"; }
    fs::path output() const { return folder_.path() / "out"; }

    // Runs the harness on `display` (with Qt's scale factor `scale`), in
    // `home` when given.
    ProcessResult run(const json& script, const std::string& display, const std::string& scale,
                      const std::optional<fs::path>& home = std::nullopt) {
        std::ofstream(folder_.path() / "script.json") << script.dump(2);
        ProcessOptions o;
        o.executable = testing::harnessProgram().string();
        o.arguments = {"--fixture", fixture().string()};
        if (home) o.arguments.insert(o.arguments.end(), {"--home", home->string()});
        o.arguments.insert(o.arguments.end(), {(folder_.path() / "script.json").string(), output().string()});
        std::map<std::string, std::string> environment = Process::currentEnvironment();
        environment.erase("WAYLAND_DISPLAY");
        environment["DISPLAY"] = display;
        environment["QT_QPA_PLATFORM"] = "xcb";
        environment["QT_SCALE_FACTOR"] = scale;
        environment["PELORIN_PREVIEW_PORT"] = "0";
        o.environment = environment;
        o.timeout = std::chrono::minutes(8);
        return Process::runSync(o);
    }

    json tree(const std::string& name) const {
        return json::parse(testing::readFile(output() / name), nullptr, false);
    }

    testing::TempFolder folder_;
};

TEST_F(SmallScreenWindowTest, EveryWindowStaysWithinTheScreenAtOneAndTwiceTheScale) {
    struct Case {
        const char* what;
        const char* screen;
        const char* scale;
    };
    // Both screens are 1,024 by 640 logical pixels.
    const Case cases[] = {
        {"a small screen", "1024x640x24", "1"},
        {"a scaled screen", "2048x1280x24", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::VirtualDisplay display(c.screen);
        ASSERT_TRUE(display.valid()) << "Xvfb did not start (scripts/setup installs it)";
        fs::remove_all(output());

        json steps = json::array({
            {{"wait", "idle"}},
            {{"select", {{"project", "site"}}}},
            {{"click", "commandModeButtonFilesList"}},
            {{"wait", {{"ms", 200}}}},
            {{"tree", "files.json"}},
            // The source preview opens on the screen and Ctrl+W closes it.
            {{"select", {{"control", "filesOutlineView"}, {"items", {"site.scss"}}}}},
            {{"keys", {{"control", "filesOutlineView"}, {"key", "Space"}}}},
            {{"wait", {{"visible", "SourcePreviewPanel"}}}},
            {{"wait", {{"ms", 400}}}},
            {{"tree", "source.json"}},
            {{"keys", {{"control", "SourcePreviewPanel"}, {"key", "W"}, {"modifiers", {"ctrl"}}}}},
            {{"wait", {{"hidden", "SourcePreviewPanel"}}}},
            {{"click", "commandModeButtonLogs"}},
            {{"click", "commandModeButtonPackages"}},
            {{"wait", {{"ms", 200}}}},
            {{"tree", "packages.json"}},
            {{"click", "commandModeButtonBuild"}},
            {{"click", "commandModeButtonSettings"}},
        });
        for (const char* page : kSettingsPages)
            steps.push_back({{"select", {{"control", "settingsOutlineView"}, {"items", {page}}}}});
        steps.push_back({{"wait", {{"ms", 200}}}});
        steps.push_back({{"tree", "settings.json"}});
        steps.push_back({{"click", "commandModeButtonFilesList"}});
        steps.push_back({{"menu", "openPreferencesWindow"}});
        for (const char* item : {"generalItemButton", "browsersItemButton", "notificationsItemButton"})
            steps.push_back({{"click", item}});
        steps.push_back({{"wait", {{"ms", 200}}}});
        steps.push_back({{"tree", "end.json"}});
        // The last run left its frame mostly below and right of the screen.
        const json script{{"defaults", {{"mainWindowFrame", {700, 400, 1180, 740}}}}, {"steps", steps}};
        const ProcessResult result = run(script, display.display(), c.scale);
        ASSERT_EQ(result.terminationStatus, 0) << result.standardError;

        for (const char* name : {"files.json", "source.json", "packages.json", "settings.json", "end.json"}) {
            SCOPED_TRACE(name);
            const json windows = tree(name);
            ASSERT_TRUE(windows.is_array());
            std::vector<std::string> checked;
            for (const json& window : windows) {
                if (!window.value("visible", false)) continue;
                const std::optional<Rect> frame = rectOf(window.value("frame", json()));
                const std::optional<Rect> screen = rectOf(window.value("screen", json()));
                ASSERT_TRUE(frame && screen) << window.value("objectName", "");
                EXPECT_EQ(screen->width, 1024);
                EXPECT_EQ(screen->height, 640);
                EXPECT_TRUE(screen->contains(*frame)) << window.value("objectName", "") << " " << *frame << " on "
                                                      << *screen;
                checked.push_back(window.value("objectName", ""));
            }
            EXPECT_NE(std::find(checked.begin(), checked.end(), "mainWindow"), checked.end());
            if (std::string(name) == "source.json") {
                EXPECT_NE(std::find(checked.begin(), checked.end(), "SourcePreviewPanel"), checked.end());
            }
            if (std::string(name) == "end.json") {
                EXPECT_NE(std::find(checked.begin(), checked.end(), "preferencesWindow"), checked.end());
            }
        }

        // The files list's bar at the screen's width: the project's name and
        // every tool.
        const json files = tree("files.json");
        for (const char* control : {"projectTitleButton", "commandButtonRefresh", "previewButton", "serverButton",
                                    "scopeButton", "commandModeButtonFilesList", "commandModeButtonBuild"}) {
            const json widget = testing::widgetNamed(files, control);
            ASSERT_TRUE(widget.is_object()) << control;
            EXPECT_TRUE(widget.value("visible", false)) << control;
        }
        EXPECT_EQ(testing::widgetNamed(files, "projectTitleButton").value("text", ""), "site");
    }
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

// The small windows open over the main window, wherever it stands (About,
// Quick Look, the Add a Project panel), and the panel starts in the home
// folder.
TEST_F(SmallScreenWindowTest, SmallWindowsOpenOverTheMainWindow) {
    testing::VirtualDisplay display("1600x1000x24");
    ASSERT_TRUE(display.valid()) << "Xvfb did not start (scripts/setup installs it)";
    const json steps = {
        {{"wait", "idle"}},
        {{"menu", "openAboutWindow"}},
        {{"wait", {{"visible", "aboutWindow"}}}},
        {{"select", {{"project", "site"}}}},
        {{"keys", {{"control", "projectsOutlineView"}, {"key", "Space"}}}},
        {{"wait", {{"visible", "filePreviewWindow"}}}},
        {{"menu", "addNewProjectMenuAction"}},
        {{"wait", {{"visible", "addProjectPanel"}}}},
        {{"wait", {{"ms", 200}}}},
        {{"tree", "small.json"}},
        {{"grab", {{"control", "addProjectPanel"}, {"file", "add-project.png"}}}},
        {{"keys", {{"control", "addProjectPanel"}, {"key", "Escape"}}}},
    };
    const json script{{"defaults", {{"mainWindowFrame", {600, 300, 900, 600}}}}, {"steps", steps}};
    const ProcessResult result = run(script, display.display(), "1");
    ASSERT_EQ(result.terminationStatus, 0) << result.standardError;
    const json windows = tree("small.json");
    const std::optional<Rect> main =
        rectOf(testing::widgetNamed(windows, "mainWindow").value("frame", json()));
    ASSERT_TRUE(main);
    for (const char* name : {"aboutWindow", "filePreviewWindow", "addProjectPanel"}) {
        SCOPED_TRACE(name);
        const json window = testing::widgetNamed(windows, name);
        const std::optional<Rect> frame = rectOf(window.value("frame", json()));
        ASSERT_TRUE(frame) << window.dump().substr(0, 300);
        EXPECT_NEAR(frame->x + frame->width / 2.0, main->x + main->width / 2.0, 2)
            << *frame << " over " << *main;
        EXPECT_NEAR(frame->y + frame->height / 2.0, main->y + main->height / 2.0, 2)
            << *frame << " over " << *main;
    }
    const std::string folder = testing::widgetNamed(windows, "lookInCombo").value("text", "");
    EXPECT_NE(folder, "/");
    EXPECT_TRUE(folder.ends_with("/home")) << folder;
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

// The window comes back where it was left, frame and all, run after run
// (it crept down by its title bar's height each time), and wholly on the
// screen, at one and twice the scale; with a window manager framing it
// when openbox is installed.
TEST_F(SmallScreenWindowTest, TheWindowComesBackWhereItWasLeftAndOnTheScreen) {
    struct Case {
        const char* what;
        const char* screen;
        const char* scale;
    };
    const Case cases[] = {
        {"a small screen", "1024x640x24", "1"},
        {"a scaled screen", "2048x1280x24", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::VirtualDisplay display(c.screen);
        ASSERT_TRUE(display.valid()) << "Xvfb did not start (scripts/setup installs it)";
        testing::WindowManager manager(display.display());
        const json look = {
            {"steps", {{{"wait", "idle"}}, {{"wait", {{"ms", 300}}}}, {{"tree", "end.json"}}}}};
        if (manager.running()) {
            // Until the window manager frames windows: the frame is wider
            // than the window asked for.
            ASSERT_TRUE(testing::eventually([&] {
                fs::remove_all(output());
                json script = look;
                script["defaults"] = {{"mainWindowFrame", {0, 0, 800, 500}}};
                if (run(script, display.display(), c.scale).terminationStatus != 0) return false;
                const std::optional<Rect> frame =
                    rectOf(testing::widgetNamed(tree("end.json"), "mainWindow").value("frame", json()));
                return frame && frame->width > 800;
            }));
        }
        // Three runs in one home: the first starts from a frame whose
        // bottom lies past the screen's once framed.
        const fs::path home = folder_.path() / (std::string("home-") + c.scale);
        std::vector<Rect> frames;
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            fs::remove_all(output());
            json script = look;
            if (i == 0) script["defaults"] = {{"mainWindowFrame", {50, 40, 900, 600}}};
            const ProcessResult result = run(script, display.display(), c.scale, home);
            ASSERT_EQ(result.terminationStatus, 0) << result.standardError;
            const json window = testing::widgetNamed(tree("end.json"), "mainWindow");
            const std::optional<Rect> frame = rectOf(window.value("frame", json()));
            const std::optional<Rect> screen = rectOf(window.value("screen", json()));
            ASSERT_TRUE(frame && screen);
            EXPECT_TRUE(screen->contains(*frame)) << *frame << " on " << *screen;
            frames.push_back(*frame);
        }
        for (std::size_t i = 1; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].x, frames[0].x) << frames[i] << " after " << frames[0];
            EXPECT_EQ(frames[i].y, frames[0].y) << frames[i] << " after " << frames[0];
            EXPECT_EQ(frames[i].width, frames[0].width) << frames[i] << " after " << frames[0];
            EXPECT_EQ(frames[i].height, frames[0].height) << frames[i] << " after " << frames[0];
        }
    }
}

}  // namespace
}  // namespace pelorin
