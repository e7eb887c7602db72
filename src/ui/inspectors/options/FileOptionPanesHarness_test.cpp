// The option panes in the real program: options chosen in the window's
// panes reach the project's configuration file, and the next build runs
// the tools with them (a stylesheet, a script and an image; the image is
// compared with the optimiser run by hand).
#include <gtest/gtest.h>

#include <QImage>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "BuildPaths.h"
#include "platform/Process.h"
#include "platform/testing/TempFolder.h"
#include "ui/testing/HarnessTesting.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(FileOptionPanesHarness, ChosenOptionsAreSavedAndUsedByTheNextBuild) {
    testing::TempFolder folder("pelorin-file-options");
    const fs::path fixture = folder.path() / "site";
    fs::copy(fs::path(PELORIN_TESTDATA_DIR) / "ui/fileoptions/site", fixture, fs::copy_options::recursive);
    fs::create_directories(fixture / "img");
    // Noise, so that the lossy optimiser's result is the smaller file.
    QImage picture(320, 200, QImage::Format_ARGB32);
    std::uint32_t seed = 12345;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            picture.setPixel(x, y, qRgba(x * 4 % 256, y * 3 % 256, static_cast<int>(seed >> 24), 255));
        }
    }
    ASSERT_TRUE(picture.save(QString::fromStdString((fixture / "img/photo.png").string())));

    const json script = {
        {"steps",
         {{{"wait", "idle"}},
          // A project just added rewrites and rereads its configuration
          // file once: options are chosen after that.
          {{"wait", {{"ms", 6000}}}},
          {{"wait", "idle"}},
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
    const fs::path scriptFile = folder.path() / "script.json";
    std::ofstream(scriptFile) << script.dump();
    const fs::path home = folder.path() / "home";
    const fs::path output = folder.path() / "out";
    fs::create_directories(home);
    fs::create_directories(output);

    ProcessOptions o;
    o.executable = testing::harnessProgram().string();
    o.arguments = {"--fixture", fixture.string(), "--home", home.string(), scriptFile.string(), output.string()};
    o.environment = testing::offscreenEnvironment();
    const ProcessResult run = Process::runSync(o);
    ASSERT_TRUE(run.succeeded()) << run.terminationStatus << run.standardError;

    const fs::path site = home / "projects/site";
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
    ProcessOptions byHand;
    byHand.executable = (fs::path(PELORIN_SOURCE_DIR) / "engines/imageoptimizers/pngquant").string();
    byHand.arguments = {"--output", (folder.path() / "by-hand.png").string(), "--quality=0-40", "--strip",
                        "--speed=1", "--", (fixture / "img/photo.png").string()};
    ASSERT_TRUE(Process::runSync(byHand).succeeded());
    EXPECT_EQ(readFile(site / "img/photo.png"), readFile(folder.path() / "by-hand.png"));
}

TEST(FileOptionPanesHarness, APrependedFileIsSavedAndJoinedByTheNextBuild) {
    testing::TempFolder folder("pelorin-script-links");
    const fs::path fixture = folder.path() / "site";
    fs::copy(fs::path(PELORIN_TESTDATA_DIR) / "ui/fileoptions/site", fixture, fs::copy_options::recursive);
    const json script = {
        {"steps",
         {{{"wait", "idle"}},
          {{"wait", {{"ms", 6000}}}},
          {{"wait", "idle"}},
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
    const fs::path scriptFile = folder.path() / "script.json";
    std::ofstream(scriptFile) << script.dump();
    const fs::path home = folder.path() / "home";
    const fs::path output = folder.path() / "out";
    fs::create_directories(home);
    fs::create_directories(output);
    ProcessOptions o;
    o.executable = testing::harnessProgram().string();
    o.arguments = {"--fixture", fixture.string(), "--home", home.string(), scriptFile.string(), output.string()};
    o.environment = testing::offscreenEnvironment();
    const ProcessResult run = Process::runSync(o);
    ASSERT_TRUE(run.succeeded()) << run.terminationStatus << run.standardError;

    const fs::path site = home / "projects/site";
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

// A PNG that was optimised over itself with the lossy optimiser before.
TEST(FileOptionPanesHarness, TheReoptimisationQuestionsThreeAnswers) {
    struct Case {
        const char* answer;
        bool optimised;
    } cases[] = {{"Cancel", false}, {"Skip This Image", false}, {"Optimize All Images", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        testing::TempFolder folder("pelorin-reoptimise");
        const fs::path fixture = folder.path() / "site";
        fs::copy(fs::path(PELORIN_TESTDATA_DIR) / "ui/fileoptions/site", fixture, fs::copy_options::recursive);
        json config = json::parse(readFile(fixture / "config.pelorin3"));
        config["files"]["/img/photo.png"]["oT"] = 1;
        config["files"]["/img/photo.png"]["q"] = 40;
        config["files"]["/img/photo.png"]["oIPL"] = true;
        std::ofstream(fixture / "config.pelorin3") << config.dump(2);
        fs::create_directories(fixture / "img");
        QImage picture(64, 64, QImage::Format_ARGB32);
        std::uint32_t seed = 99;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                seed = seed * 1664525u + 1013904223u;
                picture.setPixel(x, y, qRgba(x * 4, y * 4, static_cast<int>(seed >> 24), 255));
            }
        }
        ASSERT_TRUE(picture.save(QString::fromStdString((fixture / "img/photo.png").string())));
        const std::string original = readFile(fixture / "img/photo.png");

        const json script = {{"steps",
                              {{{"wait", "idle"}},
                               {{"wait", {{"ms", 6000}}}},
                               {{"wait", "idle"}},
                               {{"select", {{"files", {"img/photo.png"}}}}},
                               {{"wait", {{"visible", "optimizerTypePopUpButton"}}}},
                               {{"answer", c.answer}},
                               {{"click", "singleButtonFooterButton"}},
                               {{"wait", "idle"}}}}};
        const fs::path scriptFile = folder.path() / "script.json";
        std::ofstream(scriptFile) << script.dump();
        const fs::path home = folder.path() / "home";
        const fs::path output = folder.path() / "out";
        fs::create_directories(home);
        fs::create_directories(output);
        ProcessOptions o;
        o.executable = testing::harnessProgram().string();
        o.arguments = {"--fixture", fixture.string(), "--home", home.string(), scriptFile.string(), output.string()};
        o.environment = testing::offscreenEnvironment();
        const ProcessResult run = Process::runSync(o);
        ASSERT_TRUE(run.succeeded()) << run.terminationStatus << run.standardError;

        const json alerts = json::parse(readFile(output / "alerts.json"), nullptr, false);
        ASSERT_TRUE(alerts.is_array() && alerts.size() == 1u) << alerts.dump();
        EXPECT_NE(alerts[0].dump().find("Image Quality Warning"), std::string::npos) << alerts.dump();
        EXPECT_NE(alerts[0].dump().find("The image \\\"photo.png is about to be replaced"), std::string::npos)
            << alerts.dump();

        const std::string now = readFile(home / "projects/site/img/photo.png");
        if (!c.optimised) {
            EXPECT_EQ(now, original);
            continue;
        }
        ProcessOptions byHand;
        byHand.executable = (fs::path(PELORIN_SOURCE_DIR) / "engines/imageoptimizers/pngquant").string();
        byHand.arguments = {"--output", (folder.path() / "by-hand.png").string(), "--quality=0-40", "--strip",
                            "--speed=1", "--", (fixture / "img/photo.png").string()};
        ASSERT_TRUE(Process::runSync(byHand).succeeded());
        EXPECT_EQ(now, readFile(folder.path() / "by-hand.png"));
    }
}

}  // namespace
}  // namespace pelorin
