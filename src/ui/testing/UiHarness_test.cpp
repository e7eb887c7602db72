// Tests of pelorin-ui-harness, run as tests run it: the program on a small
// fixture folder with a script, its exit code, standard error and output
// files read back.
#include "ui/testing/UiHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "BuildPaths.h"
#include "ui/testing/HarnessTesting.h"
#include "platform/Process.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kHarness = testing::harnessProgram();

// The first widget of that object name in a tree written by the harness.

// The project rows of the projects sidebar in a tree written by the harness,
// in order: the sidebar's top rows are its groups (projects, frameworks),
// and below them rows with rows of their own are groups too.
std::vector<std::string> projectRowsIn(const json& tree) {
    json list = testing::widgetNamed(tree, "projectsOutlineView");
    const bool grouped = !list.is_null();
    if (!grouped) list = testing::widgetNamed(tree, "projectsList");
    std::vector<std::string> rows;
    auto collect = [&rows](const json& level, const auto& self) -> void {
        for (const json& row : level) {
            if (row.contains("children"))
                self(row["children"], self);
            else
                rows.push_back(row.value("text", std::string()));
        }
    };
    if (!list.is_object()) return rows;
    for (const json& top : list.value("rows", json::array())) {
        if (grouped)
            collect(top.value("children", json::array()), collect);
        else
            rows.push_back(top.value("text", std::string()));
    }
    return rows;
}

// A folder "nest" holding the folder "inner", which the script adds as a
// project first; adding "nest" itself then asks whether to replace it.
class UiHarnessTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture_ = folder_.path() / "nest";
        fs::create_directories(fixture_ / "inner");
        std::ofstream(fixture_ / "inner/index.html") << "<html><body>inner</body></html>\n";
        std::ofstream(fixture_ / "top.html") << "<html><body>top</body></html>\n";
    }

    ProcessResult run(const json& steps, const json& projects = json::array({"inner"})) {
        const json script{{"projects", projects}, {"steps", steps}};
        std::ofstream(folder_.path() / "script.json") << script.dump(2);
        ProcessOptions o;
        o.executable = kHarness.string();
        o.arguments = {"--fixture", fixture_.string(), (folder_.path() / "script.json").string(), output().string()};
        std::map<std::string, std::string> environment = testing::offscreenEnvironment();
        o.environment = environment;
        o.timeout = std::chrono::minutes(5);
        return Process::runSync(o);
    }

    fs::path output() const { return folder_.path() / "out"; }
    json outputJson(const std::string& name) const { return testing::readJson(output() / name); }

    static std::vector<std::string> projectRows(const json& node) { return projectRowsIn(node); }

    // The selected rows of the projects sidebar (a tree of groups and
    // projects) or of the plain projects list, by their text; a group's
    // text is preceded by "group ".
    static std::vector<std::string> selectedProjectRows(const json& node) {
        std::vector<std::string> selected;
        auto collect = [&selected](const json& rows, const auto& self) -> void {
            for (const json& row : rows) {
                // A row with rows below it is a group.
                if (row.value("selected", false))
                    selected.push_back((row.contains("children") ? "group " : "") + row.value("text", std::string()));
                self(row.value("children", json::array()), self);
            }
        };
        auto find = [&](const json& n, const std::string& name, const auto& self) -> bool {
            if (n.is_array()) {
                for (const json& w : n)
                    if (self(w, name, self)) return true;
                return false;
            }
            if (n.value("objectName", "") == name) {
                collect(n.value("rows", json::array()), collect);
                return true;
            }
            for (const json& child : n.value("children", json::array()))
                if (self(child, name, self)) return true;
            return false;
        };
        if (!find(node, "projectsOutlineView", find)) find(node, "projectsList", find);
        return selected;
    }

    static bool hasVisible(const json& node, const std::string& name) {
        if (node.is_array()) {
            for (const json& w : node)
                if (hasVisible(w, name)) return true;
            return false;
        }
        if (node.value("objectName", "") == name && node.value("visible", false)) return true;
        for (const json& child : node.value("children", json::array()))
            if (hasVisible(child, name)) return true;
        return false;
    }

    testing::TempFolder folder_{"ui-harness"};
    fs::path fixture_;
};

