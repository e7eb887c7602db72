// The inspector of a narrow window, in the real window driven through
// pelorin-ui-harness: the packages pane's tasks show their whole titles,
// wrapped where the inspector is too narrow for them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BuildPaths.h"
#include "platform/Process.h"
#include "platform/testing/TempFolder.h"
#include "ui/testing/HarnessRun.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One harness run captures the widget tree after the packages pane is opened, and the checks read
// that single capture, so each button must be present, visible and unclipped at the same moment.
TEST(NarrowInspectorWindow, ThePackageTasksShowTheirWholeTitles) {
    testing::TempFolder folder{"pelorin-narrow-inspector"};
    fs::create_directories(folder.path() / "home");
    // The window size belongs to the whole run, not to a step. The second idle wait stands between
    // the click and the capture so that the tree is not taken while the pane is still opening.
    const json script{{"windowSize", {900, 640}},
                      {"steps",
                       {{{"wait", "idle"}},
                        {{"click", "commandModeButtonPackages"}},
                        {{"wait", "idle"}},
                        {{"tree", "packages.json"}}}}};
    const ProcessResult r = testing::runHarness(script, folder.path() / "script.json",
                                                fs::path(PELORIN_TESTDATA_DIR) / "ui/screens/site",
                                                folder.path() / "home", folder.path() / "out");
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;
    const json tree = testing::readJson(folder.path() / "out/packages.json");
    for (const char* name : {"tasksInstallCustomPackageButton", "tasksInstallFromPackageJSONButton",
                             "tasksUpdateAllPackagesButton", "tasksPruneButton"}) {
        const json task = testing::widgetNamed(tree, name);
        // value() throws on json that is not an object, so this stops the test with the button's
        // name before its properties are read.
        ASSERT_TRUE(task.is_object()) << name;
        // The defaults differ: a missing visible entry fails, a missing clipped entry passes.
        EXPECT_TRUE(task.value("visible", false)) << name;
        EXPECT_FALSE(task.value("clipped", false)) << name << ": " << task.dump();
    }
}

}  // namespace
}  // namespace pelorin
