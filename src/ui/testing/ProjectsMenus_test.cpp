// The projects sidebar's row menu driven through pelorin-ui-harness: what
// a right click on a project, on a group and below the rows offers; the
// add-project button of the sidebar and of the projects popover.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BuildPaths.h"
#include "ui/testing/HarnessTesting.h"
#include "platform/Process.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// This is set while namespace-scope objects are initialised, outside any fixture, so
// harnessProgram() cannot count on anything SetUp does.
const fs::path kHarness = testing::harnessProgram();


// Googletest builds a new fixture object for each test, so each gets its own folder with sites/
// for the projects, out/ for what the harness writes, and script.json beside them. The name with
// accents and a space takes such text through paths, JSON and menu titles.
class ProjectsMenusTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These names appear again in the project list of run() and in the expected menu titles,
        // so they have to change together.
        for (const char* name : {"blog", "Résumé Site"}) {
            fs::create_directories(fixture() / name);
            // The stream is a temporary that closes at the end of the statement, so the page is on
            // disk before the harness starts.
            std::ofstream(fixture() / name / "index.html") << "<html><body>" << name << "</body></html>\n";
        }
    }
    fs::path fixture() const { return folder_.path() / "sites"; }
    fs::path output() const { return folder_.path() / "out"; }
    // The file exists once a run() has finished whose script had a "tree" step with this name.
    json tree(const std::string& name) const { return testing::readJson(output() / name); }
    // The row menu's items as "Title" or "Title (off)" for a disabled one.
    std::vector<std::string> menuItems(const std::string& file) const {
        std::vector<std::string> out;
        // A menu object without "items" gives an empty list, which then fails the comparison in
        // the test.
        for (const json& item : testing::widgetNamed(tree(file), "projectsContextualMenu").value("items", json::array())) {
            // Entries that are plain strings carry no enabled state and are left out here. The
            // add-project test keeps them in its own loop and so expects a "-".
            if (item.is_string()) continue;
            // An item without an "enabled" field counts as disabled: {"text": "New Group"} alone
            // becomes "New Group (off)".
            out.push_back(item.value("text", std::string()) + (item.value("enabled", false) ? "" : " (off)"));
        }
        return out;
    }

    // Writes the steps to script.json, replacing an earlier script, and blocks until the harness
    // ends. Callers check the termination status before they read anything from output().
    ProcessResult run(const json& steps) {
        const json script{{"projects", json::array({"blog", "Résumé Site"})}, {"steps", steps}};
        std::ofstream(folder_.path() / "script.json") << script.dump(2);
        ProcessOptions o;
        o.executable = kHarness.string();
        o.arguments = {"--fixture", fixture().string(), (folder_.path() / "script.json").string(),
                       output().string()};
        std::map<std::string, std::string> environment = testing::offscreenEnvironment();
        o.environment = environment;
        // As the desktop starts it.
        o.workingDirectory = "/";
        // One limit covers the whole script, whose waits add up one after another.
        o.timeout = std::chrono::minutes(8);
        return Process::runSync(o);
    }

    testing::TempFolder folder_{"projects-menus"};
};

// The menu runs its own loop: it is read and closed from a timer started
// before the right click.
json rightClickAndRead(const json& where, const std::string& file) {
    // The "later" step has to come first, because the right click does not give control back while
    // the menu is open. After 300 ms the nested steps wait for the menu, write its tree to the
    // file and send Escape. The last wait makes sure this menu is gone, so that a following right
    // click cannot find the old one still visible.
    return json::array(
        {{{"later",
           {{"ms", 300},
            {"steps",
             {{{"wait", {{"visible", "projectsContextualMenu"}}}},
              {{"tree", file}},
              {{"keys", {{"control", "projectsContextualMenu"}, {"key", "Escape"}}}}}}}}},
         {{"rightClick", where}},
         {{"wait", {{"hidden", "projectsContextualMenu"}}}}});
}

// One harness run reads three menus, in the order row, below, group. "blog" is made current first
// and never selected again, so "blog" in below.json also shows that the earlier right click on the
// other project's row left the current project alone.
TEST_F(ProjectsMenusTest, ARightClickActsOnItsRowAndBelowTheRowsOnTheCurrentProject) {
    // The doubled braces matter: {{"wait", "idle"}} is a list holding one key and value pair,
    // which the JSON library turns into the object {"wait": "idle"}.
    json steps = json::array({{{"wait", "idle"}}, {{"select", {{"project", "blog"}}}}});
    // The second target is built with parentheses to get a plain JSON string;
    // json{"projectsOutlineView"} would be an array with one element. A string aims at the list
    // itself, an object with "row" at one row of it.
    for (const auto& [where, file] :
         {std::pair{json{{"control", "projectsOutlineView"}, {"row", "Résumé Site"}}, "row.json"},
          std::pair{json("projectsOutlineView"), "below.json"},
          std::pair{json{{"control", "projectsOutlineView"}, {"row", "Projects"}}, "group.json"}})
        for (const json& step : rightClickAndRead(where, file)) steps.push_back(step);
    const ProcessResult r = run(steps);
    // A fatal check, since after a failed run the tree files read below may not exist.
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;

    // The project actions name the current project, but the first two items are off because no row
    // was clicked. The whole vector is compared, so order and additional items count too.
    const std::vector<std::string> below{"Show in File Manager (off)", "Open With (off)", "Refresh \"blog\"",
                                         "Build \"blog\"", "Rename \"blog\"", "Remove \"blog\"",
                                         "Refresh All Projects", "Order Alphabetically", "New Group",
                                         "Rename Group (off)", "Delete Group (off)"};
    EXPECT_EQ(menuItems("below.json"), below);
    const std::vector<std::string> row{"Show in File Manager", "Open With", "Refresh \"Résumé Site\"",
                                       "Build \"Résumé Site\"", "Rename \"Résumé Site\"", "Remove \"Résumé Site\"",
                                       "Refresh All Projects", "Order Alphabetically", "New Group",
                                       "Rename Group (off)", "Delete Group (off)"};
    EXPECT_EQ(menuItems("row.json"), row);
    // On a group row the project actions lose their project name and are off, while the group
    // actions take the group's name and stay off for "Projects".
    const std::vector<std::string> group{"Show in File Manager (off)", "Open With (off)",
                                         "Refresh Selected Project (off)", "Build Selected Project (off)",
                                         "Rename Selected Project (off)", "Remove Selected Project (off)",
                                         "Refresh All Projects", "Order Alphabetically", "New Group",
                                         "Rename \"Projects\" (off)", "Delete \"Projects\" (off)"};
    EXPECT_EQ(menuItems("group.json"), group);
}

