// The option panes in the real program: options chosen in the window's
// panes reach the project's configuration file, and the next build runs
// the tools with them (a stylesheet, a script and an image; the image is
// compared with the optimiser run by hand).
#include <gtest/gtest.h>

#include <QImage>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "BuildPaths.h"
#include "platform/Process.h"
#include "platform/testing/TempFolder.h"
#include "ui/testing/HarnessRun.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using testing::readFile;

// A copy of the test site in `folder`, as "site".
fs::path copySite(const testing::TempFolder& folder) {
    fs::path fixture = folder.path() / "site";
    fs::copy(fs::path(PELORIN_TESTDATA_DIR) / "ui/fileoptions/site", fixture, fs::copy_options::recursive);
    return fixture;
}

// Saves a PNG of noise: red and green ramps (4 and `rowStep` a pixel) with
// blue drawn from `seed`, so that a lossy optimiser makes a smaller file.
void saveNoisePicture(const fs::path& path, int width, int height, std::uint32_t seed, int rowStep) {
    fs::create_directories(path.parent_path());
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            picture.setPixel(x, y, qRgba(x * 4 % 256, y * rowStep % 256, static_cast<int>(seed >> 24), 255));
        }
    }
    ASSERT_TRUE(picture.save(QString::fromStdString(path.string())));
}

// Runs the harness on `script` with the site `fixture`, its home in
// folder/home and what it saw in folder/out.
ProcessResult runOnSite(const testing::TempFolder& folder, const fs::path& fixture, const json& script) {
    fs::create_directories(folder.path() / "home");
    fs::create_directories(folder.path() / "out");
    return testing::runHarness(script, folder.path() / "script.json", fixture, folder.path() / "home",
                               folder.path() / "out");
}

// What the lossy optimiser of the engines folder, run by hand at quality
// 40, makes of `source`.
std::string optimisedByHand(const testing::TempFolder& folder, const fs::path& source) {
    ProcessOptions byHand;
    byHand.executable = (fs::path(PELORIN_SOURCE_DIR) / "engines/imageoptimizers/pngquant").string();
    byHand.arguments = {"--output", (folder.path() / "by-hand.png").string(), "--quality=0-40", "--strip",
                        "--speed=1", "--", source.string()};
    EXPECT_TRUE(Process::runSync(byHand).succeeded());
    return readFile(folder.path() / "by-hand.png");
}

TEST(FileOptionPanesHarness, ChosenOptionsAreSavedAndUsedByTheNextBuild) {
    testing::TempFolder folder("pelorin-file-options");
    const fs::path fixture = copySite(folder);
    ASSERT_NO_FATAL_FAILURE(saveNoisePicture(fixture / "img/photo.png", 320, 200, 12345, 3));

    const json script = {
        {"steps",
         {{{"wait", "idle"}},
          {{"select", {{"files", {"img/photo.png"}}}}},
          {{"wait", {{"visible", "optimizerTypePopUpButton"}}}},
          {{"set", {{"control", "optimizerTypePopUpButton"}, {"value", "PNGQuant (Lossy)"}}}},
          {{"set", {{"control", "qualitySlider"}, {"value", 40}}}},
          {{"select", {{"files", {"css/style.scss"}}}}},
          {{"wait", {{"visible", "outputStylePopUpButton"}}}},
          {{"set", {{"control", "outputStylePopUpButton"}, {"value", "Compressed"}}}},
          {{"select", {{"files", {"js/app.ts"}}}}},
          {{"wait", {{"visible", "minifierStylePopUpButton"}}}},
          {{"set", {{"control", "minifierStylePopUpButton"}, {"value", "Always"}}}},
          // Past the configuration file's write delay.
          {{"wait", {{"ms", 4500}}}},
          {{"build", "site"}},
          {{"wait", "idle"}}}}};
    const ProcessResult run = runOnSite(folder, fixture, script);
    ASSERT_TRUE(run.succeeded()) << run.terminationStatus << run.standardError;

    const fs::path site = folder.path() / "home/projects/site";
    const json config = json::parse(readFile(site / "config.pelorin3"), nullptr, false);
    ASSERT_TRUE(config.is_object());
    EXPECT_EQ(config["files"]["/css/style.scss"].value("oS", -1), 3);
    EXPECT_EQ(config["files"]["/js/app.ts"].value("mi", -1), 1);
    EXPECT_EQ(config["files"]["/img/photo.png"].value("oT", -1), 1);
    EXPECT_EQ(config["files"]["/img/photo.png"].value("q", -1), 40);

    // Compressed output from the stylesheet, minified output from the script.
    EXPECT_EQ(readFile(site / "css/style.css").rfind("body{color:#336}body a{color:red}", 0), 0u)
        << readFile(site / "css/style.css");
    const std::string script_ = readFile(site / "js/app.js");
    EXPECT_EQ(script_.find("adds two numbers"), std::string::npos) << script_;
    EXPECT_NE(script_.find("console.log(add(1,2))"), std::string::npos) << script_;

    // The image is what the lossy optimiser makes of it at that quality.
    EXPECT_EQ(readFile(site / "img/photo.png"), optimisedByHand(folder, fixture / "img/photo.png"));
}