TEST_F(UiHarnessTest, AnAlertWithoutAnAnswerEndsTheRunWithCode3AndItsText) {
    const ProcessResult r = run({{{"addProject", "."}}, {{"wait", "idle"}}});
    EXPECT_EQ(r.terminationStatus, UiHarness::unansweredAlert) << r.standardError;
    EXPECT_NE(r.standardError.find("Add \"nest\" as a Project?"), std::string::npos) << r.standardError;
    EXPECT_NE(r.standardError.find("\"inner\""), std::string::npos) << r.standardError;
    // What the window showed up to then is written.
    EXPECT_EQ(projectRows(outputJson("tree.json")), std::vector<std::string>{"inner"});
}

// A menu a step opened holds that step in its loop: a failure while it is
// up, or no later step left to close it, ends the run with the step's
// failure instead of leaving the harness waiting.
TEST_F(UiHarnessTest, AFailureOrANeglectWhileAMenuIsOpenEndsTheRunWithItsStatus) {
    const json rightClick = {{"rightClick", "filesOutlineView"}};
    struct Case {
        const char* what;
        json steps;
        const char* said;
    };
    const Case cases[] = {
        {"a later step fails",
         {{{"wait", "idle"}},
          {{"later",
            {{"ms", 300},
             {"steps", {{{"choose", {{"menu", "filesListContextMenu"}, {"item", "No Such Item"}}}}}}}}},
          rightClick,
          {{"tree", "after.json"}}},
         "no item \"No Such Item\" in \"filesListContextMenu\""},
        {"nothing closes the menu",
         {{{"wait", "idle"}}, rightClick, {{"tree", "after.json"}}},
         "the menu \"filesListContextMenu\" that the rightClick step opened was left open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(output());
        const ProcessResult r = run(c.steps);
        EXPECT_EQ(r.terminationStatus, UiHarness::stepFailed) << r.standardError;
        EXPECT_NE(r.standardError.find(c.said), std::string::npos) << r.standardError;
        // The steps after it did not run; what the window showed is written.
        EXPECT_FALSE(fs::exists(output() / "after.json"));
        EXPECT_TRUE(fs::exists(output() / "tree.json"));
    }
}

// An install sheet opened from the packages' menu is still up when the
// script ends: the run ends all the same, with the script's status, and
// what it wrote shows the sheet.
TEST_F(UiHarnessTest, AScriptEndingWithAnInstallSheetUpEndsWithItsStatus) {
    std::ofstream(fixture_ / "inner/package.json")
        << R"({"name": "inner", "version": "1.0.0", "dependencies": {"left-pad": "1.3.0"}})"
        << "\n";
    fs::create_directories(fixture_ / "inner/node_modules/left-pad");
    std::ofstream(fixture_ / "inner/node_modules/left-pad/package.json")
        << R"({"name": "left-pad", "version": "1.3.0", "description": "pads"})"
        << "\n";
    const ProcessResult r = run({
        {{"wait", "idle"}},
        {{"click", "commandModeButtonPackages"}},
        {{"wait", {{"control", "packagesOutlineView"}, {"row", "left-pad"}}}},
        {{"later",
          {{"ms", 300},
           {"steps",
            {{{"choose", {{"menu", "packagesContextMenu"}, {"item", "Install a Custom Package…"}}}}}}}}},
        {{"rightClick", {{"control", "packagesOutlineView"}, {"row", "left-pad"}}}},
        {{"wait", {{"visible", "customInstallSheet"}}}},
    });
    EXPECT_EQ(r.terminationStatus, 0) << r.standardError;
    EXPECT_TRUE(hasVisible(outputJson("tree.json"), "customInstallSheet"));
}

TEST_F(UiHarnessTest, ASelectStepChoosesAProjectInTheSidebarByItsTitle) {
    // "Projects" is also the title of the sidebar's first group, which is
    // never chosen in its place.
    fs::create_directories(fixture_ / "Projects");
    const ProcessResult r = run({{{"wait", "idle"}},
                                 {{"select", {{"project", "Projects"}}}},
                                 {{"tree", "first.json"}},
                                 {{"select", {{"project", "inner"}}}},
                                 {{"tree", "second.json"}}},
                                // The last one added is current at first.
                                json::array({"Projects", "inner"}));
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;
    EXPECT_EQ(selectedProjectRows(outputJson("first.json")), std::vector<std::string>{"Projects"});
    EXPECT_EQ(selectedProjectRows(outputJson("second.json")), std::vector<std::string>{"inner"});
}

// The files list in the real window: rows chosen by path stay chosen through
// a change of scope, except those the scope hides.
TEST_F(UiHarnessTest, TheFilesListKeepsTheSelectionTheScopeStillShows) {
    fs::create_directories(fixture_ / "inner/css");
    fs::create_directories(fixture_ / "inner/js");
    std::ofstream(fixture_ / "inner/css/a.scss") << "a { b: c }\n";
    std::ofstream(fixture_ / "inner/css/b.scss") << "b { c: d }\n";
    std::ofstream(fixture_ / "inner/js/app.js") << "let x = 1;\n";
    const ProcessResult r = run({{{"wait", "idle"}},
                                 {{"select", {{"project", "inner"}}}},
                                 {{"select", {{"files", {"css/b.scss", "js/app.js"}}}}},
                                 {{"tree", "all.json"}},
                                 {{"click", "scopeButton"}},
                                 {{"click", "stylesheetsRadioButton"}},
                                 {{"wait", {{"control", "scopeButton"}, {"text", "Stylesheets"}}}},
                                 {{"wait", {{"ms", 500}}}},
                                 {{"tree", "stylesheets.json"}}});
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;
    // Selected rows as "folder/name", in the list's order.
    auto selected = [](const json& tree) {
        std::vector<std::string> out;
        auto collect = [&out](const json& rows, const std::string& prefix, const auto& self) -> void {
            for (const json& row : rows) {
                const std::string path = prefix + row.value("text", std::string());
                if (row.value("selected", false)) out.push_back(path);
                self(row.value("children", json::array()), path + "/", self);
            }
        };
        collect(testing::widgetNamed(tree, "filesOutlineView").value("rows", json::array()), "", collect);
        return out;
    };
    EXPECT_EQ(selected(outputJson("all.json")), (std::vector<std::string>{"css/b.scss", "js/app.js"}));
    EXPECT_EQ(selected(outputJson("stylesheets.json")), std::vector<std::string>{"css/b.scss"});
}

TEST_F(UiHarnessTest, AnswersGoToTheAlertsInTheirOrderByTitleOrPlace) {
    struct Case {
        const char* what;
        json first;
        json second;
        int exitCode;
        std::vector<std::string> answered;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"cancel, then add by place", "Cancel", 1, 0, {"Cancel", "Add Project"}, {"nest"}},
        {"add by title at once", "Add Project", "Cancel", 0, {"Add Project"}, {"nest"}},
        {"cancel both", 0, {{"button", "Cancel"}}, 0, {"Cancel", "Cancel"}, {"inner"}},
        {"a title the alert does not have", "Maybe", "Cancel", UiHarness::badScript, {}, {"inner"}},
        {"a place past the last button", 2, "Cancel", UiHarness::badScript, {}, {"inner"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(output());
        const ProcessResult r = run({{{"answer", c.first}},
                                     {{"addProject", "."}},
                                     {{"wait", "idle"}},
                                     {{"answer", c.second}},
                                     {{"addProject", "."}},
                                     {{"wait", "idle"}}});
        ASSERT_EQ(r.terminationStatus, c.exitCode) << r.standardError;
        const json alerts = outputJson("alerts.json");
        std::vector<std::string> answered;
        for (const json& alert : alerts) {
            EXPECT_EQ(alert["buttons"], json({"Cancel", "Add Project"}));
            if (alert["answer"].is_string()) answered.push_back(alert["answer"]);
        }
        EXPECT_EQ(answered, c.answered);
        EXPECT_EQ(projectRows(outputJson("tree.json")), c.rows);
        if (c.exitCode == UiHarness::badScript) {
            EXPECT_NE(r.standardError.find("names no button"), std::string::npos) << r.standardError;
        }
    }
}

TEST_F(UiHarnessTest, TimersAndWatcherBatchesGoOnWhileAnAlertWaitsAndTheModelStaysWhole) {
    // While the question about "inner" is up: a timer fires, files change
    // in the project, and the project it is about is removed; then the
    // answer adds "nest" in its place.
    const json during = {
        {{"later", {{"ms", 10}, {"steps", {{{"tree", "from-timer.json"}}}}}}},
        {{"write", {{"file", "inner/style.css"}, {"text", "a { color: red; }\n"}}}},
        {{"write", {{"file", "inner/more/page.html"}, {"text", "<p>more</p>\n"}}}},
        {{"removeProject", "inner"}},
        {{"wait", {{"ms", 1500}}}},
        {{"tree", "during.json"}},
    };
    const ProcessResult r = run({{{"answer", {{"button", "Add Project"}, {"during", during}}}},
                                 {{"addProject", "."}},
                                 {{"wait", "idle"}},
                                 {{"write", {{"file", "after.css"}, {"text", "b { color: blue; }\n"}}}},
                                 {{"wait", {{"ms", 500}}}},
                                 {{"wait", "idle"}}});
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;
    // The timer ran inside the alert's loop, with the alert showing.
    const json fromTimer = outputJson("from-timer.json");
    ASSERT_FALSE(fromTimer.is_discarded()) << "the timer did not fire while the alert was up";
    EXPECT_TRUE(hasVisible(fromTimer, "alert"));
    EXPECT_TRUE(hasVisible(outputJson("during.json"), "alert"));
    // Afterwards: one project, the folder the user added; nothing of
    // "inner" is left, and the window says so.
    EXPECT_EQ(projectRows(outputJson("tree.json")), std::vector<std::string>{"nest"});
    EXPECT_FALSE(hasVisible(outputJson("tree.json"), "alert"));
}

// A fixture of two project folders, "one" and "two", with pages, a shared
// stylesheet partial and many stylesheets importing it.
class UiHarnessWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"one", "two"}) {
            const fs::path project = fixture() / name;
            fs::create_directories(project / "styles");
            std::ofstream(project / "index.html") << "<html><body>" << name << "</body></html>\n";
            std::ofstream(project / "styles/_base.scss") << "$accent: #2f7cf6;\n";
            for (int i = 0; i < 150; ++i)
                std::ofstream(project / ("styles/page" + std::to_string(i) + ".scss"))
                    << "@import 'base';\n.page" << i << " { color: $accent; margin: " << i << "px; }\n";
        }
    }
    fs::path fixture() const { return folder_.path() / "sites"; }
    fs::path output() const { return folder_.path() / "out"; }
    json tree(const std::string& name) const { return testing::readJson(output() / name); }

    ProcessResult run(const json& script, const std::optional<fs::path>& home = std::nullopt) {
        std::ofstream(folder_.path() / "script.json") << script.dump(2);
        ProcessOptions o;
        o.executable = kHarness.string();
        o.arguments = {"--fixture", fixture().string()};
        if (home) o.arguments.insert(o.arguments.end(), {"--home", home->string()});
        o.arguments.insert(o.arguments.end(), {(folder_.path() / "script.json").string(), output().string()});
        std::map<std::string, std::string> environment = testing::offscreenEnvironment();
        o.environment = environment;
        o.timeout = std::chrono::minutes(8);
        return Process::runSync(o);
    }

    testing::TempFolder folder_{"ui-harness-window"};
};

