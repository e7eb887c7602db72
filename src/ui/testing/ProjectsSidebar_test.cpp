// The projects sidebar driven through pelorin-ui-harness: searching,
// the enable boxes, renaming, reordering across a restart, and pictures
// dropped on the project icon.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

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


// The sidebar as text: "Group: a, b | Group: c"; a project whose box is
// off is written "a (off)".
std::string sidebar(const json& tree) {
    // Builds one line from two levels of rows. A group with "one" and an unchecked "two", followed
    // by an empty group, becomes "Projects: one, two (off) | Frameworks:". The space after the
    // colon comes with the first child, so an empty group ends at its colon.
    std::string out;
    for (const json& group : testing::widgetNamed(tree, "projectsOutlineView").value("rows", json::array())) {
        out += (out.empty() ? "" : " | ") + group.value("text", std::string()) + ":";
        std::string children;
        for (const json& row : group.value("children", json::array())) {
            children += (children.empty() ? " " : ", ") + row.value("text", std::string());
            // A row without a "checked" field has no box to report and is written like an enabled
            // one.
            if (row.contains("checked") && !row.value("checked", true)) children += " (off)";
        }
        out += children;
    }
    return out;
}

// The picture a project's row in the sidebar shows.
std::string rowIcon(const json& tree, const std::string& project) {
    // The first row with this text in any group wins. A row without an icon gives an empty string,
    // which stays distinct from the "(no row)" returned when nothing matches.
    for (const json& group : testing::widgetNamed(tree, "projectsOutlineView").value("rows", json::array()))
        for (const json& row : group.value("children", json::array()))
            if (row.value("text", std::string()) == project) return row.value("icon", std::string());
    return "(no row)";
}

// Three project folders; "one" holds a picture and a text file.
class ProjectsSidebarTest : public ::testing::Test {
protected:
    // The files are chosen so that each refused drop has a single cause. "two" gets the same
    // picture as "one", so only its folder differs, and the text file lies inside "one", so only
    // its kind differs.
    void SetUp() override {
        for (const char* name : {"one", "two", "Résumé Site"}) {
            fs::create_directories(fixture() / name);
            std::ofstream(fixture() / name / "index.html") << "<html><body>" << name << "</body></html>\n";
        }
        fs::create_directories(fixture() / "one/img");
        fs::create_directories(fixture() / "two/img");
        fs::create_directories(fixture() / "one/notes");
        std::ofstream(fixture() / "one/notes/a.txt") << "not a picture\n";
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(Qt::darkGreen);
        // A fatal failure in SetUp keeps the test body from running, so a picture that could not
        // be written is reported here and not as a refused drop.
        ASSERT_TRUE(picture.save(QString::fromStdString((fixture() / "one/img/logo.png").string())));
        ASSERT_TRUE(picture.save(QString::fromStdString((fixture() / "two/img/logo.png").string())));
    }
    fs::path fixture() const { return folder_.path() / "sites"; }
    fs::path output() const { return folder_.path() / "out"; }
    json tree(const std::string& name) const { return testing::readJson(output() / name); }

    // Without a home folder no --home argument is passed. Two runs given the same home share what
    // the first one stored there.
    ProcessResult run(const json& steps, const json& projects, const std::optional<fs::path>& home = std::nullopt) {
        const json script{{"projects", projects}, {"steps", steps}};
        std::ofstream(folder_.path() / "script.json") << script.dump(2);
        ProcessOptions o;
        o.executable = kHarness.string();
        o.arguments = {"--fixture", fixture().string()};
        // The option is inserted before the script and output paths, which come last without a
        // flag of their own.
        if (home) o.arguments.insert(o.arguments.end(), {"--home", home->string()});
        o.arguments.insert(o.arguments.end(), {(folder_.path() / "script.json").string(), output().string()});
        std::map<std::string, std::string> environment = testing::offscreenEnvironment();
        o.environment = environment;
        o.timeout = std::chrono::minutes(8);
        return Process::runSync(o);
    }

    testing::TempFolder folder_{"projects-sidebar"};
};

