// A language default changed on its settings page, in the real window
// driven by pelorin-ui-harness, reaches the next build of a file that has
// no setting of its own: the Sass page's output style set to compressed
// (existing files skipped when asked) and the application quit; a new Sass
// file then added to the project folder, and on the next start the project
// refreshed and built. The new file's output is what Dart Sass gives by
// hand with that style; the existing file keeps its own expanded style.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "BuildPaths.h"
#include "pipeline/BundledTools.h"
#include "pipeline/ToolRunner.h"
#include "platform/Process.h"
#include "platform/testing/TempFolder.h"
#include "ui/testing/HarnessRun.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using testing::readFile;

// The style sheet without the source map comment a development build adds.
std::string withoutSourceMapComment(const std::string& css) {
    std::string text = std::regex_replace(css, std::regex(R"(/\*# sourceMappingURL=[^*]*\*/\s*)"), "");
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

constexpr const char* kSass = "$c: #333;\nbody {\n  color: $c;\n  .a { margin: 0 }\n}\n";

class LanguageDefaultBuildTest : public ::testing::Test {
protected:
    // Dart Sass of the engines folder run by hand on `source`.
    std::string byHand(const std::string& style) {
        const fs::path in = folder_.path() / "hand" / "in.scss";
        const fs::path out = folder_.path() / "hand" / ("out-" + style + ".css");
        fs::create_directories(in.parent_path());
        std::ofstream(in) << kSass;
        ToolRunner::Request request;
        request.executablePath = BundledTools::resourcePath("engines/dart-sass/x86/dart");
        request.arguments = {BundledTools::resourcePath("engines/dart-sass/x86/sass.snapshot"), "--style=" + style,
                             "--no-source-map", in.string(), out.string()};
        request.workingDirectory = in.parent_path().string();
        ToolRunner::Result result = ToolRunner::runBlocking(request);
        EXPECT_TRUE(fs::exists(out)) << "dart sass by hand failed";
        return withoutSourceMapComment(readFile(out));
    }

    testing::TempFolder folder_;
};

TEST_F(LanguageDefaultBuildTest, SassOutputStyleChangedOnThePageCompressesTheNextNewFile) {
    const fs::path fixture = folder_.path() / "fixture";
    fs::create_directories(fixture / "site/css");
    std::ofstream(fixture / "site/css/site.scss") << kSass;
    const fs::path home = folder_.path() / "home";
    fs::create_directories(home);
    // Runs the harness in the kept home; its output goes to `out`.
    auto harness = [&](const json& script, const std::string& out) {
        return testing::runHarness(script, folder_.path() / (out + ".json"), fixture, home, folder_.path() / out,
                                   std::chrono::minutes(5));
    };
    const json change{
        {"projects", {"site"}},
        {"steps",
         {{{"wait", "idle"}},
          // Settings edited while the first refresh of the project runs
          // would be read back from its configuration file.
          {{"wait", {{"control", "spinnerLabel"}, {"text", "Refresh complete"}}}},
          {{"select", {{"project", "site"}}}},
          {{"click", "commandModeButtonSettings"}},
          {{"select", {{"control", "settingsOutlineView"}, {"items", {"CSS"}}}}},
          {{"select", {{"control", "settingsOutlineView"}, {"items", {"Sass"}}}}},
          {{"answer", "Skip"}},
          {{"set", {{"control", "outputStylePopUpButton"}, {"value", "Compressed"}}}},
          {{"wait", "idle"}}}}};
    ProcessResult first = harness(change, "change");
    ASSERT_EQ(first.terminationStatus, 0) << first.standardError;

    const fs::path css = home / "projects/fixture/site/css";
    std::ofstream(css / "fresh.scss") << kSass;
    const json build{{"projects", json::array()},
                     {"steps",
                      {{{"wait", "idle"}},
                       {{"wait", {{"control", "spinnerLabel"}, {"text", "Refresh complete"}}}},
                       {{"wait", "idle"}},
                       {{"build", "site"}},
                       {{"wait", "idle"}}}}};
    ProcessResult second = harness(build, "build");
    ASSERT_EQ(second.terminationStatus, 0) << second.standardError;

    const json alerts = json::parse(readFile(folder_.path() / "change/alerts.json"));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].value("messageText", ""), "Existing Files Will Be Modified");

    ASSERT_TRUE(fs::exists(css / "fresh.css"));
    EXPECT_EQ(withoutSourceMapComment(readFile(css / "fresh.css")), byHand("compressed"));
    // The existing file was skipped: it keeps the style it had.
    EXPECT_EQ(withoutSourceMapComment(readFile(css / "site.css")), byHand("expanded"));
}

}  // namespace
}  // namespace pelorin