TEST_F(UiHarnessWindowTest, DroppingTwoFoldersOnAnEmptyWindowAddsBothAndRemovingTheCurrentOneLeavesNoneChosen) {
    const ProcessResult r = run({{"projects", json::array()},
                                 {"steps",
                                  {{{"tree", "empty.json"}},
                                   {{"drop", {{"paths", {"one", "two/index.html"}}}}},
                                   {{"wait", "idle"}},
                                   {{"tree", "added.json"}},
                                   {{"select", {{"project", "one"}}}},
                                   {{"removeProject", "one"}},
                                   {{"wait", "idle"}}}}});
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;
    const json empty = tree("empty.json");
    EXPECT_EQ(testing::widgetNamed(empty, "headingLabel").value("text", ""), "No Projects, Captain");
    EXPECT_EQ(testing::widgetNamed(empty, "button").value("text", ""), "Add a Project");
    std::vector<std::string> rows = projectRowsIn(tree("added.json"));
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"one", "two"}));
    EXPECT_FALSE(testing::widgetNamed(tree("added.json"), "emptyPane").value("visible", true));
    // The current project removed, none is current: the empty pane offers
    // to choose one of those left.
    const json none = tree("tree.json");
    EXPECT_EQ(projectRowsIn(none), std::vector<std::string>{"two"});
    EXPECT_TRUE(testing::widgetNamed(none, "emptyPane").value("visible", false));
    EXPECT_EQ(testing::widgetNamed(none, "headingLabel").value("text", ""), "No Active Project");
    EXPECT_EQ(testing::widgetNamed(none, "button").value("text", ""), "Select a Project");
    EXPECT_EQ(testing::widgetNamed(none, "projectTitleButton").value("text", ""), "Pelorin");
}

