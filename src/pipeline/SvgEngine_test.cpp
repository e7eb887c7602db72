/*
 * Tests how a plug-in mask becomes a list of names, and runs the real svgo on an SVG that is both
 * input and output. The run goes through optimize with a request built here, so no model or plan
 * is needed. A valid file must shrink, and a damaged one must stay byte for byte as it was.
 */
#include "pipeline/SvgEngine.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "pipeline/EngineTesting.h"
#include "pipeline/ImageFixtures.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using V = std::vector<std::string>;

TEST(SvgEngine, PlugInsComeInTheTableOrderNotBitOrder) {
    EXPECT_EQ(SvgEngine::plugins(0), V{});
    EXPECT_EQ(SvgEngine::plugins(0b1011), (V{"removeDoctype", "removeComments", "cleanupAttrs"}));
    // Bits without a plug-in and bits above the table are ignored.
    EXPECT_EQ(SvgEngine::plugins((std::int64_t{1} << 33) | (std::int64_t{1} << 35) | (std::int64_t{1} << 36) |
                                 (std::int64_t{1} << 50)),
              V{});
    // Given out of order on purpose; mergeStyles is the table's last row.
    EXPECT_EQ(SvgEngine::plugins((std::int64_t{1} << 46) | (std::int64_t{1} << 5) | (std::int64_t{1} << 39)),
              (V{"removeTitle", "removeScriptElement", "mergeStyles"}));
    // -1 sets every bit: positions 0 to 46 make 47, less the three without a plug-in, which leaves
    // 44.
    EXPECT_EQ(SvgEngine::plugins(-1).size(), 44u);
}

ResolvedStep svgStep(const std::string& in, const std::string& out) {
    return ResolvedStep{PipelineStep{EngineID::svgo}, EngineID::svgo.descriptor(), in, out, {}};
}

// Mirrors the JSON that makePlan builds. optimize writes the step's paths over both path fields
// before the run, so the values set here do not reach the script.
ToolRunner::Request svgoRequest(const fs::path& folder, const V& plugins) {
    nlohmann::json p;
    p["appNodeModulesFolderFullPath"] = BundledTools::nodeModulesFolderPath();
    p["inputFullPath"] = "";
    p["outputFullPath"] = "";
    p["prettyBool"] = false;
    p["multipassBool"] = true;
    p["plugins"] = plugins;
    ToolRunner::Request request;
    request.executablePath = BundledTools::nodeExecutablePath();
    request.arguments = ScriptTemplate("svgoAPI", "js", "SVGO").nodeArguments(p.dump());
    request.workingDirectory = folder.string();
    request.environment = BundledTools::launchEnvironment({{"PATH", "/usr/bin:/bin"}});
    request.outputFolderToCreate = folder.string();
    return request;
}

TEST(SvgEngine, OptimisesInPlaceAndKeepsADamagedFileAsItIs) {
    pelorin::testing::TempFolder tempFolder("pelorin-engine-svg");
    const fs::path& folder = tempFolder.path();
    fs::create_directories(folder);
    const std::string in = (folder / "a.svg").string();
    testing::writeAll(in, testing::svgText());
    const std::string before = testing::readAll(in);
    // Bit 39 is added for removeScriptElement, which the check for "<script" below relies on.
    EngineOutcome done = testing::awaitOutcome(SvgEngine::optimize(
        svgoRequest(folder, SvgEngine::plugins(124252866928607 | (std::int64_t{1} << 39))), svgStep(in, in)));
    EXPECT_EQ(done.resultType, LPCompilerResultType::success) << done.messages.at(0);
    const std::string after = testing::readAll(in);
    EXPECT_LT(after.size(), before.size());
    EXPECT_EQ(after.find("<script"), std::string::npos) << after;
    EXPECT_EQ(after.find("<metadata"), std::string::npos) << after;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(done.messages.at(0).rfind("SVGO: ", 0), 0u);

    // Neither element is closed, so svgo cannot parse the file and the failure comes from the
    // tool's own error output.
    const std::string broken = "<svg xmlns=\"http://www.w3.org/2000/svg\"><g>";
    testing::writeAll(in, broken);
    EngineOutcome failed =
        testing::awaitOutcome(SvgEngine::optimize(svgoRequest(folder, {"removeComments"}), svgStep(in, in)));
    EXPECT_EQ(failed.resultType, LPCompilerResultType::error);
    EXPECT_EQ(failed.messages.at(0).rfind("SVGO failed with this error: ", 0), 0u) << failed.messages.at(0);
    EXPECT_EQ(testing::readAll(in), broken);
    // Runs after both the success and the failure, so it covers the temporary files of each.
    for (const auto& e : fs::directory_iterator(folder))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

}  // namespace
}  // namespace pelorin
