/*
 * Tests the engine at two levels. The outcome table feeds made-up exit statuses and error texts to
 * the judging function without starting a process. The fixture's tests run the real script through
 * node in a temporary folder and compare what it writes with a direct call of the lightningcss
 * package. They build their parameters themselves, so the planning step is not exercised here.
 */
#include "pipeline/LightningCSSEngine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pipeline/BundledTools.h"
#include "pipeline/ScriptTemplate.h"
#include "pipeline/EngineTesting.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using R = LPCompilerResultType;

using testing::readAll;
using testing::writeAll;

// Each row holds exit status, standard error, expected type and expected message. The text is
// trimmed first: a lone space counts as no text and gives the unknown error, and "w\n" is reported
// as "w".
TEST(LightningCSSEngineOutcomeTest, OutcomeFollowsExitStatusAndStandardError) {
    testing::expectOutcomes(
        LightningCSSEngine::outcomeFor,
        {
            {1, "in.css:1:3: Unexpected token", R::error,
             "LightningCSS failed to minify the output: in.css:1:3: Unexpected token"},
            {1, " ", R::error, "LightningCSS failed because an unknown error occurred."},
            {0, "w\n", R::warning, "LightningCSS minified the output with warnings:\n\nw"},
            {0, "", R::success, "LightningCSS minified the output successfully."},
        });
}

// The real script with node, against lightningcss run by hand, in a folder
// whose name would break a script that had its values pasted in.
class LightningCSSEngineTest : public ::testing::Test {
protected:
    // Flex layout and user-select need vendor prefixes in old browsers but not in new ones, so the
    // output depends on the browsers list.
    void SetUp() override {
        root = tempFolder_.path();
        writeAll(root / "css/in.css", ".a {\n  display: flex;\n  color: #ff0000;\n  user-select: none;\n}\n");
    }
    void TearDown() override { tempFolder_.remove(); }

    // These are the same six keys that makePlan sends; a key added or renamed there has to change
    // here too.
    json parameters(const std::string& browsers) const {
        json p;
        p["writeSourceMapBool"] = false;
        p["inputFullPath"] = (root / "css/in.css").string();
        p["outputFullPath"] = (root / "out/in.css").string();
        p["outputFilename"] = "in.css";
        p["browsersListString"] = browsers;
        p["appBundleNodeModulesPath"] = BundledTools::nodeModulesFolderPath();
        return p;
    }

    EngineOutcome minify(const json& p) {
        return testing::awaitOutcome(LightningCSSEngine::minify(
            testing::nodeTemplateRequest(root, "cssLightningAPI", "mjs", "LightningCSS", "module", p)));
    }

    // The script expects the modules folder, the stylesheet and the browsers list as arguments 1
    // to 3. Only the last two are passed here, so the helper has to supply the first.
    std::string byHand(const std::string& browsers) const {
        return testing::nodeByHand(
            "const nm = process.argv[1], fs = require('fs');"
            "const l = require(nm + '/lightningcss'), b = require(nm + '/browserslist');"
            "const r = l.transform({filename: process.argv[2], code: fs.readFileSync(process.argv[2]), minify: true,"
            " targets: l.browserslistToTargets(b(process.argv[3]))});"
            "process.stdout.write(r.code.toString());",
            {(root / "css/in.css").string(), browsers});
    }

    pelorin::testing::TempFolder tempFolder_{testing::scriptBreakingName("pelorin-lightning-")};
    fs::path root;
};

TEST_F(LightningCSSEngineTest, MinifiedOutputMatchesByHandForTheBrowsersList) {
    for (const std::string browsers : {"safari 8, ie 11", "chrome 120"}) {
        SCOPED_TRACE(browsers);
        const EngineOutcome outcome = minify(parameters(browsers));
        EXPECT_EQ(outcome.resultType, R::success) << outcome.messages.at(0);
        EXPECT_EQ(readAll(root / "out/in.css"), byHand(browsers));
    }
    // Guards the loop above: if the browsers list had no effect on either side, both comparisons
    // would still match, but these two outputs would then be equal.
    EXPECT_NE(byHand("safari 8, ie 11"), byHand("chrome 120"));
}

TEST_F(LightningCSSEngineTest, SourceMapPointsAtTheInputAndAnErrorKeepsTheLastOutput) {
    json p = parameters("chrome 120");
    p["writeSourceMapBool"] = true;
    ASSERT_EQ(minify(p).resultType, R::success);
    const std::string good = readAll(root / "out/in.css");
    EXPECT_NE(good.find("sourceMappingURL=in.css.map"), std::string::npos) << good;
    // With exceptions switched off, a malformed map parses to a discarded value, which fails the
    // object check instead of throwing.
    const json map = json::parse(readAll(root / "out/in.css.map"), nullptr, false);
    ASSERT_TRUE(map.is_object());
    // Sources are relative to the map's own folder, so from out/ the stylesheet is ../css/in.css.
    EXPECT_EQ(map["sources"], json::array({"../css/in.css"}));

    // The broken stylesheet is compiled to the same output path, so finding the earlier text there
    // afterwards shows that a failed run did not overwrite it.
    writeAll(root / "css/in.css", ".a { color: red; }\n}}{\n@media (");
    const EngineOutcome failed = minify(p);
    EXPECT_EQ(failed.resultType, R::error);
    EXPECT_TRUE(failed.messages.at(0).starts_with("LightningCSS failed to minify the output: ")) << failed.messages.at(0);
    EXPECT_EQ(readAll(root / "out/in.css"), good);
}

}  // namespace
}  // namespace pelorin