// The rows of an item view that are selected, at any depth.
std::vector<std::string> selectedRowsIn(const json& tree, const std::string& view) {
    std::vector<std::string> out;
    auto collect = [&out](const json& rows, const auto& self) -> void {
        for (const json& row : rows) {
            if (row.value("selected", false)) out.push_back(row.value("text", std::string()));
            self(row.value("children", json::array()), self);
        }
    };
    collect(testing::widgetNamed(tree, view).value("rows", json::array()), collect);
    return out;
}

// A project's settings need a project: without one Ctrl+3 shows the empty
// pane, an added project's settings come up at once, and the last one
// removed takes them away; the defaults of new projects need none.
TEST_F(UiHarnessWindowTest, ProjectSettingsFollowTheProjectsThereAre) {
    const json ctrl = {"ctrl"};
    const ProcessResult r =
        run({{"projects", json::array()},
             {"steps",
              {{{"wait", "idle"}},
               {{"keys", {{"control", "projectsOutlineView"}, {"key", "3"}, {"modifiers", ctrl}}}},
               {{"wait", "idle"}},
               {{"tree", "none.json"}},
               {{"addProject", "one"}},
               {{"wait", "idle"}},
               {{"tree", "added.json"}},
               {{"removeProject", "one"}},
               {{"wait", "idle"}},
               {{"tree", "removed.json"}},
               {{"keys", {{"control", "projectsOutlineView"}, {"key", "1"}, {"modifiers", ctrl}}}},
               {{"keys", {{"control", "projectsOutlineView"}, {"key", "3"}, {"modifiers", ctrl}}}},
               {{"wait", "idle"}},
               {{"tree", "again.json"}},
               {{"menu", "editDefaultsForNewProjectsMenuAction"}},
               {{"wait", "idle"}}}}});
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;
    struct Case {
        const char* tree;
        bool settingsShown;
    };
    for (const Case& c : {Case{"none.json", false}, Case{"added.json", true}, Case{"removed.json", false},
                          Case{"again.json", false}, Case{"tree.json", true}}) {
        SCOPED_TRACE(c.tree);
        const json shown = tree(c.tree);
        EXPECT_EQ(testing::widgetNamed(shown, "settingsList").value("visible", false), c.settingsShown);
        EXPECT_EQ(testing::widgetNamed(shown, "emptyPane").value("visible", false), !c.settingsShown);
        if (c.settingsShown) {
            EXPECT_EQ(selectedRowsIn(shown, "settingsOutlineView"), std::vector<std::string>{"General"});
        }
    }
    EXPECT_EQ(testing::widgetNamed(tree("none.json"), "headingLabel").value("text", ""),
              "No Projects, Captain");
    EXPECT_EQ(r.standardOutput.find("no selected project"), std::string::npos) << r.standardOutput;
}

