// Whole-project builds started from the window, driven through
// pelorin-ui-harness: the Build view's button, its question, and what the
// build leaves in the project's folder, read back from the harness's home.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Process.h"
#include "platform/testing/TempFolder.h"
#include "ui/testing/HarnessSiteTest.h"
#include "ui/testing/HarnessTesting.h"
#include "ui/testing/VirtualDisplay.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using testing::readFile;

class WholeBuildWindowTest : public testing::HarnessSiteTest {
protected:
    WholeBuildWindowTest() : HarnessSiteTest("whole-build-window") {}
};

// A project that does not use its build folder, set to clean it: built
// anyway after the warning, its folder named "build" keeps what the user
// put there, and nothing is written into it.
TEST_F(WholeBuildWindowTest, BuildingWithoutABuildFolderEmptiesNothing) {
    const json config = {{"settingsFileVersion", "3"},
                         {"creatorBuild", "999999"},
                         {"projectSettings",
                          {{"buildFolderActive", false},
                           {"buildFolderName", "build"},
                           {"cleanBuild", true},
                           {"gitIgnoreBuildFolder", true}}}};
    put("config.pelorin3", config.dump(2));
    put("index.html", "<!doctype html><p>home</p>\n");
    put("build/keep.html", "<!doctype html><p>mine</p>\n");
    put("build/sub/a.txt", "my notes\n");

    const ProcessResult r = run({
        {{"wait", "idle"}},
        {{"menu", "showBuildViewMenuAction"}},
        {{"wait", {{"visible", "buildProjectButton"}}}},
        {{"answer", "I Have Backups; Build Anyway"}},
        {{"click", "buildProjectButton"}},
        {{"wait", "idle"}},
        {{"wait", {{"hidden", "spinnerContainerView"}}}},
        {{"wait", "idle"}},
    });
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;
    const json alerts = testing::readJson(output() / "alerts.json");
    ASSERT_TRUE(alerts.is_array() && alerts.size() == 1) << alerts.dump();
    EXPECT_EQ(alerts[0].value("messageText", ""), "WARNING: This May Overwrite Files") << alerts.dump();

    EXPECT_EQ(readFile(project() / "build/keep.html"), "<!doctype html><p>mine</p>\n");
    EXPECT_EQ(readFile(project() / "build/sub/a.txt"), "my notes\n");
    EXPECT_FALSE(fs::exists(project() / "build/.gitignore"));
    EXPECT_EQ(readFile(project() / "index.html"), "<!doctype html><p>home</p>\n");
}

// The whole-build warning asked from the project inspector's Build Project
// button by the keyboard, on a desktop whose window manager hands the
// keyboard back to the window when the warning closes: whichever way it is
// answered (a build hides the button while it runs), the keys typed next
// stay with the work and never reach the projects' search, which would
// filter the sidebar to nothing.
TEST_F(WholeBuildWindowTest, TheNextKeyAfterTheWarningClosesStaysOutOfTheProjectsSearch) {
    const json config = {{"settingsFileVersion", "3"},
                         {"creatorBuild", "999999"},
                         {"projectSettings", {{"buildFolderActive", false}, {"buildFolderName", "build"}}}};
    put("config.pelorin3", config.dump(2));
    put("index.html", "<!doctype html><p>home</p>\n");
    put("css/site.scss", "a { color: red; }\n");
    testing::VirtualDisplay display("1280x800x24");
    ASSERT_TRUE(display.valid()) << "Xvfb did not start (scripts/setup installs it)";
    testing::WindowManager manager(display.display());
    for (const char* answer : {"Cancel", "I Have Backups; Build Anyway", "Open Project Settings"}) {
        SCOPED_TRACE(answer);
        fs::remove_all(output());
        fs::remove_all(home());
        const json script{{"projects", {"site"}},
                          {"steps",
                           {{{"wait", "idle"}},
                            {{"wait", {{"control", "singleButtonFooterButton"}, {"text", "Build Project"}}}},
                            {{"answer", answer}},
                            {{"keys", {{"control", "singleButtonFooterButton"}, {"key", "Space"}}}},
                            {{"wait", "idle"}},
                            {{"wait", {{"hidden", "spinnerContainerView"}}}},
                            {{"wait", "idle"}},
                            {{"wait", {{"ms", 300}}}},
                            {{"keys", {{"text", "xyz"}}}},
                            {{"wait", "idle"}},
                            {{"tree", "typed.json"}}}}};
        std::ofstream(folder_.path() / "script.json") << script.dump(2);
        ProcessOptions o;
        o.executable = testing::harnessProgram().string();
        o.arguments = {"--fixture",
                       fixture().string(),
                       "--home",
                       home().string(),
                       (folder_.path() / "script.json").string(),
                       output().string()};
        std::map<std::string, std::string> environment = Process::currentEnvironment();
        environment.erase("WAYLAND_DISPLAY");
        environment["DISPLAY"] = display.display();
        environment["QT_QPA_PLATFORM"] = "xcb";
        environment["PELORIN_PREVIEW_PORT"] = "0";
        environment["PELORIN_ANNOUNCEMENT_FEED"] = "off";
        o.environment = environment;
        o.timeout = std::chrono::minutes(8);
        const ProcessResult r = Process::runSync(o);
        ASSERT_EQ(r.terminationStatus, 0) << r.standardError;
        const json alerts = testing::readJson(output() / "alerts.json");
        ASSERT_TRUE(alerts.is_array() && alerts.size() == 1) << alerts.dump();
        EXPECT_EQ(alerts[0].value("messageText", ""), "WARNING: This May Overwrite Files");
        const json tree = testing::readJson(output() / "typed.json");
        const json field = testing::widgetNamed(tree, "projectsSearchField");
        EXPECT_EQ(field.value("text", "(none)"), "");
        EXPECT_FALSE(field.value("focus", false));
    }
}

// A folder the project skips is copied whole into the build folder; with
// none in use its output is itself, and a build leaves it alone instead of
// logging that it copied nothing.
TEST_F(WholeBuildWindowTest, ASkippedFolderIsLeftOutOfABuildWithoutABuildFolder) {
    put("index.html", "<!doctype html><p>home</p>\n");
    put("css/site.scss", "a { color: red; }\n");
    put("node_modules/pkg/index.js", "module.exports = 1;\n");
    const ProcessResult r = run({
        {{"wait", "idle"}},
        {{"build", "site"}},
        {{"wait", "idle"}},
        {{"wait", {{"hidden", "spinnerContainerView"}}}},
        {{"wait", "idle"}},
        {{"click", "commandModeButtonLogs"}},
        {{"wait", "idle"}},
        {{"tree", "built.json"}},
    });
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;
    const std::string log =
        testing::widgetNamed(testing::readJson(output() / "built.json"), "logOutlineView").dump();
    EXPECT_NE(log, "null");
    EXPECT_NE(log.find("site.scss"), std::string::npos) << log;
    EXPECT_EQ(log.find("node_modules"), std::string::npos) << log;
    EXPECT_EQ(log.find("input and output paths are the same"), std::string::npos) << log;
}

}  // namespace
}  // namespace pelorin
