// The file inspector driven through pelorin-ui-harness: the pane a
// selection gets, and the output action and output path set from the
// shared Output section, read back from the project's configuration file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Process.h"
#include "platform/testing/TempFolder.h"
#include "ui/testing/HarnessRun.h"
#include "ui/testing/HarnessTesting.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using testing::readFile;

// A project "site": index.html, readme.md with the page it makes,
// readme.html, and an empty folder "public".
class FileInspectorWindowTest : public ::testing::Test {
  protected:
    // GoogleTest calls this before each test body, so a body can still add files to the fixture as
    // long as it does so before the harness starts. The folders come first because an ofstream
    // doesn't create missing ones, and each temporary stream closes at the end of its statement,
    // so the content is on disk by then.
    void SetUp() override {
        fs::create_directories(fixture() / "site/public");
        std::ofstream(fixture() / "site/index.html") << "<html><body>Home</body></html>\n";
        std::ofstream(fixture() / "site/readme.md") << "# Read me\n";
        std::ofstream(fixture() / "site/readme.html") << "<h1>Read me</h1>\n";
        std::ofstream(fixture() / "site/public/.keep") << "";
    }
    // The folder that holds the projects, one subfolder each. Tests add further projects beside
    // "site" here.
    fs::path fixture() const { return folder_.path() / "sites"; }
    fs::path home() const { return folder_.path() / "home"; }
    fs::path output() const { return folder_.path() / "out"; }
    // Where the run's own configuration file of "site" is read back, under the home folder and not
    // under fixture(). The "sites/site" part repeats the fixture's folder names.
    fs::path project() const { return home() / "projects/sites/site"; }
    // Reads a file the harness left in the output folder, such as a tree under the name its step
    // gave. It has content only after a run.
    json read(const std::string& name) const {
        return testing::readJson(output() / name);
    }
    // The configuration file's entry of a file, by its path in the project.
    json fileEntry(const std::string& path) const {
        // Looks the file up both as given and with a leading slash, so "index.html" also finds
        // "/index.html". With neither key present the result is a JSON null, which is why callers
        // assert is_object() before reading values.
        const json config = testing::readJson(project() / "config.pelorin3");
        const json files = config.value("files", json::object());
        for (const std::string& key : {path, "/" + path})
            if (files.contains(key)) return files.at(key);
        return nullptr;
    }
    // What a widget of a tree says.
    static std::string said(const json& tree, const std::string& name) {
        // A widget without a text yields "(none)", so a comparison with an expected text fails
        // with something readable, and a check that a text has changed must rule out "(none)" as
        // well.
        return testing::widgetNamed(tree, name).value("text", std::string("(none)"));
    }

    // Wraps the steps in a script that opens only "site" and runs it to its end. Everything the
    // tests check is read afterwards from the output folder or the configuration file. A test that
    // needs another project opened at the start calls runHarness itself.
    ProcessResult run(const json& steps) {
        const json script{{"projects", {"site"}}, {"steps", steps}};
        return testing::runHarness(script, folder_.path() / "script.json", fixture(), home(), output(),
                                   std::chrono::minutes(8));
    }

    // Every path above derives from this folder. GoogleTest builds a new fixture object for each
    // test, so no test works with another's TempFolder object.
    testing::TempFolder folder_{"file-inspector"};
};