// Without a project the packages are nothing to complain of: Ctrl+4 shows
// the empty pane, and the window taken down with the settings in front
// raises no alert either.
TEST_F(UiHarnessWindowTest, WithoutAProjectThePackagesRaiseNoAlert) {
    const ProcessResult r =
        run({{"projects", {"one"}},
             {"steps",
              {{{"wait", "idle"}},
               {{"click", "commandModeButtonPackages"}},
               {{"wait", "idle"}},
               {{"removeProject", "one"}},
               {{"wait", "idle"}},
               {{"keys", {{"control", "projectsOutlineView"}, {"key", "4"}, {"modifiers", {"ctrl"}}}}},
               {{"wait", "idle"}},
               {{"tree", "packages.json"}},
               {{"keys", {{"control", "projectsOutlineView"}, {"key", "3"}, {"modifiers", {"ctrl"}}}}},
               {{"wait", "idle"}}}}});
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;
    EXPECT_EQ(testing::readJson(output() / "alerts.json"), json::array());
    const json packages = tree("packages.json");
    EXPECT_TRUE(testing::widgetNamed(packages, "emptyPane").value("visible", false));
    EXPECT_FALSE(testing::widgetNamed(packages, "packagesList").value("visible", true));
}

// The keyboard stays with the user's work: after the inspector's Compile
// button the next keys go to the command pane, not into the projects'
// search. Escape empties a search, and a project added meanwhile ends it,
// field and all.
TEST_F(UiHarnessWindowTest, TheKeyboardStaysWithTheWorkAndTheProjectsSearchSaysWhatItFinds) {
    auto search = [](const char* text) {
        return json{{"keys", {{"control", "projectsSearchField"}, {"text", text}}}};
    };
    const ProcessResult r = run({{"projects", {"one"}},
                                 {"steps",
                                  {{{"wait", "idle"}},
                                   {{"select", {{"files", {"styles/page0.scss"}}}}},
                                   {{"wait", {{"visible", "singleButtonFooterButton"}}}},
                                   {{"click", "singleButtonFooterButton"}},
                                   {{"wait", "idle"}},
                                   {{"keys", {{"text", "xyz"}}}},
                                   {{"tree", "compiled.json"}},
                                   search("xyz"),
                                   {{"wait", "idle"}},
                                   {{"tree", "none-found.json"}},
                                   {{"keys", {{"control", "projectsSearchField"}, {"key", "Escape"}}}},
                                   {{"wait", "idle"}},
                                   {{"tree", "escaped.json"}},
                                   search("xyz"),
                                   {{"addProject", "two"}},
                                   {{"wait", "idle"}},
                                   {{"tree", "added.json"}}}}});
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;
    auto field = [this](const char* file) { return testing::widgetNamed(tree(file), "projectsSearchField"); };
    EXPECT_FALSE(field("compiled.json").value("focus", false));
    EXPECT_EQ(field("compiled.json").value("text", "(none)"), "");
    EXPECT_EQ(projectRowsIn(tree("compiled.json")), std::vector<std::string>{"one"});
    EXPECT_TRUE(projectRowsIn(tree("none-found.json")).empty());

    EXPECT_EQ(field("escaped.json").value("text", "(none)"), "");
    EXPECT_EQ(projectRowsIn(tree("escaped.json")), std::vector<std::string>{"one"});

    EXPECT_EQ(field("added.json").value("text", "(none)"), "");
    std::vector<std::string> rows = projectRowsIn(tree("added.json"));
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"one", "two"}));
}

