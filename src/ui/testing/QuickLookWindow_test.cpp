// Quick look in the real window, driven by pelorin-ui-harness: the space bar
// in the files list opens the preview that suits the selected file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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


TEST(QuickLookWindow, TheSpaceBarPreviewsSourceAndOtherFilesInTheirWindows) {
    testing::TempFolder folder{"quick-look-window"};
    const fs::path site = folder.path() / "site";
    fs::create_directories(site / "css");
    std::ofstream(site / "css/site.scss") << "$x: 1px;\n.a { width: $x; }\n";
    std::ofstream(site / "index.html") << "<h1>Hi</h1>\n";
    const json script{{"projects", {"."}},
                      {"steps",
                       {{{"wait", "idle"}},
                        {{"select", {{"project", "site"}}}},
                        {{"wait", "idle"}},
                        {{"select", {{"control", "filesOutlineView"}, {"items", {"site.scss"}}}}},
                        {{"keys", {{"control", "filesOutlineView"}, {"key", "Space"}}}},
                        {{"wait", {{"visible", "SourcePreviewPanel"}}}},
                        {{"tree", "source.json"}},
                        {{"select", {{"control", "filesOutlineView"}, {"items", {"index.html"}}}}},
                        {{"wait", {{"visible", "filePreviewWindow"}}}},
                        {{"tree", "plain.json"}}}}};
    std::ofstream(folder.path() / "script.json") << script.dump(2);
    ProcessOptions o;
    o.executable = kHarness.string();
    o.arguments = {"--fixture", site.string(), (folder.path() / "script.json").string(),
                   (folder.path() / "out").string()};
    std::map<std::string, std::string> environment = testing::offscreenEnvironment();
    o.environment = environment;
    o.timeout = std::chrono::minutes(8);
    const ProcessResult r = Process::runSync(o);
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;

    const auto tree = [&](const char* name) {
        std::ifstream in(folder.path() / "out" / name);
        std::stringstream s;
        s << in.rdbuf();
        return json::parse(s.str(), nullptr, false);
    };
    const json source = tree("source.json");
    EXPECT_EQ(testing::widgetNamed(source, "titleLabel").value("text", ""), "site.scss");
    // A selection change while the source preview is open moves it to the
    // other kind of window: one preview window at a time.
    const json plain = tree("plain.json");
    EXPECT_FALSE(testing::widgetNamed(plain, "SourcePreviewPanel").value("visible", true));
    EXPECT_TRUE(testing::widgetNamed(plain, "filePreviewWindow").value("visible", false));
    EXPECT_EQ(testing::widgetNamed(plain, "previewTitle").value("text", ""), "index.html");
}

}  // namespace
}  // namespace pelorin