// A single script goes through all the cases and writes a tree after each, so later trees carry
// earlier changes: "two" is switched off once and stays "(off)" in every sidebar text after that.
// The order of the steps therefore belongs to the expected texts.
TEST_F(ProjectsSidebarTest, SearchEnableBoxWhileBusyRenamingToNothingAndIconDrops) {
    // A home folder inside the test's own folder lets the test read the project's configuration
    // file after the harness has ended.
    const fs::path home = folder_.path() / "home";
    // The "keys" steps without a control go to whatever has the focus, here the name editor that
    // F2 opened, so they must follow it directly. Paths in "iconDrop" start at the fixture folder,
    // which is why they begin with the project's name.
    const ProcessResult r = run({{{"wait", "idle"}},
                                 {{"set", {{"control", "projectsSearchField"}, {"value", "RESUME"}}}},
                                 {{"wait", {{"ms", 200}}}},
                                 {{"tree", "search.json"}},
                                 {{"set", {{"control", "projectsSearchField"}, {"value", ""}}}},
                                 {{"wait", {{"ms", 200}}}},
                                 // Busy: the box is refused and the project stays enabled.
                                 {{"busy", true}},
                                 {{"clickEnableBox", "one"}},
                                 {{"tree", "busy.json"}},
                                 {{"busy", false}},
                                 {{"clickEnableBox", "two"}},
                                 {{"tree", "disabled.json"}},
                                 {{"select", {{"project", "one"}}}},
                                 {{"keys", {{"control", "projectsOutlineView"}, {"key", "F2"}}}},
                                 {{"keys", {{"text", "First"}, {"key", "Return"}}}},
                                 {{"wait", {{"ms", 200}}}},
                                 {{"tree", "named.json"}},
                                 {{"keys", {{"control", "projectsOutlineView"}, {"key", "F2"}}}},
                                 {{"keys", {{"key", "Backspace"}}}},
                                 {{"keys", {{"key", "Return"}}}},
                                 {{"wait", {{"ms", 200}}}},
                                 {{"tree", "unnamed.json"}},
                                 // The current project is "one": its own picture is taken, one of
                                 // another folder is not.
                                 {{"iconDrop", {{"path", "two/img/logo.png"}, {"taken", false}}}},
                                 // Nor a file that is no picture, nor anything while the model is busy.
                                 {{"iconDrop", {{"path", "one/notes/a.txt"}, {"taken", false}}}},
                                 {{"busy", true}},
                                 {{"iconDrop", {{"path", "one/img/logo.png"}, {"taken", false}}}},
                                 {{"busy", false}},
                                 {{"tree", "no-icon.json"}},
                                 {{"iconDrop", {{"path", "one/img/logo.png"}, {"taken", true}}}},
                                 {{"wait", "idle"}},
                                 {{"tree", "icon.json"}}},
                                {"one", "two", "Résumé Site"}, home);
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;
    // "RESUME" finds "Résumé Site", so case and accents do not count in the search. Groups stay
    // listed even when no project in them matches.
    EXPECT_EQ(sidebar(tree("search.json")), "Projects: Résumé Site | Frameworks:");
    // Taken after the refused click on the box of "one", which would read "one (off)" had the
    // click gone through. It also shows that clearing the search field brought the other rows
    // back.
    EXPECT_EQ(sidebar(tree("busy.json")), "Projects: one, two, Résumé Site | Frameworks:");
    EXPECT_EQ(sidebar(tree("disabled.json")), "Projects: one, two (off), Résumé Site | Frameworks:");
    EXPECT_EQ(sidebar(tree("named.json")), "Projects: First, two (off), Résumé Site | Frameworks:");
    // Backspace empties the editor that held "First", and an empty name brings back the folder's
    // name, "one". Had it removed just the last letter, the row would read "Firs".
    EXPECT_EQ(sidebar(tree("unnamed.json")), "Projects: one, two (off), Résumé Site | Frameworks:");
    EXPECT_NE(rowIcon(tree("no-icon.json"), "one"), "/img/logo.png");
    // The icon is stored relative to the project folder with a leading slash: one/img/logo.png
    // becomes "/img/logo.png".
    EXPECT_EQ(rowIcon(tree("icon.json"), "one"), "/img/logo.png");
    // The dropped picture is the user's choice: the configuration file says
    // so, and an indexing that finds a touch icon leaves it alone.
    const json config = testing::readJson(home / "projects/sites/one/config.pelorin3");
    // The JSON is const, so the subscripts below cannot add a missing key. They need an object
    // that already has "projectAttributes".
    ASSERT_TRUE(config.is_object());
    EXPECT_EQ(config["projectAttributes"].value("iconImageName", std::string()), "/img/logo.png");
    const json byUser = config["projectAttributes"].value("iconImageWasSetByUser", json());
    // The flag may be stored as a boolean or as a number. The JSON library does not treat true and
    // 1 as equal, so both are tried, and the null used for a missing key matches neither.
    EXPECT_TRUE(byUser == json(true) || byUser == json(1)) << byUser;
}

// Runs the harness twice on one home folder: the first run rearranges the library, the second has
// to show the same order without being told about any project.
TEST_F(ProjectsSidebarTest, AReorderedLibraryKeepsItsOrderOnTheNextStart) {
    const fs::path home = folder_.path() / "home";
    // Traced through the steps: "two" moves to the new group Clients, and Clients goes before
    // Projects. "Résumé Site" is put ahead of "one", Frameworks refuses "one", and "one" then
    // lands at index 1 of Clients, behind "two". That leaves "Résumé Site" alone in Projects.
    const ProcessResult first = run({{{"wait", "idle"}},
                                     {{"addGroup", {{"name", "Clients"}, {"projects", {"two"}}}}},
                                     // A group dropped on the first group's row goes first.
                                     {{"moveRow", {{"row", "Clients"}, {"into", "Projects"}}}},
                                     {{"moveRow", {{"row", "Résumé Site"}, {"into", "Projects"}, {"index", 0}}}},
                                     {{"moveRow", {{"row", "one"}, {"into", "Frameworks"}, {"refused", true}}}},
                                     {{"moveRow", {{"row", "one"}, {"into", "Clients"}, {"index", 1}}}},
                                     {{"wait", "idle"}}},
                                    {"one", "two", "Résumé Site"}, home);
    ASSERT_EQ(first.terminationStatus, 0) << first.standardError;
    const std::string order = "Clients: two, one | Projects: Résumé Site | Frameworks:";
    // Neither script has a "tree" step, so tree.json is what the harness writes without being
    // asked.
    EXPECT_EQ(sidebar(tree("tree.json")), order);
    // Removing the first run's output means the tree read below can only come from the second run.
    fs::remove_all(output());
    // The project list is empty on purpose: what the sidebar shows now has to come from the home
    // folder.
    const ProcessResult again = run({{{"wait", "idle"}}, {{"wait", {{"ms", 300}}}}}, json::array(), home);
    ASSERT_EQ(again.terminationStatus, 0) << again.standardError;
    EXPECT_EQ(sidebar(tree("tree.json")), order);
}

}  // namespace
}  // namespace pelorin
