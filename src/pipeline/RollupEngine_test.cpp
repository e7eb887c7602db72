/*
 * Exercises the engine from plain text helpers up to the finished outcome without running a plan:
 * plans are only asked for their kind, and outcomes come from hand-made tool results. The fixture
 * builds a project model over a temporary folder, with one JavaScript and one TypeScript file. Its
 * tests change settings on the model or the file and then ask for the parameters again, so
 * settings made early in a test still hold in its later blocks.
 */
#include "pipeline/RollupEngine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "log/StandardResult.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/TaskGroupTestModel.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using R = LPCompilerResultType;

TEST(RollupEngineNamesTest, ModuleNamesAreValidIdentifiers) {
    // The name ends at the first dot after any leading dots, so main.bundle.js gives main and
    // .hidden.js gives hidden. Characters an identifier cannot hold become underscores, while $
    // stays. A name that starts badly or is reserved also gets an underscore in front: -x first
    // turns into _x and then into __x. NaN is treated like a reserved word although it is only a
    // global. A name with nothing left, as in "...", falls back to pelorinModule.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/o/main.js", "main"},           {"/o/main.bundle.js", "main"}, {"/o/my-lib.js", "my_lib"},
        {"/o/2d.js", "_2d"},              {"/o/Class.js", "_Class"},     {"/o/default.js", "_default"},
        {"/o/-x.js", "__x"},              {"/o/.hidden.js", "hidden"},   {"/o/...", "pelorinModule"},
        {"/o/$jq.js", "$jq"},             {"/o/NaN.js", "_NaN"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(RollupEngine::moduleName(path), name) << path;
}

TEST(RollupEngineNamesTest, FormatsReplacementsAndExternals) {
    EXPECT_EQ(RollupEngine::formatName(BundleFormat::system), "system");
    EXPECT_EQ(RollupEngine::formatName(BundleFormat::esm), "esm");
    EXPECT_EQ(RollupEngine::formatName(BundleFormat::none), std::nullopt);
    // The cast makes a value that has no format name, as a stored number could; it must give
    // nothing, not a neighbouring format.
    EXPECT_EQ(RollupEngine::formatName(static_cast<BundleFormat>(7)), std::nullopt);

    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // One entry for each rule: a variable that is known, a variable that is not, quotes around
    // both halves, and an empty target.
    const std::vector<std::string> entries{"process.env.NODE_ENV:::$NODE_ENV", "API:::$API_URL",
                                           "'quoted':::'v'", ":::nothing"};
    // $NODE_ENV becomes production, $API_URL has no variable and stays as literal text, the single
    // quotes are stripped, and the entry without a target is dropped. The order of the entries is
    // kept.
    EXPECT_EQ(RollupEngine::replacements(entries, std::vector<std::string>{"NODE_ENV:::production"}),
              (Pairs{{"process.env.NODE_ENV", "production"}, {"API", "$API_URL"}, {"quoted", "v"}}));
    // Without any project variables there are no replacements at all.
    EXPECT_TRUE(RollupEngine::replacements(entries, std::nullopt).empty());

    // The text before the separator is the module, which may itself contain @ and a slash. lodash
    // names no global, so it appears among the modules only; the entry with an empty module name
    // appears in neither.
    const RollupEngine::Externals outside = RollupEngine::externals(
        std::vector<std::string>{"jquery:::$", "@scope/lib:::ScopeLib", "lodash", ":::G"});
    EXPECT_EQ(outside.modules, (std::vector<std::string>{"jquery", "@scope/lib", "lodash"}));
    EXPECT_EQ(outside.globals, (std::map<std::string, std::string>{{"jquery", "$"}, {"@scope/lib", "ScopeLib"}}));
}

class RollupEngineTest : public ::testing::Test {
protected:
    // The order matters: the model takes the root path, and the files come from the model. js and
    // ts are plain pointers obtained from the model, so they must not be used once it is replaced.
    void SetUp() override {
        root = tempFolder_.path();
        fs::create_directories(root);
        model = std::make_unique<testing::TaskGroupTestModel>(root.string());
        js = model->file<LPFileJS>("js/main.js", LPFileTypeJavaScript, std::string("min/main.js"), 0, "LPFileJS");
        ts = model->file<LPFileTS>("ts/main.ts", LPFileTypeTypeScript, std::string("ts/main.js"), 0, "LPFileTS");
        result = StandardResult::create(root.string() + "/js/main.js", root.string(), "Site", 1);
    }
    void TearDown() override { tempFolder_.remove(); }

    // Reads the parameters back as JSON. The input path differs from the file's own path on
    // purpose, which shows which of the two each value comes from.
    json parameters(const LPFile& file) {
        const auto text = RollupEngine::scriptParameters(
            file, "/step/in.js", root.string() + "/min/main.bundle.js", std::nullopt, *result);
        // An ASSERT macro cannot be used in a function that returns a value, so a missing text is
        // recorded here and a null JSON value is returned.
        EXPECT_TRUE(text.has_value());
        return text ? json::parse(*text) : json();
    }

    pelorin::testing::TempFolder tempFolder_{"pelorin-rollup"};
    fs::path root;
    std::unique_ptr<testing::TaskGroupTestModel> model;
    LPFileJS* js = nullptr;
    LPFileTS* ts = nullptr;
    std::shared_ptr<StandardResult> result;
};

TEST_F(RollupEngineTest, ParametersFollowTheProjectsRollupSettings) {
    json p = parameters(*js);
    EXPECT_EQ(p["outputFormat"], "iife");
    // The output is min/main.bundle.js, and the module name stops at its first dot.
    EXPECT_EQ(p["outputName"], "main");
    EXPECT_EQ(p["inputFullPath"], "/step/in.js");
    EXPECT_EQ(p["treeshake"]["moduleSideEffects"], true);
    EXPECT_TRUE(p["context"].is_null());
    // The project root's folder comes first, then the one beside the source file. The second
    // follows js/main.js, not the /step/in.js that is actually read.
    EXPECT_EQ(p["resolveModulePaths"],
              json::array({root.string() + "/node_modules", root.string() + "/js/node_modules"}));
    EXPECT_EQ(p["useBabel"], false);
    EXPECT_EQ(p["moduleId"], "undefinedModule");

    // Format 5 is expected as "system" below, transpiler style 1 switches Babel on and source map
    // style 3 switches source maps on.
    js->setBundleFormat(std::int64_t{5});
    js->setTranspilerStyle(std::int64_t{1});
    js->setSourceMapStyle(std::int64_t{3});
    model->settings->setRollupTreeshakingModuleSideEffects(false);
    // A context of nothing but white space counts as unset, so null is still expected.
    model->settings->setRollupContext(std::string(" \n "));
    model->settings->setRollupReplacementEntries(std::vector<std::string>{"process.env.NODE_ENV:::$NODE_ENV"});
    // Replacements need both lists, so the variable entries are set along with the replacement
    // entries.
    model->settings->setEnvironmentVariableEntries(std::vector<std::string>{"NODE_ENV:::production"});
    model->settings->setRollupExternalEntries(std::vector<std::string>{"jquery:::$"});
    p = parameters(*js);
    EXPECT_EQ(p["outputFormat"], "system");
    // Switching module side effects off gives the text "no-external", not the value false.
    EXPECT_EQ(p["treeshake"]["moduleSideEffects"], "no-external");
    EXPECT_TRUE(p["context"].is_null());
    EXPECT_EQ(p["replacements"], (json{{"process.env.NODE_ENV", "production"}}));
    EXPECT_EQ(p["externals"], json::array({"jquery"}));
    EXPECT_EQ(p["globals"], (json{{"jquery", "$"}}));
    EXPECT_EQ(p["useBabel"], true);
    EXPECT_EQ(p["sourcemapsBool"], true);

    // With tree shaking off, the whole treeshake object gives way to a plain false, and the
    // side-effects setting made above no longer shows.
    model->settings->setRollupTreeshakingEnabled(false);
    model->settings->setRollupContext(std::string(" window "));
    p = parameters(*js);
    EXPECT_EQ(p["treeshake"], false);
    EXPECT_EQ(p["context"], "window");

    // A TypeScript entry never runs Babel here.
    ts->setBundleFormat(std::int64_t{4});
    EXPECT_EQ(parameters(*ts)["useBabel"], false);
}

TEST_F(RollupEngineTest, AFileThatDoesNotBundleGetsTheFailurePlan) {
    auto group = BuildTaskGroup::makeForProject(BuildTaskGroupType::processFiles, model->project,
                                                LaunchEnvironmentSources{{{"PATH", "/usr/bin"}}, {}});
    // No bundling, a value above the range and one below it all have to end in the same failure.
    for (std::int64_t format : {0, 7, -1}) {
        js->setBundleFormat(format);
        const EngineStepPlan p =
            RollupEngine::makePlan(*js, "/a.js", root.string() + "/min/main.js", *group, *result);
        // This must stop the test on failure, because std::get on the wrong alternative would
        // throw in the next line.
        ASSERT_TRUE(p.isFailure()) << format;
        EXPECT_EQ(std::get<EngineStepPlan::Failure>(p.value).message, RollupEngine::cannotRunMessage);
    }
    // The same paths and group with a valid format give a plan that runs, so the format alone
    // caused the failures above.
    js->setBundleFormat(std::int64_t{2});
    EXPECT_TRUE(RollupEngine::makePlan(*js, "/a.js", root.string() + "/min/main.js", *group, *result)
                    .isRunInProcess());
}

TEST(RollupEngineOutcomeTest, MessagesSayWhetherBabelRanInside) {
    struct Case {
        int status;
        std::string err;
        bool babel;
        R type;
        std::string message;
    };
    // The Babel flag changes only the wording, never the result type. Exit status 0 with error
    // text is a warning, and a non-zero status is an error with or without text. The line break at
    // the end of the error text is trimmed before it joins the message.
    const std::vector<Case> cases{
        {0, "", false, R::success, "Bundled successfully."},
        {0, "", true, R::success, "Bundled and transpiled successfully."},
        {0, "circular\n", false, R::warning, "Bundled successfully, but with warnings: circular"},
        {1, "a.js:1:1: bad\n", true, R::error, "Bundling/transpiling failed with this error: a.js:1:1: bad"},
        {1, "", false, R::error, "Bundling failed because an unknown error occurred."},
    };
    for (const Case& c : cases) {
        ToolRunner::Result result;
        result.terminationStatus = c.status;
        result.standardError = c.err;
        const EngineOutcome outcome = RollupEngine::outcomeFor(result, c.babel);
        EXPECT_EQ(outcome.resultType, c.type);
        EXPECT_EQ(outcome.messages, std::vector<std::string>{c.message});
    }
}

}  // namespace
}  // namespace pelorin