TEST_F(FileInspectorWindowTest, OutputActionAndPathReachTheModelAndTheConfigurationFile) {
    // Each selection is followed by a wait for a text that belongs to it, so the tree that follows
    // shows the new pane and not the one before. The title's wording tells one file ("This File
    // Changes") from two ("These Files Change"), which matters before the last action is set for
    // both.
    const ProcessResult r = run({
        {{"wait", "idle"}},
        {{"select", {{"files", {"readme.html"}}}}},
        {{"wait",
          {{"control", "infoTextField"},
           {"text",
            "This file is created when \"readme.md\" is processed. For more options, select that "
            "file."}}}},
        {{"tree", "target.json"}},
        {{"select", {{"files", {"index.html"}}}}},
        {{"wait", {{"control", "osvTitleTextField"}, {"text", "When This File Changes Or Builds:"}}}},
        {{"tree", "page.json"}},
        {{"set", {{"control", "osvPopUpButton"}, {"value", "Copy It (Without Processing)"}}}},
        {{"wait", "idle"}},
        {{"click", "osvChoosePathLinkButton"}},
        {{"panel", {{"name", "outputPathPanel"}, {"path", "site/public/home.html"}, {"field", "home.html"}}}},
        {{"wait", {{"control", "osvPathTextField"}, {"text", "/public/home.html"}}}},
        {{"tree", "other.json"}},
        // A page made by another file keeps its action (ignored) when both
        // are set to be processed.
        {{"select", {{"files", {"index.html", "readme.html"}}}}},
        {{"wait", {{"control", "osvTitleTextField"}, {"text", "When These Files Change Or Build:"}}}},
        {{"set", {{"control", "osvPopUpButton"}, {"value", "Process Them"}}}},
        {{"wait", "idle"}},
        {{"tree", "both.json"}},
    });
    // The configuration files are written as the application quits.
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;
    // The pane of a file made by another one has its own title, unlike the page's pane checked
    // next.
    EXPECT_EQ(said(read("target.json"), "titleLabel"), "Output File");
    // The page's options (ignored, their placeholder) are titled by its
    // extension as the file names it.
    EXPECT_EQ(said(testing::widgetNamed(read("page.json"), "inspectorStackView"), "sectionTitle"),
              "html File");
    // The path picked in the panel, site/public/home.html, is shown relative to the project: the
    // "site" part goes and a leading slash stays.
    EXPECT_EQ(said(read("other.json"), "osvPathTextField"), "/public/home.html");

    // The last action set wins for index.html: first "Copy It", then "Process Them" with both
    // files selected, which leaves 0 here. The default of -1 makes a missing key fail instead of
    // passing as 0.
    const json index = fileEntry("index.html");
    ASSERT_TRUE(index.is_object()) << readFile(project() / "config.pelorin3");
    EXPECT_EQ(index.value("oA", -1), 0);
    EXPECT_EQ(index.value("oAP", std::string()), "/public/home.html");
    // Chosen by the user: the path (2) and the action (1).
    EXPECT_EQ(index.value("oF", 0), 3);
    // readme.html was selected for the same "Process Them" as index.html, yet stays at 1.
    const json page = fileEntry("readme.html");
    ASSERT_TRUE(page.is_object());
    EXPECT_EQ(page.value("oA", -1), 1);
    // Tests the action bit alone: a value of 2 would pass, 1 or 3 would fail, since the action
    // wasn't taken as the user's choice.
    EXPECT_EQ(page.value("oF", 0) & 1, 0);
}

TEST_F(FileInspectorWindowTest, TheProjectSummaryShowsTheLastBuildOnceItIsThrough) {
    // The wait for "Never" before the build fixes the starting state, so a different text
    // afterwards must come from this run. The tree is taken only once the spinner is hidden, when
    // the summary no longer shows a build under way.
    const ProcessResult r = run({
        {{"wait", "idle"}},
        {{"wait", {{"control", "lastBuiltDateTextField"}, {"text", "Never"}}}},
        {{"build", "site"}},
        {{"wait", "idle"}},
        {{"wait", {{"hidden", "spinnerContainerView"}}}},
        {{"tree", "built.json"}},
    });
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;
    const std::string built = said(read("built.json"), "lastBuiltDateTextField");
    EXPECT_NE(built, "Never");
    // Without this a missing text would pass the check above, because "(none)" differs from
    // "Never" too.
    EXPECT_NE(built, "(none)");
}

// The summary's button of a project whose folder was removed builds
// nothing and says so: no build is logged as complete and the summary still
// reads "Never".
TEST_F(FileInspectorWindowTest, TheSummaryOfAProjectMissingOnDiskRefusesToBuildIt) {
    // The project is removed while it is open, and the build waits until its row says it is
    // missing. Both answers are given ahead of the click that brings up the alerts, in the order
    // the alerts appear. The step back to the files list brings the summary into the tree.
    const ProcessResult r = run({
        {{"wait", "idle"}},
        {{"remove", "site"}},
        {{"wait", {{"control", "projectsOutlineView"}, {"row", "site"}, {"detail", "(Missing on Disk)"}}}},
        {{"wait", "idle"}},
        {{"answer", "I Have Backups; Build Anyway"}},
        {{"answer", "OK"}},
        {{"click", "singleButtonFooterButton"}},
        {{"wait", "idle"}},
        {{"click", "commandModeButtonFilesList"}},
        {{"wait", "idle"}},
        {{"tree", "summary.json"}},
    });
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;
    const json alerts = read("alerts.json");
    // An assertion and not an expectation, because alerts[1] is read next. The first alert is the
    // question about backups, the second the refusal.
    ASSERT_EQ(alerts.size(), 2u) << alerts.dump(2);
    EXPECT_EQ(alerts[1].value("messageText", ""), "Unable To Build");
    EXPECT_EQ(alerts[1].value("informativeText", ""),
              "Pelorin could not start a build for this project because some of its settings or paths are "
              "missing.");
    EXPECT_EQ(said(read("summary.json"), "lastBuiltDateTextField"), "Never");
}