TEST(FileOptionPanesHarness, APrependedFileIsSavedAndJoinedByTheNextBuild) {
    testing::TempFolder folder("pelorin-script-links");
    const fs::path fixture = copySite(folder);
    const json script = {
        {"steps",
         {{{"wait", "idle"}},
          {{"select", {{"files", {"js/main.js"}}}}},
          {{"wait", {{"visible", "syntaxCheckerStylePopUpButton"}}}},
          {{"set", {{"control", "segmentedControl"}, {"value", "Linked Files"}}}},
          {{"wait", {{"visible", "prependsTableView"}}}},
          // A stylesheet is refused; the library is taken.
          {{"linkDrop", {{"table", "prependsTableView"}, {"files", {"css/style.scss"}}, {"taken", false}}}},
          {{"linkDrop", {{"table", "prependsTableView"}, {"files", {"js/lib.js"}}, {"row", 0}}}},
          {{"wait", {{"ms", 4500}}}},
          {{"build", "site"}},
          {{"wait", "idle"}}}}};
    const ProcessResult run = runOnSite(folder, fixture, script);
    ASSERT_TRUE(run.succeeded()) << run.terminationStatus << run.standardError;

    const fs::path site = folder.path() / "home/projects/site";
    const json config = json::parse(readFile(site / "config.pelorin3"), nullptr, false);
    ASSERT_TRUE(config.is_object());
    const json links = config["manualImportLinks"]["/js/main.js"];
    ASSERT_EQ(links.size(), 1u) << config["manualImportLinks"].dump();
    EXPECT_EQ(links[0].value("linkedFileAbbreviatedPath", ""), "/js/lib.js");
    EXPECT_EQ(links[0].value("type", -1), 0);

    // The build joined the prepended file first.
    const std::string joined = readFile(site / "js/main.min.js");
    const std::size_t lib = joined.find("var LIB_NAME");
    const std::size_t main = joined.find("console.log(\"main \"");
    ASSERT_NE(lib, std::string::npos) << joined;
    ASSERT_NE(main, std::string::npos) << joined;
    EXPECT_LT(lib, main);
}

