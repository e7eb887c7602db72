// The project settings in the real window, driven through
// pelorin-ui-harness: an edit in a page, one through the `pelorin` client
// and one made by hand in the configuration file each reach the other two
// places; a build folder leading outside the project is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "BuildPaths.h"
#include "platform/Process.h"
#include "platform/testing/Eventually.h"
#include "platform/testing/TempFolder.h"
#include "ui/testing/HarnessTesting.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class ProjectSettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(fixture() / "css");
        std::ofstream(fixture() / "index.html") << "<html><body>site</body></html>\n";
        std::ofstream(fixture() / "css/site.scss") << "a { color: red; }\n";
    }
    fs::path fixture() const { return folder_.path() / "site"; }
    fs::path home() const { return folder_.path() / "home"; }
    fs::path output() const { return folder_.path() / "out"; }
    // The harness's copy of the project.
    fs::path project() const { return home() / "projects" / "site"; }
    fs::path configFile() const { return project() / "config.pelorin3"; }
    json tree(const std::string& name) const { return testing::readJson(output() / name); }

    std::map<std::string, std::string> environment() const {
        std::map<std::string, std::string> environment = testing::offscreenEnvironment();
        environment["PELORIN_CONFIG_REWRITE_DELAY_MS"] = "50";
        environment["PELORIN_ANNOUNCEMENT_FEED"] = "off";
        environment["PELORIN_PREVIEW_PORT"] = "0";
        return environment;
    }

    ProcessOptions harness(const json& steps) {
        std::ofstream(folder_.path() / "script.json") << json{{"steps", steps}}.dump(2);
        ProcessOptions o;
        o.executable = testing::harnessProgram().string();
        o.arguments = {"--fixture", fixture().string(), "--home", home().string(),
                       (folder_.path() / "script.json").string(), output().string()};
        o.environment = environment();
        o.timeout = std::chrono::minutes(8);
        return o;
    }

    // The client, talking to the harness's application in its home.
    ProcessResult client(const std::vector<std::string>& arguments) {
        ProcessOptions o;
        o.executable = (fs::path(PELORIN_BINARY_DIR) / "bin/pelorin").string();
        o.arguments = arguments;
        o.workingDirectory = project().string();
        std::map<std::string, std::string> env = environment();
        for (auto [variable, sub] : {std::pair{"HOME", "home"}, std::pair{"XDG_DATA_HOME", "data"},
                                     std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_CACHE_HOME", "cache"},
                                     std::pair{"XDG_RUNTIME_DIR", "runtime"}})
            env[variable] = (home() / sub).string();
        env["PELORIN_APP"] = (folder_.path() / "no-such-program").string();
        o.environment = env;
        o.timeout = std::chrono::minutes(2);
        return Process::runSync(o);
    }

    testing::TempFolder folder_{"project-settings-window"};
};