// While the project's own tsconfig.json decides, a TypeScript file shows a
// note, readable in either look, where its compiler options go; choosing
// the project's own options on the TypeScript page brings them back.
TEST_F(FileInspectorWindowTest, ATypeScriptFileShowsTheTsconfigNoteUntilTheProjectsOwnOptionsAreChosen) {
    // These files join the "site" made by SetUp and must be there before run() starts the harness.
    // The configuration file sets the handling type to 1, so the project starts out following its
    // tsconfig.json and the note is there on the first selection.
    fs::create_directories(fixture() / "site/src");
    std::ofstream(fixture() / "site/src/a.ts") << "export const a: number = 1;\n";
    std::ofstream(fixture() / "site/tsconfig.json") << R"({"compilerOptions": {"target": "es2022"}})";
    std::ofstream(fixture() / "site/config.pelorin3")
        << json{{"creatorBuild", "37000"},
                {"settingsFileVersion", "3"},
                {"projectSettings", {{"tsConfigFileHandlingType", 1}}}}
               .dump();
    // Both shots are taken in one run: the look is switched between them through the defaults,
    // with a short pause for the window to redraw. The tree named tsconfig.json goes to the output
    // folder and has nothing to do with the project's file of that name.
    const ProcessResult r = run({
        {{"wait", "idle"}},
        {{"select", {{"files", {"src/a.ts"}}}}},
        {{"wait", {{"visible", "configFilePlaceholderLabel"}}}},
        {{"shot", "light"}},
        {{"defaults", {{"useDarkMode", true}}}},
        {{"wait", {{"ms", 200}}}},
        {{"shot", "dark"}},
        {{"tree", "tsconfig.json"}},
        {{"click", "commandModeButtonSettings"}},
        {{"select", {{"control", "settingsOutlineView"}, {"items", {"TypeScript"}}}}},
        {{"wait", {{"visible", "configFileHandlingPopUpButton"}}}},
        {{"set", {{"control", "configFileHandlingPopUpButton"}, {"value", "Use These Settings"}}}},
        {{"wait", "idle"}},
        {{"click", "commandModeButtonFilesList"}},
        {{"wait", {{"visible", "fileOptionsSectionView"}}}},
        {{"tree", "own.json"}},
    });
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;
    const json noted = read("tsconfig.json");
    const json note = testing::widgetNamed(noted, "configFilePlaceholderLabel");
    // rfind with position 0 can match only at the start, so this is a test for a prefix and the
    // rest of the note may change freely.
    EXPECT_EQ(note.value("text", std::string()).rfind("This project uses its own tsconfig.json file", 0), 0u)
        << note.dump();
    // The defaults here are the opposite of what is expected, so a widget without a "visible"
    // value fails either check.
    EXPECT_FALSE(testing::widgetNamed(noted, "fileOptionsSectionView").value("visible", true));
    EXPECT_TRUE(testing::widgetNamed(noted, "bundleAndMinifySectionView").value("visible", false));
    for (const char* look : {"light", "dark"}) {
        SCOPED_TRACE(look);
        const json samples = read(std::string(look) + ".contrast.json");
        // Guards against a loop that finds no sample of the note and so checks nothing.
        bool measured = false;
        for (const json& sample : samples) {
            if (sample.value("objectName", std::string()) != "configFilePlaceholderLabel") continue;
            measured = true;
            // The sample states the ratio it needs, with 4.5 as the fallback. A sample without a
            // ratio counts as 0.0 and fails.
            EXPECT_GE(sample.value("ratio", 0.0), sample.value("needed", 4.5)) << sample.dump();
        }
        EXPECT_TRUE(measured) << "the note's text was not among the texts shown";
    }
    const json own = read("own.json");
    EXPECT_TRUE(testing::widgetNamed(own, "fileOptionsSectionView").value("visible", false));
    EXPECT_FALSE(testing::widgetNamed(own, "configFilePlaceholderLabel").value("visible", false));
}