TEST_F(UiHarnessWindowTest, TheProjectChosenLastIsTheCurrentOneAgainOnTheNextStart) {
    const fs::path home = folder_.path() / "home";
    ASSERT_EQ(run({{"projects", {"one", "two"}}, {"steps", {{{"select", {{"project", "two"}}}}, {{"wait", "idle"}}}}},
                  home)
                  .terminationStatus,
              0);
    EXPECT_EQ(testing::widgetNamed(tree("tree.json"), "projectTitleButton").value("text", ""), "two");
    fs::remove_all(output());
    // The remembered project is put back shortly after the start.
    const ProcessResult again =
        run({{"projects", json::array()},
             {"steps", {{{"wait", "idle"}}, {{"wait", {{"control", "projectTitleButton"}, {"text", "two"}}}}}}},
            home);
    ASSERT_EQ(again.terminationStatus, 0) << again.standardError;
    EXPECT_EQ(testing::widgetNamed(tree("tree.json"), "projectTitleButton").value("text", ""), "two");
    EXPECT_EQ(projectRowsIn(tree("tree.json")), (std::vector<std::string>{"one", "two"}));
}

// The sidebar's rows as "title: detail", groups left out.
std::vector<std::string> projectDetailsIn(const json& tree) {
    std::vector<std::string> rows;
    for (const json& group : testing::widgetNamed(tree, "projectsOutlineView").value("rows", json::array()))
        for (const json& row : group.value("children", json::array()))
            rows.push_back(row.value("text", std::string()) + ": " + row.value("detail", std::string()));
    return rows;
}