// A link made and taken away in the window: the linked file is built on its
// own again. A link that would make a loop is refused, and the alert's Help
// opens the help pages. (A prepended file is not built on its own, so its
// pane shows the placeholder in place of its options: the walk waits for
// the pages' switch, which every script shows.)
TEST(FileOptionPanesHarness, RemovingTheLastLinkGivesBackTheOutputActionAndARefusalOffersHelp) {
    testing::TempFolder folder("pelorin-script-unlink");
    const fs::path fixture = copySite(folder);
    json config = json::parse(readFile(fixture / "config.pelorin3"));
    config["projectSettings"]["languageDefaultsJS"]["autoOutputAction"] = 0;  // scripts are built
    std::ofstream(fixture / "config.pelorin3") << config.dump(2);
    const json linkedFiles = {{"set", {{"control", "segmentedControl"}, {"value", "Linked Files"}}}};
    const json script = {
        {"steps",
         {{{"wait", "idle"}},
          {{"select", {{"files", {"js/main.js"}}}}},
          {{"wait", {{"visible", "segmentedControl"}}}},
          linkedFiles,
          {{"wait", {{"visible", "prependsTableView"}}}},
          {{"linkDrop", {{"table", "prependsTableView"}, {"files", {"js/lib.js"}}, {"row", 0}}}},
          {{"tree", "linked.json"}},
          // The prepended file cannot take in the file that prepends it.
          {{"select", {{"files", {"js/lib.js"}}}}},
          {{"wait", {{"visible", "segmentedControl"}}}},
          linkedFiles,
          {{"wait", {{"visible", "prependsTableView"}}}},
          {{"answer", "Help"}},
          {{"linkDrop", {{"table", "prependsTableView"}, {"files", {"js/main.js"}}, {"taken", false}}}},
          // Taken away again.
          {{"select", {{"files", {"js/main.js"}}}}},
          {{"wait", {{"visible", "segmentedControl"}}}},
          linkedFiles,
          {{"wait", {{"visible", "prependsTableView"}}}},
          {{"select", {{"control", "prependsTableView"}, {"items", {"lib.js"}}}}},
          {{"keys", {{"control", "prependsTableView"}, {"key", "Delete"}}}},
          {{"tree", "unlinked.json"}},
          // Past the configuration file's write delay.
          {{"wait", {{"ms", 4500}}}},
          {{"wait", "idle"}}}}};
    const ProcessResult run = runOnSite(folder, fixture, script);
    ASSERT_TRUE(run.succeeded()) << run.terminationStatus << run.standardError;

    auto rows = [&](const char* tree) {
        const json table = testing::widgetNamed(
            json::parse(readFile(folder.path() / "out" / tree), nullptr, false), "prependsTableView");
        return table.value("rows", json::array()).size();
    };
    EXPECT_EQ(rows("linked.json"), 1u);
    EXPECT_EQ(rows("unlinked.json"), 0u);

    const json alerts = json::parse(readFile(folder.path() / "out/alerts.json"), nullptr, false);
    ASSERT_TRUE(alerts.is_array() && alerts.size() == 1u) << alerts.dump();
    EXPECT_EQ(alerts[0].value("messageText", ""), "Cannot Create Import Link");
    EXPECT_EQ(json::parse(readFile(folder.path() / "out/desktop-calls.json")),
              (json::array({{{"action", "openURL"}, {"arguments", {"https://mirrowdale.com/help/"}}}})));

    const json saved = json::parse(readFile(folder.path() / "home/projects/site/config.pelorin3"), nullptr, false);
    ASSERT_TRUE(saved.is_object());
    EXPECT_TRUE(saved["manualImportLinks"].value("/js/main.js", json::array()).empty()) << saved["manualImportLinks"];
    // Built on its own again, as its kind says.
    EXPECT_EQ(saved["files"]["/js/lib.js"].value("oA", -1), 0) << saved["files"].dump();
}