// A project whose configuration file holds links the user made by hand
// (a script prepended to another) gets them back when it is added, and
// the file keeps them.
TEST_F(FileInspectorWindowTest, LinksMadeByHandComeBackFromTheConfigurationFileWhenTheProjectIsAdded) {
    const fs::path linked = fixture() / "linked";
    fs::create_directories(linked / "js");
    std::ofstream(linked / "js/app.js") << "console.log('app');\n";
    std::ofstream(linked / "js/lib.js") << "console.log('lib');\n";
    // One link as the configuration file stores it. It names the script to be prepended; the
    // script that receives it is the key in manualImportLinks, so here lib.js goes before app.js.
    const json link{{"type", 0},
                    {"linkedFileAbbreviatedPath", "/js/lib.js"},
                    {"followForSyntaxChecking", true},
                    {"position", 0}};
    // json::array is spelled out so that the value is surely a list holding one link, as braces
    // around a single value can also be read as a copy of it.
    std::ofstream(linked / "config.pelorin3")
        << json{{"settingsFileVersion", 3},
                {"creatorBuild", "37000"},
                {"manualImportLinks", {{"/js/app.js", json::array({link})}}}}
               .dump(2);
    // Calls the harness directly because run() would open "site". Waiting for the lib.js row shows
    // that the link was read, before the tree is taken.
    const json script{{"projects", {"linked"}},
                      {"steps",
                       {{{"wait", "idle"}},
                        {{"select", {{"files", {"js/app.js"}}}}},
                        {{"set", {{"control", "segmentedControl"}, {"value", "Linked Files"}}}},
                        {{"wait", {{"control", "prependsTableView"}, {"row", "lib.js"}}}},
                        {{"tree", "linked.json"}}}}};
    const ProcessResult r = testing::runHarness(script, folder_.path() / "script.json", fixture(), home(), output(),
                                                std::chrono::minutes(8));
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;
    const json rows = testing::widgetNamed(read("linked.json"), "prependsTableView").value("rows", json::array());
    ASSERT_EQ(rows.size(), 1u) << rows.dump();
    // Parses with exceptions turned off: broken or empty text gives a discarded value, which is no
    // object, so the next line fails the test in the normal way. The file is the one under the
    // home folder, not the one written above.
    const json written = json::parse(readFile(home() / "projects/sites/linked/config.pelorin3"), nullptr, false);
    ASSERT_TRUE(written.is_object());
    const json kept = written["manualImportLinks"].value("/js/app.js", json::array());
    // Exactly one link: none would mean it was lost on the way, two that reading and writing back
    // had doubled it.
    ASSERT_EQ(kept.size(), 1u) << written["manualImportLinks"].dump();
    EXPECT_EQ(kept[0].value("linkedFileAbbreviatedPath", std::string()), "/js/lib.js");
    EXPECT_EQ(kept[0].value("type", -1), 0);
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

// The inspector follows the files list's selection, an empty one included:
// a project added while a file of another was selected shows the new
// project with nothing selected, and the inspector no longer offers the
// old file's options.
TEST_F(FileInspectorWindowTest, AddingAProjectLeavesNoFileOfThePreviousOneInTheInspector) {
    // Lies beside "site" but isn't in the script's project list, so it enters only through the
    // addProject step, while index.html is still selected.
    fs::create_directories(fixture() / "other");
    std::ofstream(fixture() / "other/about.html") << "<html><body>About</body></html>\n";
    const ProcessResult r = run({
        {{"wait", "idle"}},
        {{"select", {{"files", {"index.html"}}}}},
        {{"wait", {{"control", "osvTitleTextField"}, {"text", "When This File Changes Or Builds:"}}}},
        {{"tree", "selected.json"}},
        {{"addProject", "other"}},
        {{"wait", "idle"}},
        {{"wait", {{"control", "filesOutlineView"}, {"row", "about.html"}}}},
        {{"wait", "idle"}},
        {{"tree", "added.json"}},
    });
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;
    // Shows that the options were there before the project was added; otherwise their absence
    // later would prove nothing.
    EXPECT_TRUE(testing::widgetNamed(read("selected.json"), "osvPopUpButton").value("visible", false));
    const json added = read("added.json");
    for (const json& row : testing::widgetNamed(added, "filesOutlineView").value("rows", json::array()))
        EXPECT_FALSE(row.value("selected", false)) << row.dump();
    const json options = testing::widgetNamed(added, "osvPopUpButton");
    EXPECT_FALSE(options.value("visible", false)) << options.dump();
    // The project summary has taken the place of the file's options, so the inspector isn't merely
    // blank.
    EXPECT_TRUE(testing::widgetNamed(added, "lastBuiltDateTextField").value("visible", false));
}

// A picture made empty and then written (as some programs write them)
// takes its initial size once it has content.
TEST_F(FileInspectorWindowTest, APictureWrittenInTwoStepsTakesItsInitialSizeWhenItHasContent) {
    fs::create_directories(fixture() / "site/img");
    // Creates the file with no bytes, so the project is opened with a picture of size zero.
    std::ofstream(fixture() / "site/img/a.jpg") << "";
    // The write happens while the application runs. The pause comes before the second wait for
    // idle to leave time for the change to be noticed. The content is 1500 letters and no real
    // picture, as only the size matters here.
    const ProcessResult r = run({
        {{"wait", "idle"}},
        {{"write", {{"file", "site/img/a.jpg"}, {"text", std::string(1500, 'x')}}}},
        {{"wait", {{"ms", 300}}}},
        {{"wait", "idle"}},
        {{"select", {{"files", {"img/a.jpg"}}}}},
        {{"wait", {{"visible", "initialSizeLabel"}}}},
        {{"tree", "written.json"}},
    });
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;
    const json written = read("written.json");
    // Had the initial size stayed at that of the empty file while the other followed the 1500
    // bytes, the two texts would differ.
    EXPECT_EQ(said(written, "initialSizeLabel"), said(written, "optimizedSizeLabel"));
    // Needed beside the check above, which would also pass if both sizes had stayed at zero.
    EXPECT_NE(said(written, "initialSizeLabel"), "0 B");
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

// A linked-files table gives up its selection when the keyboard leaves it;
// Delete in a script's link list removes the selected link.
TEST_F(FileInspectorWindowTest, ALinkTableDropsItsSelectionWhenTheKeyboardLeavesAndDeleteRemovesALink) {
    const fs::path linked = fixture() / "linked";
    fs::create_directories(linked / "js");
    std::ofstream(linked / "js/app.js") << "console.log('app');\n";
    std::ofstream(linked / "js/lib.js") << "console.log('lib');\n";
    const json link{{"type", 0},
                    {"linkedFileAbbreviatedPath", "/js/lib.js"},
                    {"followForSyntaxChecking", true},
                    {"position", 0}};
    // The link is set up through the configuration file, so the table has its one row from the
    // start and the steps need not make a link first.
    std::ofstream(linked / "config.pelorin3") << json{
        {"settingsFileVersion", 3},
        {"creatorBuild", "37000"},
        {"manualImportLinks",
         {{"/js/app.js", json::array({link})}}}}.dump(2);
    // The row is selected twice on purpose: Tab is expected to drop the first selection, and
    // Delete needs a selected row to act on. The three trees record the table after selecting,
    // after leaving and after deleting.
    const json script{{"projects", {"linked"}},
                      {"steps",
                       {{{"wait", "idle"}},
                        {{"select", {{"files", {"js/app.js"}}}}},
                        {{"set", {{"control", "segmentedControl"}, {"value", "Linked Files"}}}},
                        {{"wait", {{"control", "prependsTableView"}, {"row", "lib.js"}}}},
                        {{"select", {{"control", "prependsTableView"}, {"items", {"lib.js"}}}}},
                        {{"tree", "chosen.json"}},
                        {{"keys", {{"control", "prependsTableView"}, {"key", "Tab"}}}},
                        {{"tree", "left.json"}},
                        {{"select", {{"control", "prependsTableView"}, {"items", {"lib.js"}}}}},
                        {{"keys", {{"control", "prependsTableView"}, {"key", "Delete"}}}},
                        {{"wait", "idle"}},
                        {{"tree", "deleted.json"}}}}};
    const ProcessResult r = testing::runHarness(script, folder_.path() / "script.json", fixture(), home(),
                                                output(), std::chrono::minutes(8));
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;
    // Captures this because read() needs the fixture's output folder.
    auto rowsIn = [this](const std::string& file) {
        return testing::widgetNamed(read(file), "prependsTableView").value("rows", json::array());
    };
    const json chosen = rowsIn("chosen.json");
    ASSERT_EQ(chosen.size(), 1u) << chosen.dump();
    // Makes sure the selection had taken hold, so that its absence in the next tree is due to the
    // Tab key.
    EXPECT_TRUE(chosen[0].value("selected", false)) << chosen.dump();
    EXPECT_FALSE(testing::widgetNamed(read("left.json"), "prependsTableView").value("focus", false));
    const json left = rowsIn("left.json");
    // The row must still be there: leaving the table clears the selection but not the link.
    ASSERT_EQ(left.size(), 1u) << left.dump();
    EXPECT_FALSE(left[0].value("selected", false)) << left.dump();
    // lib.js was the only link, so deleting it leaves an empty list.
    EXPECT_EQ(testing::widgetNamed(read("deleted.json"), "prependsTableView").value("rows", json::array()),
              json::array());
}

}  // namespace
}  // namespace pelorin