TEST_F(UiHarnessWindowTest, ADisabledProjectAndOneMissingOnDiskSaySoInTheSidebarAfterARestart) {
    const fs::path home = folder_.path() / "home";
    const ProcessResult first = run({{"projects", {"one", "two"}},
                                     {"steps", {{{"wait", "idle"}}, {{"clickEnableBox", "two"}}, {{"wait", "idle"}}}}},
                                    home);
    ASSERT_EQ(first.terminationStatus, 0) << first.standardError;
    const std::vector<std::string> before = projectDetailsIn(tree("tree.json"));
    ASSERT_EQ(before.size(), 2U);
    EXPECT_EQ(before[1], "two: (Disabled)");
    EXPECT_EQ(before[0].find("(Missing on Disk)"), std::string::npos) << before[0];

    // The first project's folder goes while the application is not running.
    fs::remove_all(home / "projects" / fixture().filename() / "one");
    fs::remove_all(output());
    // The missing folder is found once the projects are looked at after
    // the start, not at once.
    const ProcessResult again = run(
        {{"projects", json::array()},
         {"steps",
          {{{"wait", "idle"}},
           {{"wait", {{"control", "projectsOutlineView"}, {"row", "one"}, {"detail", "(Missing on Disk)"}}}}}}},
        home);
    ASSERT_EQ(again.terminationStatus, 0) << again.standardError;
    EXPECT_EQ(projectDetailsIn(tree("tree.json")),
              (std::vector<std::string>{"one: (Missing on Disk)", "two: (Disabled)"}));
}

TEST_F(UiHarnessWindowTest, TheActivityAreaShowsExactlyWhileABuildRunsAndItsCancelStopsTheBuild) {
    const ProcessResult r = run({{"projects", {"one"}},
                                 {"steps",
                                  {// The note of the refresh that follows the launch leaves first.
                                   {{"wait", {{"hidden", "spinnerContainerView"}}}},
                                   {{"tree", "before.json"}},
                                   {{"build", "one"}},
                                   {{"wait", {{"visible", "spinnerCancelButton"}}}},
                                   {{"tree", "building.json"}},
                                   {{"click", "spinnerCancelButton"}},
                                   {{"wait", {{"hidden", "spinnerContainerView"}}}},
                                   {{"wait", "idle"}},
                                   // The outputs written before the cancel may
                                   // still be noticed and bring the area back
                                   // for a moment: the tree is taken once it is
                                   // gone again.
                                   {{"wait", {{"hidden", "spinnerContainerView"}}}},
                                   {{"tree", "after.json"}}}}});
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;
    EXPECT_FALSE(testing::widgetNamed(tree("before.json"), "spinnerContainerView").value("visible", true));
    EXPECT_FALSE(testing::widgetNamed(tree("before.json"), "commandModeButtonLogs").value("checked", true));
    const json building = tree("building.json");
    EXPECT_TRUE(testing::widgetNamed(building, "spinnerContainerView").value("visible", false));
    EXPECT_NE(testing::widgetNamed(building, "spinnerLabel").value("text", ""), "");
    // The build ended aborted: an aborted build brings the log forward (a
    // completed one does not, with the preferences as they come).
    const json after = tree("after.json");
    EXPECT_FALSE(testing::widgetNamed(after, "spinnerContainerView").value("visible", true));
    EXPECT_TRUE(testing::widgetNamed(after, "commandModeButtonLogs").value("checked", false));
}

}  // namespace
}  // namespace pelorin