// A CoffeeScript file in the window: one footer button, no imports table,
// and its prepends and appends take CoffeeScript and JavaScript files; a
// literate CoffeeScript file takes only its own kind.
TEST(FileOptionPanesHarness, ACoffeeScriptFileLinksItsOwnKindsOfFile) {
    testing::TempFolder folder("pelorin-coffee-links");
    const fs::path fixture = copySite(folder);
    std::ofstream(fixture / "js/a.coffee") << "square = (x) -> x * x\n";
    std::ofstream(fixture / "js/b.coffee") << "cube = (x) -> x * x * x\n";
    std::ofstream(fixture / "js/c.litcoffee") << "A literate file.\n\n    half = (x) -> x / 2\n";
    std::ofstream(fixture / "js/d.litcoffee") << "Another.\n\n    twice = (x) -> x * 2\n";
    const json linkedFiles = {{"set", {{"control", "segmentedControl"}, {"value", "Linked Files"}}}};
    const json script = {
        {"steps",
         {{{"wait", "idle"}},
          {{"select", {{"files", {"js/a.coffee"}}}}},
          {{"wait", {{"visible", "transpilerStylePopUpButton"}}}},
          {{"tree", "options.json"}},
          linkedFiles,
          {{"wait", {{"visible", "prependsTableView"}}}},
          {{"linkDrop", {{"table", "prependsTableView"}, {"files", {"js/b.coffee"}}}}},
          {{"linkDrop", {{"table", "appendsTableView"}, {"files", {"js/lib.js"}}}}},
          {{"linkDrop", {{"table", "appendsTableView"}, {"files", {"js/c.litcoffee"}}, {"taken", false}}}},
          {{"tree", "linked.json"}},
          {{"select", {{"files", {"js/c.litcoffee"}}}}},
          {{"wait", {{"visible", "segmentedControl"}}}},
          linkedFiles,
          {{"wait", {{"visible", "prependsTableView"}}}},
          {{"linkDrop", {{"table", "prependsTableView"}, {"files", {"js/lib.js"}}, {"taken", false}}}},
          {{"linkDrop", {{"table", "prependsTableView"}, {"files", {"js/a.coffee"}}, {"taken", false}}}},
          {{"linkDrop", {{"table", "prependsTableView"}, {"files", {"js/d.litcoffee"}}}}},
          {{"tree", "literate.json"}},
          // Past the configuration file's write delay.
          {{"wait", {{"ms", 4500}}}}}}};
    const ProcessResult run = runOnSite(folder, fixture, script);
    ASSERT_TRUE(run.succeeded()) << run.terminationStatus << run.standardError;

    // Whether a widget of that name shows (the inspector keeps a hidden
    // copy of each footer bar besides the one it shows).
    auto visible = [](const json& tree, const std::string& name) {
        std::function<bool(const json&)> shows = [&](const json& node) {
            if (node.is_array()) return std::any_of(node.begin(), node.end(), shows);
            if (!node.is_object()) return false;
            if (node.value("objectName", "") == name && node.value("visible", false)) return true;
            return shows(node.value("children", json::array()));
        };
        return shows(tree);
    };
    auto rows = [](const json& tree, const char* table) {
        std::vector<std::string> texts;
        const json widget = testing::widgetNamed(tree, table);
        if (!widget.is_object()) return texts;
        for (const json& row : widget.value("rows", json::array())) texts.push_back(row.value("text", ""));
        return texts;
    };
    const json options = json::parse(readFile(folder.path() / "out/options.json"), nullptr, false);
    EXPECT_TRUE(visible(options, "singleButtonFooterButton"));
    EXPECT_FALSE(visible(options, "doubleButtonFooterSecondaryButton"));
    const json linked = json::parse(readFile(folder.path() / "out/linked.json"), nullptr, false);
    EXPECT_FALSE(visible(linked, "importsTableView"));
    EXPECT_TRUE(visible(linked, "importedBySectionView"));
    EXPECT_EQ(rows(linked, "prependsTableView"), std::vector<std::string>{"b.coffee"});
    EXPECT_EQ(rows(linked, "appendsTableView"), std::vector<std::string>{"lib.js"});
    const json literate = json::parse(readFile(folder.path() / "out/literate.json"), nullptr, false);
    EXPECT_EQ(rows(literate, "prependsTableView"), std::vector<std::string>{"d.litcoffee"});

    const json saved = json::parse(readFile(folder.path() / "home/projects/site/config.pelorin3"), nullptr, false);
    ASSERT_TRUE(saved.is_object());
    EXPECT_EQ(saved["manualImportLinks"].value("/js/a.coffee", json::array()).size(), 2u) << saved["manualImportLinks"];
    EXPECT_EQ(saved["manualImportLinks"].value("/js/c.litcoffee", json::array()).size(), 1u)
        << saved["manualImportLinks"];
}