// Each edit reaches the other two places. The edits by hand may land while
// the application is about to write the file for what the edit before
// changed: neither is written over.
TEST_F(ProjectSettingsWindowTest, PageClientAndFileEditsShowUpInTheOtherPlaces) {
    const json steps = {
        {{"wait", "idle"}},
        {{"click", "commandModeButtonSettings"}},
        {{"select", {{"control", "settingsOutlineView"}, {"items", {"Build Process"}}}}},
        // The folder fields take names once the build folder is in use.
        {{"click", "useBuildFolderCheckbox"}},
        // A build folder leading out of the project is refused with the reason.
        {{"set", {{"control", "buildFolderNameTextField"}, {"value", "../out"}}}},
        {{"tree", "refused.json"}},
        // The page's edit.
        {{"set", {{"control", "buildFolderNameTextField"}, {"value", "public"}}}},
        {{"wait", "idle"}},
        // Each tree written below tells the test that the page waits for its
        // next edit: an edit made earlier could come and be followed by the
        // next one while the page still waited for the application to fall
        // idle (the edits themselves keep it busy), and never be seen.
        {{"tree", "public.json"}},
        // The client's edit (made by the test once the file holds "public").
        {{"wait", {{"control", "sourceFolderNameTextField"}, {"text", "assets"}}}},
        {{"tree", "assets.json"}},
        // The edit by hand in the file (made by the test after the client's).
        {{"wait", {{"control", "buildFolderNameTextField"}, {"text", "dist"}}}},
        {{"tree", "after.json"}},
        // Kept running until the test has asked the client (it then says so
        // in the file by hand: a reply of the client's own could still be
        // on its way when the harness ends).
        {{"wait", {{"control", "sourceFolderNameTextField"}, {"text", "done"}}}},
    };
    auto finished = std::make_shared<std::promise<ProcessResult>>();
    std::future<ProcessResult> result = finished->get_future();
    std::shared_ptr<Process> run =
        Process::runAsync(harness(steps), [finished](ProcessResult r) { finished->set_value(std::move(r)); });
    // What the harness said, once it has ended (a step that failed).
    std::shared_future<ProcessResult> shared = result.share();
    auto harnessReport = [&shared] {
        if (shared.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::string("(running)");
        return shared.get().standardError;
    };
    // A failed step below leaves the harness waiting: it ends with the test.
    struct Ending {
        std::shared_ptr<Process> process;
        ~Ending() { process->terminate(); }
    } ending{run};

    // The page has gone on to wait for the next edit.
    auto pageWaitsAfter = [&](const char* tree) {
        return testing::eventually([&] { return fs::exists(output() / tree); }, std::chrono::minutes(3));
    };

    // The page's edit reaches the file and the client.
    ASSERT_TRUE(testing::eventually(
        [&] { return testing::readFile(configFile()).find("\"buildFolderName\" : \"public\"") != std::string::npos; },
        std::chrono::minutes(3)))
        << testing::readFile(configFile()) << harnessReport();
    ASSERT_TRUE(pageWaitsAfter("public.json")) << harnessReport();
    const ProcessResult shown = client({"settings"});
    ASSERT_EQ(shown.terminationStatus, 0) << shown.standardError << harnessReport();
    EXPECT_NE(shown.standardOutput.find("public"), std::string::npos) << shown.standardOutput;

    // The client's edit reaches the file (the page waits for it above).
    const ProcessResult set = client({"settings", "set", "sourceFolderName=assets"});
    ASSERT_EQ(set.terminationStatus, 0) << set.standardError << set.standardOutput << harnessReport();
    ASSERT_TRUE(testing::eventually(
        [&] { return testing::readFile(configFile()).find("\"sourceFolderName\" : \"assets\"") != std::string::npos; },
        std::chrono::minutes(3)));
    ASSERT_TRUE(pageWaitsAfter("assets.json")) << harnessReport();

    // The edit by hand reaches the page and the client.
    std::string text = testing::readFile(configFile());
    const std::string from = "\"buildFolderName\" : \"public\"";
    ASSERT_NE(text.find(from), std::string::npos);
    text.replace(text.find(from), from.size(), "\"buildFolderName\" : \"dist\"");
    std::ofstream(configFile(), std::ios::binary | std::ios::trunc) << text;
    ASSERT_TRUE(testing::eventually(
        [&] {
            const ProcessResult r = client({"settings"});
            return r.terminationStatus == 0 && r.standardOutput.find("\"buildFolderName\":\"dist\"") != std::string::npos;
        },
        std::chrono::minutes(3)))
        << harnessReport();
    ASSERT_TRUE(pageWaitsAfter("after.json")) << harnessReport();
    text = testing::readFile(configFile());
    const std::string source = "\"sourceFolderName\" : \"assets\"";
    ASSERT_NE(text.find(source), std::string::npos) << text;
    text.replace(text.find(source), source.size(), "\"sourceFolderName\" : \"done\"");
    std::ofstream(configFile(), std::ios::binary | std::ios::trunc) << text;

    ASSERT_EQ(shared.wait_for(std::chrono::minutes(8)), std::future_status::ready);
    const ProcessResult ended = shared.get();
    ASSERT_EQ(ended.terminationStatus, 0) << ended.standardError;
    const json refused = testing::widgetNamed(tree("refused.json"), "folderRefusalLabel");
    EXPECT_TRUE(refused.value("visible", false));
    EXPECT_NE(refused.value("text", std::string()).find("lies outside the project"), std::string::npos);
    EXPECT_EQ(testing::widgetNamed(tree("after.json"), "buildFolderNameTextField").value("text", std::string()), "dist");
    EXPECT_EQ(testing::widgetNamed(tree("after.json"), "sourceFolderNameTextField").value("text", std::string()),
              "assets");
}

// The first row chosen in another group than the one shown (a language
// after General) shows its own page at once.
TEST_F(ProjectSettingsWindowTest, ALanguageChosenRightAfterGeneralShowsItsPage) {
    const json steps = {
        {{"wait", "idle"}},
        {{"click", "commandModeButtonSettings"}},
        {{"select", {{"control", "settingsOutlineView"}, {"items", {"Less"}}}}},
        {{"wait", {{"visible", "mathStylePopUpButton"}}}},
        {{"tree", "less.json"}},
    };
    const ProcessResult run = Process::runSync(harness(steps));
    ASSERT_EQ(run.terminationStatus, 0) << run.standardError;
    EXPECT_TRUE(testing::widgetNamed(tree("less.json"), "mathStylePopUpButton").value("visible", false));
}

// A setting changed on its page right after the project was added is
// still waiting to be written (the usual few seconds) when the project's
// first refresh reads the file: it is written first, never read over.
TEST_F(ProjectSettingsWindowTest, ASettingChangedRightAfterTheProjectWasAddedIsKept) {
    const json steps = {
        {{"wait", "idle"}},
        {{"click", "commandModeButtonSettings"}},
        {{"select", {{"control", "settingsOutlineView"}, {"items", {"Browser-Refreshing"}}}}},
        {{"wait", {{"visible", "browserRefreshDelayStepper"}}}},
        {{"keys", {{"control", "browserRefreshDelayStepper"}, {"key", "Up"}}}},
        {{"wait", {{"ms", 8000}}}},
        {{"wait", "idle"}},
        {{"tree", "after.json"}},
    };
    ProcessOptions o = harness(steps);
    o.environment->erase("PELORIN_CONFIG_REWRITE_DELAY_MS");
    const ProcessResult run = Process::runSync(o);
    ASSERT_EQ(run.terminationStatus, 0) << run.standardError;
    const json config = json::parse(testing::readFile(configFile()), nullptr, false);
    ASSERT_TRUE(config.is_object()) << testing::readFile(configFile());
    EXPECT_EQ(config["projectSettings"].value("browserRefreshDelay", -1.0), 0.1);
    EXPECT_EQ(testing::widgetNamed(tree("after.json"), "browserRefreshDelayTextField").value("text", ""), "0.1");
}

// A custom WebP preset made with the presets table's add button is a
// choice of the page's preset menu at once; the row's remove button takes
// it away again. The refresh delay's stepper stores its steps.
TEST_F(ProjectSettingsWindowTest, TableButtonsPresetMenuAndStepperWorkAsClicked) {
    const json steps = {
        {{"wait", "idle"}},
        {{"click", "commandModeButtonSettings"}},
        {{"select", {{"control", "settingsOutlineView"}, {"items", {"WebP"}}}}},
        {{"wait", {{"visible", "addItemsButton"}}}},
        {{"click", "addItemsButton"}},
        {{"wait", {{"visible", "removeItemButton"}}}},
        {{"wait", "idle"}},
        {{"tree", "added.json"}},
        {{"click", "removeItemButton"}},
        {{"wait", "idle"}},
        {{"tree", "removed.json"}},
        {{"select", {{"control", "settingsOutlineView"}, {"items", {"Browser-Refreshing"}}}}},
        {{"wait", {{"visible", "browserRefreshDelayStepper"}}}},
        {{"set", {{"control", "browserRefreshDelayTextField"}, {"value", "0.5"}}}},
        {{"wait", "idle"}},
        {{"keys", {{"control", "browserRefreshDelayStepper"}, {"key", "Up"}}}},
        {{"keys", {{"control", "browserRefreshDelayStepper"}, {"key", "Up"}}}},
        {{"wait", {{"control", "browserRefreshDelayTextField"}, {"text", "0.7"}}}},
        {{"wait", "idle"}},
        {{"tree", "stepped.json"}},
    };
    const ProcessResult run = Process::runSync(harness(steps));
    ASSERT_EQ(run.terminationStatus, 0) << run.standardError;
    auto presetMenu = [this](const std::string& file) {
        return testing::widgetNamed(tree(file), "activeOptimizationPresetPopUpButton").value("items", json::array());
    };
    const json added = presetMenu("added.json");
    EXPECT_NE(std::find(added.begin(), added.end(), "New Custom Preset"), added.end()) << added.dump();
    const json removed = presetMenu("removed.json");
    EXPECT_EQ(std::find(removed.begin(), removed.end(), "New Custom Preset"), removed.end()) << removed.dump();
    EXPECT_EQ(testing::widgetNamed(tree("stepped.json"), "browserRefreshDelayStepper").value("value", 0.0), 0.7);
    ASSERT_TRUE(testing::eventually([&] {
        const json config = json::parse(testing::readFile(configFile()), nullptr, false);
        return config.is_object() && config["projectSettings"].value("browserRefreshDelay", -1.0) == 0.7;
    })) << testing::readFile(configFile());
}

// A page shows what it read when it was put in front; the Terser page does
// not hear of an edit of the configuration file by hand, and shows it once
// the window comes back from being minimised.
TEST_F(ProjectSettingsWindowTest, ThePageInFrontIsReadAgainWhenTheWindowComesBackFromBeingMinimised) {
    auto config = [](bool ie8) {
        const json flag{{"active", ie8}, {"flagValue", -1}};
        return json{{"creatorBuild", "37000"},
                    {"settingsFileVersion", "3"},
                    {"projectSettings", {{"uglifyFlags2", {{"ie8", flag}}}}}}
            .dump();
    };
    std::ofstream(fixture() / "config.pelorin3") << config(false);
    const json steps = {
        {{"wait", "idle"}},
        {{"click", "commandModeButtonSettings"}},
        {{"select", {{"control", "settingsOutlineView"}, {"items", {"Terser"}}}}},
        {{"wait", {{"visible", "ie8Checkbox"}}}},
        {{"tree", "before.json"}},
        {{"write", {{"file", "config.pelorin3"}, {"text", config(true)}}}},
        {{"wait", {{"ms", 1500}}}},
        {{"wait", "idle"}},
        {{"window", "minimise"}},
        {{"wait", {{"ms", 200}}}},
        {{"window", "restore"}},
        {{"wait", {{"ms", 300}}}},
        {{"wait", "idle"}},
        {{"tree", "after.json"}},
    };
    const ProcessResult run = Process::runSync(harness(steps));
    ASSERT_EQ(run.terminationStatus, 0) << run.standardError;
    EXPECT_FALSE(testing::widgetNamed(tree("before.json"), "ie8Checkbox").value("checked", true));
    EXPECT_TRUE(testing::widgetNamed(tree("after.json"), "ie8Checkbox").value("checked", false));
}

// A tool's option table as shown: its setting rows, and how many of them
// show their description.
struct ShownRows {
    int rows = 0;
    int described = 0;
};
void countShownRows(const json& node, ShownRows& shown) {
    if (node.is_array()) {
        for (const json& w : node) countShownRows(w, shown);
        return;
    }
    const std::string name = node.value("objectName", std::string());
    if (name.rfind("row-", 0) == 0 && node.value("visible", false)) {
        ++shown.rows;
        for (const json& child : node.value("children", json::array())) {
            const std::string childName = child.value("objectName", std::string());
            if ((childName == "descriptionLabel" || childName == "descriptionTextField") && child.value("visible", false))
                ++shown.described;
        }
    }
    for (const json& child : node.value("children", json::array())) countShownRows(child, shown);
}
ShownRows shownRows(const json& tree) {
    ShownRows shown;
    countShownRows(tree, shown);
    return shown;
}

// Each option table's Show/Hide Descriptions link hides its rows'
// descriptions and brings them back, and names what a click would do.
TEST_F(ProjectSettingsWindowTest, TheDescriptionsLinkOfEachOptionTableHidesAndShowsThem) {
    for (const char* page : {"Babel", "Terser", "ESLint"}) {
        SCOPED_TRACE(page);
        const json steps = {
            {{"wait", "idle"}},
            {{"click", "commandModeButtonSettings"}},
            {{"select", {{"control", "settingsOutlineView"}, {"items", {page}}}}},
            // The rows of a rebuilt table show once the event loop has turned.
            {{"wait", {{"control", "showDescriptionsLinkButton"}, {"text", "Hide Descriptions"}}}},
            {{"wait", "idle"}},
            {{"tree", "shown.json"}},
            {{"click", "showDescriptionsLinkButton"}},
            {{"wait", {{"control", "showDescriptionsLinkButton"}, {"text", "Show Descriptions"}}}},
            {{"wait", "idle"}},
            {{"tree", "hidden.json"}},
            {{"click", "showDescriptionsLinkButton"}},
            {{"wait", {{"control", "showDescriptionsLinkButton"}, {"text", "Hide Descriptions"}}}},
            {{"wait", "idle"}},
            {{"tree", "again.json"}},
        };
        fs::remove_all(output());
        fs::remove_all(home());
        const ProcessResult run = Process::runSync(harness(steps));
        ASSERT_EQ(run.terminationStatus, 0) << run.standardError;
        const ShownRows shown = shownRows(tree("shown.json"));
        const ShownRows hidden = shownRows(tree("hidden.json"));
        const ShownRows again = shownRows(tree("again.json"));
        EXPECT_GT(shown.rows, 0);
        EXPECT_GT(shown.described, 0);
        EXPECT_EQ(hidden.rows, shown.rows);
        EXPECT_EQ(hidden.described, 0);
        EXPECT_EQ(again.rows, shown.rows);
        EXPECT_EQ(again.described, shown.described);
    }
}

// The windows of a written tree that are rows of an option table: a row
// taken out of its table when the table is rebuilt stays inside it until
// it is deleted, never a window of its own.
std::vector<std::string> tableRowWindows(const json& windows) {
    std::vector<std::string> rows;
    for (const json& w : windows) {
        const std::string name = w.value("objectName", std::string());
        if (name.rfind("row-", 0) == 0 || name.rfind("group-", 0) == 0) rows.push_back(name);
    }
    return rows;
}

// Rebuilding the ESLint page's rule table (its descriptions hidden and
// shown, a search, the page left and opened again) leaves none of its old
// rows behind as windows, whether the tree is read at once or once the
// event loop has turned.
TEST_F(ProjectSettingsWindowTest, ARebuiltRuleTableLeavesNoRowsBehindAsWindows) {
    const json steps = {
        {{"wait", "idle"}},
        {{"click", "commandModeButtonSettings"}},
        {{"select", {{"control", "settingsOutlineView"}, {"items", {"ESLint"}}}}},
        {{"wait", {{"control", "showDescriptionsLinkButton"}, {"text", "Hide Descriptions"}}}},
        {{"wait", "idle"}},
        {{"click", "showDescriptionsLinkButton"}},
        {{"tree", "toggled.json"}},
        {{"wait", {{"control", "showDescriptionsLinkButton"}, {"text", "Show Descriptions"}}}},
        {{"keys", {{"control", "searchField"}, {"text", "semi"}}}},
        {{"tree", "searched.json"}},
        {{"select", {{"control", "settingsOutlineView"}, {"items", {"Terser"}}}}},
        {{"wait", "idle"}},
        {{"select", {{"control", "settingsOutlineView"}, {"items", {"ESLint"}}}}},
        {{"wait", "idle"}},
        {{"tree", "again.json"}},
    };
    const ProcessResult run = Process::runSync(harness(steps));
    ASSERT_EQ(run.terminationStatus, 0) << run.standardError;
    EXPECT_GT(shownRows(tree("again.json")).rows, 0);
    for (const char* file : {"toggled.json", "searched.json", "again.json"})
        EXPECT_EQ(tableRowWindows(tree(file)), std::vector<std::string>{}) << file;
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

// A field the user empties shows the name an empty one stands for, and
// that name is the edit Return stores: the project's name becomes
// "Untitled"; a folder's field shows "build" or "source", selected, so
// that a name typed next replaces it.
TEST_F(ProjectSettingsWindowTest, AnEmptiedFieldShowsItsStandInAndReturnStoresIt) {
    const json steps = {
        {{"wait", "idle"}},
        {{"click", "commandModeButtonSettings"}},
        {{"wait", {{"visible", "projectNameTextField"}}}},
        {{"keys", {{"control", "projectNameTextField"}, {"key", "A"}, {"modifiers", {"ctrl"}}}}},
        {{"keys", {{"control", "projectNameTextField"}, {"key", "Backspace"}}}},
        {{"tree", "name-emptied.json"}},
        {{"keys", {{"control", "projectNameTextField"}, {"key", "Return"}}}},
        {{"wait", {{"control", "projectTitleButton"}, {"text", "Untitled"}}}},
        {{"select", {{"control", "settingsOutlineView"}, {"items", {"Build Process"}}}}},
        {{"wait", {{"visible", "useBuildFolderCheckbox"}}}},
        {{"click", "useBuildFolderCheckbox"}},
        {{"wait", "idle"}},
        {{"keys", {{"control", "sourceFolderNameTextField"}, {"key", "A"}, {"modifiers", {"ctrl"}}}}},
        {{"keys", {{"control", "sourceFolderNameTextField"}, {"key", "Backspace"}}}},
        {{"keys", {{"control", "buildFolderNameTextField"}, {"key", "A"}, {"modifiers", {"ctrl"}}}}},
        {{"keys", {{"control", "buildFolderNameTextField"}, {"key", "Backspace"}}}},
        {{"tree", "folders-emptied.json"}},
        {{"keys", {{"control", "buildFolderNameTextField"}, {"text", "dist"}}}},
        {{"keys", {{"control", "buildFolderNameTextField"}, {"key", "Return"}}}},
        {{"wait", "idle"}},
        {{"tree", "typed.json"}},
    };
    const ProcessResult run = Process::runSync(harness(steps));
    ASSERT_EQ(run.terminationStatus, 0) << run.standardError;
    auto text = [this](const std::string& file, const char* control) {
        return testing::widgetNamed(tree(file), control).value("text", std::string());
    };
    EXPECT_EQ(text("name-emptied.json", "projectNameTextField"), "Untitled");
    EXPECT_EQ(text("folders-emptied.json", "buildFolderNameTextField"), "build");
    EXPECT_EQ(text("folders-emptied.json", "sourceFolderNameTextField"), "source");
    EXPECT_EQ(text("typed.json", "buildFolderNameTextField"), "dist");
    ASSERT_TRUE(testing::eventually([&] {
        return testing::readFile(configFile()).find("\"buildFolderName\" : \"dist\"") != std::string::npos;
    })) << testing::readFile(configFile());
}

// The skipped folders changed by hand in the configuration file while the
// General page is shown: the table shows them, and removing a row saves the
// list the file gave less that row, not the list the page was opened with.
TEST_F(ProjectSettingsWindowTest, SkippedFoldersChangedInTheFileAreWhatTheTableShowsAndSaves) {
    const json steps = {
        {{"wait", "idle"}},
        {{"click", "commandModeButtonSettings"}},
        {{"wait", {{"visible", "skippedItemsTableView"}}}},
        {{"wait", "idle"}},
        {{"tree", "shown.json"}},
        // The test edits the file by hand.
        {{"wait", {{"control", "skippedItemsTableView"}, {"row", "dist"}}}},
        {{"wait", "idle"}},
        {{"tree", "read.json"}},
        {{"click", "removeItemButton"}},
        {{"wait", "idle"}},
    };
    auto finished = std::make_shared<std::promise<ProcessResult>>();
    std::future<ProcessResult> result = finished->get_future();
    std::shared_ptr<Process> run =
        Process::runAsync(harness(steps), [finished](ProcessResult r) { finished->set_value(std::move(r)); });
    struct Ending {
        std::shared_ptr<Process> process;
        ~Ending() { process->terminate(); }
    } ending{run};
    ASSERT_TRUE(
        testing::eventually([&] { return fs::exists(output() / "shown.json"); }, std::chrono::minutes(3)));
    std::string text = testing::readFile(configFile());
    auto replace = [&text](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from << " in " << text;
        text.replace(at, from.size(), to);
    };
    replace("\"skippedFoldersString\" : \".git, .svn, .hg, node_modules, bower_components\"",
            "\"skippedFoldersString\" : \".git, dist\"");
    std::ofstream(configFile(), std::ios::binary | std::ios::trunc) << text;

    ASSERT_EQ(result.wait_for(std::chrono::minutes(8)), std::future_status::ready);
    const ProcessResult ended = result.get();
    ASSERT_EQ(ended.terminationStatus, 0) << ended.standardError;
    std::vector<std::string> rows;
    for (const json& row :
         testing::widgetNamed(tree("read.json"), "skippedItemsTableView").value("rows", json::array()))
        if (!row.value("text", std::string()).empty()) rows.push_back(row.value("text", std::string()));
    EXPECT_EQ(rows, (std::vector<std::string>{".git", "dist"}));
    EXPECT_TRUE(testing::eventually([&] {
        return testing::readFile(configFile()).find("\"skippedFoldersString\" : \"dist\"") !=
               std::string::npos;
    })) << testing::readFile(configFile());
}

}  // namespace
}  // namespace pelorin
