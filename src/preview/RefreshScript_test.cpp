// The page's refresh script (resources/engines/server/pnrp.js), run by node
// in a small stand-in of a browser page: how it connects, swaps stylesheets,
// reloads, resets to the root, syncs and reconnects.
#include "BuildPaths.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pelorin {
namespace {

TEST(RefreshScriptTest, CarriesOutEveryCommandInAPage) {
    const char* searchPath = std::getenv("PATH");
    const std::string node = Process::findExecutable("node", searchPath ? searchPath : "");
    if (node.empty()) GTEST_SKIP() << "node is not installed";
    ProcessOptions options;
    options.executable = node;
    options.arguments = {PELORIN_TESTDATA_DIR "/preview/pnrp-harness.js",
                         PELORIN_SOURCE_DIR "/resources/engines/server/pnrp.js"};
    options.timeout = std::chrono::seconds(60);
    auto result = Process(std::move(options)).run();
    EXPECT_TRUE(result.succeeded()) << result.standardOutput << result.standardError;
    EXPECT_EQ(result.standardOutput, "ok\n");
}

}  // namespace
}  // namespace pelorin