// The image pane follows the optimisation it started: the sizes change as
// soon as the optimiser is through, the image still selected.
TEST(FileOptionPanesHarness, TheImagePaneShowsTheSizesOfTheOptimisationJustDone) {
    testing::TempFolder folder("pelorin-optimise-sizes");
    const fs::path fixture = copySite(folder);
    json config = json::parse(readFile(fixture / "config.pelorin3"));
    config["files"]["/img/photo.png"]["oT"] = 1;
    config["files"]["/img/photo.png"]["q"] = 40;
    std::ofstream(fixture / "config.pelorin3") << config.dump(2);
    ASSERT_NO_FATAL_FAILURE(saveNoisePicture(fixture / "img/photo.png", 320, 200, 777, 3));

    const json script = {{"steps",
                          {{{"wait", "idle"}},
                           {{"select", {{"files", {"img/photo.png"}}}}},
                           {{"wait", {{"visible", "optimizerTypePopUpButton"}}}},
                           {{"tree", "before.json"}},
                           {{"click", "singleButtonFooterButton"}},
                           {{"wait", "idle"}},
                           {{"tree", "after.json"}}}}};
    const ProcessResult run = runOnSite(folder, fixture, script);
    ASSERT_TRUE(run.succeeded()) << run.terminationStatus << run.standardError;

    auto said = [&](const char* tree, const char* label) {
        return testing::widgetNamed(json::parse(readFile(folder.path() / "out" / tree), nullptr, false), label)
            .value("text", std::string("(none)"));
    };
    // The optimised file is smaller, and the pane says so without being
    // chosen again.
    EXPECT_LT(fs::file_size(folder.path() / "home/projects/site/img/photo.png"), fs::file_size(fixture / "img/photo.png"));
    EXPECT_NE(said("after.json", "optimizedSizeLabel"), said("before.json", "optimizedSizeLabel"));
    EXPECT_NE(said("after.json", "reductionLabel"), said("before.json", "reductionLabel"));
}

// A PNG that was optimised over itself with the lossy optimiser before.
TEST(FileOptionPanesHarness, TheReoptimisationQuestionsThreeAnswers) {
    struct Case {
        const char* answer;
        bool optimised;
    } cases[] = {{"Cancel", false}, {"Skip This Image", false}, {"Optimize All Images", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        testing::TempFolder folder("pelorin-reoptimise");
        const fs::path fixture = copySite(folder);
        json config = json::parse(readFile(fixture / "config.pelorin3"));
        config["files"]["/img/photo.png"]["oT"] = 1;
        config["files"]["/img/photo.png"]["q"] = 40;
        config["files"]["/img/photo.png"]["oIPL"] = true;
        std::ofstream(fixture / "config.pelorin3") << config.dump(2);
        ASSERT_NO_FATAL_FAILURE(saveNoisePicture(fixture / "img/photo.png", 64, 64, 99, 4));
        const std::string original = readFile(fixture / "img/photo.png");

        const json script = {{"steps",
                              {{{"wait", "idle"}},
                               {{"select", {{"files", {"img/photo.png"}}}}},
                               {{"wait", {{"visible", "optimizerTypePopUpButton"}}}},
                               {{"answer", c.answer}},
                               {{"click", "singleButtonFooterButton"}},
                               {{"wait", "idle"}}}}};
        const ProcessResult run = runOnSite(folder, fixture, script);
        ASSERT_TRUE(run.succeeded()) << run.terminationStatus << run.standardError;

        const json alerts = json::parse(readFile(folder.path() / "out/alerts.json"), nullptr, false);
        ASSERT_TRUE(alerts.is_array() && alerts.size() == 1u) << alerts.dump();
        EXPECT_NE(alerts[0].dump().find("Image Quality Warning"), std::string::npos) << alerts.dump();
        EXPECT_NE(alerts[0].dump().find("The image \\\"photo.png is about to be replaced"), std::string::npos)
            << alerts.dump();

        const std::string now = readFile(folder.path() / "home/projects/site/img/photo.png");
        if (!c.optimised) {
            EXPECT_EQ(now, original);
            continue;
        }
        EXPECT_EQ(now, optimisedByHand(folder, fixture / "img/photo.png"));
    }
}

}  // namespace
}  // namespace pelorin