// The add-project button beside the search field: in the sidebar it opens
// the folder panel at once; in the popover a new project from a kit closes
// the popover first, then shows the kit's folder panel.
TEST_F(ProjectsMenusTest, TheAddProjectButtonsOpenTheirPanels) {
    // Each click on an add-project button is preceded by a "later" step, which picks an item while
    // the menu holds up the main script. Each panel is closed with Escape and waited for, so the
    // next part starts without it. The item texts must match to the last character, the ellipsis
    // included.
    const json steps = json::array({
        {{"wait", "idle"}},
        {{"later",
          {{"ms", 100},
           {"steps",
            {{{"wait", {{"visible", "addNewProjectMenu"}}}},
             {{"tree", "menu.json"}},
             {{"choose", {{"menu", "addNewProjectMenu"}, {"item", "Add Project\u2026"}}}}}}}}},
        {{"click", "addNewProjectPopUpButton"}},
        {{"wait", {{"visible", "addProjectPanel"}}}},
        {{"keys", {{"control", "addProjectPanel"}, {"key", "Escape"}}}},
        {{"wait", {{"hidden", "addProjectPanel"}}}},
        // The popover, from the current project's icon.
        {{"click", "projectIconButton"}},
        {{"wait", {{"visible", "projectsPopover"}}}},
        {{"grab", {{"control", "projectsPopover"}, {"file", "popover.png"}}}},
        {{"later",
          {{"ms", 100},
           {"steps",
            {{{"choose", {{"menu", "addNewProjectMenu"}, {"item", "New Tailwind CSS Project\u2026"}}}}}}}}},
        {{"click", "projectsPopoverAddNewProjectPopUpButton"}},
        {{"wait", {{"visible", "templateFolderPanel"}}}},
        {{"tree", "panel.json"}},
        {{"keys", {{"control", "templateFolderPanel"}, {"key", "Escape"}}}},
        {{"wait", {{"hidden", "templateFolderPanel"}}}},
    });
    const ProcessResult r = run(steps);
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;

    std::vector<std::string> items;
    for (const json& item : testing::widgetNamed(tree("menu.json"), "addNewProjectMenu").value("items", json::array()))
        items.push_back(item.is_string() ? item.get<std::string>()
                                         : item.value("text", std::string()) + (item.value("enabled", false) ? "" : " (off)"));
    EXPECT_EQ(items, (std::vector<std::string>{"Add Project\u2026", "Add Framework\u2026", "-",
                                               "New Foundation Project\u2026", "New Tailwind CSS Project\u2026",
                                               "New Bootstrap Project\u2026"}));
    const json panel = tree("panel.json");
    // Each default is the opposite of what is expected, so a widget without a "visible" field
    // fails the check instead of passing it.
    EXPECT_FALSE(testing::widgetNamed(panel, "projectsPopover").value("visible", true));
    EXPECT_TRUE(testing::widgetNamed(panel, "templateFolderPanel").value("visible", false));
    EXPECT_TRUE(fs::exists(output() / "popover.png"));
}

// The folder panel of a new project from a template starts in the home
// folder, as the panel for adding a project does, not where the program was
// started.
TEST_F(ProjectsMenusTest, TheTemplateFolderPanelStartsInTheHomeFolder) {
    // Escape at the end closes the panel after its tree is written, so the script can run to its
    // end.
    const ProcessResult r = run({
        {{"wait", "idle"}},
        {{"later",
          {{"ms", 100},
           {"steps",
            {{{"choose", {{"menu", "addNewProjectMenu"}, {"item", "New Bootstrap Project\u2026"}}}}}}}}},
        {{"click", "addNewProjectPopUpButton"}},
        {{"wait", {{"visible", "templateFolderPanel"}}}},
        {{"tree", "panel.json"}},
        {{"keys", {{"control", "templateFolderPanel"}, {"key", "Escape"}}}},
        {{"wait", {{"hidden", "templateFolderPanel"}}}},
    });
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;
    const json panel = testing::widgetNamed(tree("panel.json"), "templateFolderPanel");
    // The search starts at the panel's own subtree, so a widget of that name elsewhere in the
    // window cannot be taken. The name is the one Qt's file dialog gives its folder box.
    const std::string folder = testing::widgetNamed(panel, "lookInCombo").value("text", "");
    // "/home" has five characters, so the length check turns down that folder itself:
    // "/tmp/x/home" passes, "/home" does not, and neither does "/", where run() starts the
    // program.
    EXPECT_TRUE(folder.size() > 5 && folder.ends_with("/home")) << folder;
}

}  // namespace
}  // namespace pelorin
