/*
 * Checks the Babel step from its planning to its result on disk. Most tests change a small model
 * project in a temporary folder, ask for a plan and compare the JSON parameters in the last
 * argument of its request. Presets and plug-ins named in settings are read straight from the
 * options instead, since a plan that uses them is held until approval. The outcome mapping is
 * tested with made-up tool results, and the last two tests run the real script, once to follow its
 * source map and once to see what a failed write leaves behind.
 */
#include "pipeline/BabelEngine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "log/StandardResult.h"
#include "model/ApprovalKeys.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/EngineTesting.h"
#include "pipeline/ProjectCodeApproval.h"
#include "pipeline/TaskGroupTestModel.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using R = LPCompilerResultType;

class BabelEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = tempFolder_.path();
        fs::create_directories(root);
        model = std::make_unique<testing::TaskGroupTestModel>(root.string());
        file = model->file<LPFileJS>("js/app.js", LPFileTypeJavaScript, std::string("min/app.js"), 0, "LPFileJS");
    }
    void TearDown() override { tempFolder_.remove(); }

    // Links a new file without an output of its own to `base` and returns it. Repeated calls keep
    // their order: a.js linked before b.js also comes before it in the chain, with the base file
    // last. The pending changes are processed here, before a plan is made from the links.
    LPFileJS* prepend(LPFileJS* base, const std::string& relative) {
        auto* other = model->file<LPFileJS>(relative, LPFileTypeJavaScript, std::nullopt, 0, "LPFileJS");
        auto* link = model->context->insert<LPImportLink>();
        link->setBaseFile(base);
        link->setLinkedFile(other);
        link->setRawImportPathInBaseFile(relative);
        link->setType(std::int64_t{0});
        model->context->processPendingChanges();
        return other;
    }

    // The plan's request, and its parameters.
    std::pair<ToolRunner::Request, json> plan(bool chain, int buildEnvironment = 1) {
        // The result is kept in the fixture, so it stays alive after plan() returns and is
        // replaced at the next call.
        result = StandardResult::create(root.string() + "/js/app.js", root.string(), "Site", buildEnvironment);
        if (origin) result->setFullPathOfOriginFile(origin);
        auto group = BuildTaskGroup::makeForProject(BuildTaskGroupType::processFiles, model->project,
                                                    LaunchEnvironmentSources{{{"PATH", "/usr/bin"}}, {}});
        const EngineStepPlan p = BabelEngine::makePlan(*file, chain, *group, *result);
        EXPECT_TRUE(p.isRun());
        // A failed EXPECT does not stop the function, and taking the Run alternative from a plan
        // that holds a failure would throw, so an empty pair is returned instead.
        if (!p.isRun()) return {};
        const ToolRunner::Request& request = std::get<EngineStepPlan::Run>(p.value).request;
        // The script is passed inline to node with -e, and its JSON parameters are the last
        // argument, which is why they are parsed from back().
        EXPECT_EQ(request.arguments.at(0), "-e");
        return {request, json::parse(request.arguments.back())};
    }
    json parameters() { return plan(true).second; }
    // The full path a catalogue preset or plug-in must have in the parameters; custom entries are
    // compared as bare names instead.
    std::string modules(const std::string& name) const {
        return (fs::path(BundledTools::nodeModulesFolderPath()) / name).string();
    }

    pelorin::testing::TempFolder tempFolder_{testing::scriptBreakingName("pelorin-babel-")};
    fs::path root;
    std::unique_ptr<testing::TaskGroupTestModel> model;
    LPFileJS* file = nullptr;
    // Set before plan() is called to give the result an origin file; while it is empty,
    // originFileFullPath is null in the parameters.
    std::optional<std::string> origin;
    std::shared_ptr<StandardResult> result;
};

// Babel loads the project's JavaScript configuration files when it reads
// configuration files at all (allowed, or with every option left out), and
// the packages a browsers list extends for its targets (the setting's, else
// the project's own browserslist configuration's): only once approved as
// they are.
TEST_F(BabelEngineTest, TheProjectsCodeBabelLoadsIsHeldUntilApproved) {
    // The approvals object is local to the test but registered by pointer, so it must be resigned
    // before the test returns. The checks in between are EXPECTs, which let a failing test still
    // reach that line.
    HookApprovals approvals;
    ApprovalKeys::setInEffect(&approvals);
    model->project->setUuid(std::string("babel-site"));
    // Plans again with a new result and group, so that each call sees the settings and the files
    // on disk as they are at that moment.
    auto planFor = [&] {
        result = StandardResult::create(root.string() + "/js/app.js", root.string(), "Site", 1);
        auto group = BuildTaskGroup::makeForProject(BuildTaskGroupType::processFiles, model->project,
                                                    LaunchEnvironmentSources{{{"PATH", "/usr/bin"}}, {}});
        return BabelEngine::makePlan(*file, true, *group, *result);
    };
    // Gives an empty text when the plan runs, so a search for the expected words then fails the
    // check instead of throwing.
    auto heldMessage = [&] {
        const EngineStepPlan p = planFor();
        return p.isFailure() ? std::get<EngineStepPlan::Failure>(p.value).message.value_or("")
                             : std::string();
    };
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the next plan looks for it.
    std::ofstream(root / "babel.config.js") << "module.exports = {};\n";
    EXPECT_TRUE(planFor().isRun()) << "configuration files not read";
    model->settings->setBabelAllowRCFiles(true);
    EXPECT_NE(heldMessage().find("This project's babel.config.js runs code"), std::string::npos)
        << heldMessage();
    model->settings->setBabelAllowRCFiles(false);
    // Config type 2 leaves out every option, including the one that turns configuration files off.
    // The plan is therefore held although reading them is disallowed just above.
    model->settings->setBabelConfigType(std::int64_t{2});
    EXPECT_NE(heldMessage().find("babel.config.js"), std::string::npos);
    // babel.config.js stays on disk, so the type goes back to 0 to keep it from holding the
    // browsers list plans that follow.
    model->settings->setBabelConfigType(std::int64_t{0});

    fs::create_directories(root / "node_modules/browserslist-config-x");
    std::ofstream(root / "node_modules/browserslist-config-x/package.json") << R"({"version":"1.0.0"})";
    std::ofstream(root / "package.json") << R"({"browserslist": ["extends browserslist-config-x"]})";
    EXPECT_NE(heldMessage().find("browsers list package browserslist-config-x"), std::string::npos)
        << heldMessage();
    // A list in the setting replaces the project's own. The package that package.json extends is
    // then not loaded and no longer holds the plan.
    model->settings->setBrowserslistString(std::string("last 2 versions"));
    EXPECT_TRUE(planFor().isRun()) << "targets of the setting's own";
    model->settings->setBrowserslistString(std::string("extends browserslist-config-x"));
    EXPECT_TRUE(planFor().isFailure());
    // Approves the project's code in its present state. With no entry to approve, nothing changes
    // and the next check fails.
    if (auto entry = ProjectCodeApproval::currentApproval(*model->project))
        approvals.approve(entry->first, entry->second);
    EXPECT_TRUE(planFor().isRun());
    ApprovalKeys::resignInEffect(&approvals);
}

TEST_F(BabelEngineTest, ChainModeHandsOverTheConcatenationChainInOrder) {
    prepend(file, "js/a.js");
    prepend(file, "js/b.js");
    const auto [request, p] = plan(true);
    const std::string r = root.string();
    EXPECT_EQ(p["inputFilePaths"], json::array({r + "/js/a.js", r + "/js/b.js", r + "/js/app.js"}));
    EXPECT_TRUE(p["originFileFullPath"].is_null());
    EXPECT_EQ(p["baseFilePath"], r + "/js/app.js");
    EXPECT_EQ(p["outputFullPath"], r + "/min/app.js");
    // Chain mode runs in the folder of the source, while in-place mode runs in the folder of the
    // output.
    EXPECT_EQ(request.workingDirectory, r + "/js");
    EXPECT_EQ(request.outputFolderToCreate, r + "/min");
}

// A prepended file of a framework outside the project is handed over as its
// fresh copy in the project's cache folder; one that cannot be copied fails
// the plan and names it.
TEST_F(BabelEngineTest, ChainModeHandsOverFrameworkFilesAsCopiesInsideTheProject) {
    // Appending to the string makes a sibling of the project folder, not a folder inside it, so
    // the file really lies outside the project.
    const fs::path framework = root.string() + "-framework";
    testing::writeAll(framework / "lib.js", "var fromFramework = 1;\n");
    auto* frameworkProject = model->context->insert<LPFramework>();
    auto* frameworkRoot = model->context->insert<LPProjectRootFolder>();
    frameworkRoot->setInputFullPath(framework.string());
    frameworkProject->setRootFolder(frameworkRoot);
    auto* frameworkLink = model->context->insert<LPProjectFrameworkLink>();
    frameworkLink->setProject(model->project);
    frameworkLink->setFramework(frameworkProject);
    LPFileJS* lib = prepend(file, "js/lib.js");
    // The file was linked as js/lib.js; its input path is now pointed at the framework, so only
    // the copy can bring it inside the project.
    lib->setInputFullPath((framework / "lib.js").string());
    prepend(file, "js/a.js");
    const std::string r = root.string();
    const json inputs = plan(true).second["inputFilePaths"];
    ASSERT_EQ(inputs.size(), 3u);
    const fs::path copy = inputs[0].get<std::string>();
    // Two steps up from the copy is the cache folder, so the copy sits in a subfolder of it:
    // .pelorin-cache/<folder>/lib.js. The subfolder's name is left open.
    EXPECT_EQ(copy.parent_path().parent_path(), root / ".pelorin-cache");
    EXPECT_EQ(copy.filename(), "lib.js");
    EXPECT_EQ(testing::readAll(copy), "var fromFramework = 1;\n");
    EXPECT_EQ(inputs[1], r + "/js/a.js");
    EXPECT_EQ(inputs[2], r + "/js/app.js");

    // With the source gone the copy cannot be made again. The plan is built by hand from here
    // because plan() expects one that runs.
    fs::remove_all(framework);
    result = StandardResult::create(r + "/js/app.js", r, "Site", 1);
    auto group = BuildTaskGroup::makeForProject(BuildTaskGroupType::processFiles, model->project,
                                                LaunchEnvironmentSources{{{"PATH", "/usr/bin"}}, {}});
    const EngineStepPlan failed = BabelEngine::makePlan(*file, true, *group, *result);
    ASSERT_FALSE(failed.isRun());
    const std::string message = std::get<EngineStepPlan::Failure>(failed.value).message.value_or("");
    // rfind with position 0 matches at the start only, so the message must begin with this text,
    // while the reason in the parentheses may vary.
    EXPECT_EQ(message.rfind("Transpiling failed because Pelorin could not copy the framework file at this path into "
                            "the project's cache folder: " +
                                (framework / "lib.js").string() + " (",
                            0),
              0u)
        << message;
}

TEST_F(BabelEngineTest, InPlaceModeReadsAndWritesTheOutput) {
    // The prepended file must not show up in the inputs: the output being rewritten is the only
    // file handed over.
    prepend(file, "js/a.js");
    origin = root.string() + "/min/app-pn-source-map-reference.coffee";
    const auto [request, p] = plan(false);
    EXPECT_EQ(p["inputFilePaths"], json::array({root.string() + "/min/app.js"}));
    EXPECT_EQ(p["originFileFullPath"], *origin);
    EXPECT_EQ(request.workingDirectory, root.string() + "/min");
}

TEST_F(BabelEngineTest, PresetsFollowTheConfigTypeBuiltInsAndPresetBits) {
    struct Case {
        const char* what;
        std::optional<std::int64_t> configType, builtIns, bits;
        std::optional<std::string> custom;
        json presets;
        bool nuke;
    };
    const json envOff = json::array({modules("@babel/preset-env"), {{"useBuiltIns", false}}});
    // Unset and 0 both add preset-env, with core-js 3 only when built-ins are on; types 1 and 2
    // leave it out. The bits 6 are 2 + 4 and select two presets, react and then flow. In the
    // custom list "a, ,'b'" the blank entry is dropped and the quotes are removed, which leaves a
    // and b.
    const std::vector<Case> cases{
        {"nothing set", {}, {}, {}, {}, json::array({envOff}), false},
        {"usage", 0, 2, {}, {}, json::array({json::array({modules("@babel/preset-env"),
                                                          {{"useBuiltIns", "usage"}, {"corejs", 3}}})}),
         false},
        {"entry", 0, 1, {}, {}, json::array({json::array({modules("@babel/preset-env"),
                                                          {{"useBuiltIns", "entry"}, {"corejs", 3}}})}),
         false},
        {"own config", 1, {}, 6, {}, json::array({modules("@babel/preset-react"), modules("@babel/preset-flow")}),
         false},
        {"discard all", 2, {}, -2, {}, json::array(), true},
        {"custom", 1, {}, 0, std::string("a, ,'b'"), json::array({"a", "b"}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All four settings are written for each case, including the empty ones, so nothing
        // carries over from the case before.
        model->settings->setBabelConfigType(c.configType);
        model->settings->setBabelUseBuiltInsType(c.builtIns);
        model->settings->setBabel7PresetType(c.bits);
        model->settings->setBabelCustomPresetsList(c.custom);
        // (Presets the settings name are held until approved: the options
        // are read on their own.)
        json p;
        BabelEngine::addBabelOptions(p, *model->settings, std::nullopt);
        EXPECT_EQ(p["presets"], c.presets);
        EXPECT_EQ(p["nukeAllOptions"], c.nuke);
    }
}

TEST_F(BabelEngineTest, PluginsComeHighestCategoryFirstAndOnlyWhenActiveAndNamed) {
    auto plugin = [&](const std::optional<std::string>& name, std::int64_t category, bool active) {
        auto* p = model->context->insert<LPBabelPlugin>();
        p->setNameForCLI(name);
        p->setCategory(category);
        p->setActive(active);
        model->settings->addBabelPluginsObject(p);
    };
    // The lower category is added first, so plain insertion order would fail the check. The
    // plug-in of category 5 is inactive and the one of category 9 has no name, so both must be
    // missing despite their high categories.
    plugin(std::string("@babel/plugin-transform-arrow-functions"), 1, true);
    plugin(std::string("@babel/plugin-transform-classes"), 3, true);
    plugin(std::string("@babel/plugin-transform-spread"), 5, false);
    plugin(std::nullopt, 9, true);
    // Custom plug-ins follow the catalogue's. The empty entry between the commas is dropped, and
    // 'other' loses its quotes and the space after it.
    model->settings->setBabelCustomPluginsList(std::string("my-plugin,,'other' "));
    // (The packages named are the project's code: the step is held until
    // they are approved, so the options are read on their own.)
    json p;
    BabelEngine::addBabelOptions(p, *model->settings, std::nullopt);
    EXPECT_EQ(p["plugins"],
              json::array({modules("@babel/plugin-transform-classes"),
                           modules("@babel/plugin-transform-arrow-functions"), "my-plugin", "other"}));
}

TEST_F(BabelEngineTest, OptionTextsAreCleanedAndSourceMapsFollowTheResultsEnvironment) {
    // Backticks are removed from comment texts. This one consists of nothing else, so it ends up
    // empty and is sent as null, not as an empty string.
    model->settings->setBabelAuxiliaryCommentBefore(std::string("``"));
    model->settings->setBabelAuxiliaryCommentAfter(std::string("after `x`"));
    // The double quotes turn into single ones and stay part of the pattern, unlike the quotes in
    // the browsers list below, which are removed.
    model->settings->setBabelExcludeString(std::string(" \"vendor/*\" ,, legacy.js "));
    model->settings->setBrowserslistString(std::string("'ie 11', 'safari 8'"));
    model->settings->setBabelNoComments(true);
    file->setSourceMapStyle(std::int64_t{3});
    json p = plan(true, 1).second;
    EXPECT_TRUE(p["auxCommentBefore"].is_null());
    EXPECT_EQ(p["auxCommentAfter"], "after x");
    EXPECT_TRUE(p["moduleId"].is_null());
    EXPECT_EQ(p["exclude"], json::array({"'vendor/*'", "legacy.js"}));
    EXPECT_EQ(p["targets"], "ie 11, safari 8");
    EXPECT_EQ(p["comments"], false);
    EXPECT_EQ(p["sourcemapsBool"], true);
    // The same file with style 3 gets a map in environment 1 and none in environment 0, so the
    // environment of the result decides.
    EXPECT_EQ(plan(true, 0).second["sourcemapsBool"], false);
}

TEST(BabelEngineOutcomeTest, OutcomeFollowsExitStatusAndStandardError) {
    // Exit status 0 with text on standard error is a warning, not a failure. The text is trimmed
    // before use, so the two spaces in the last case count as no message and give the unknown
    // error.
    testing::expectOutcomes(
        BabelEngine::outcomeFor,
        {
            {0, "", R::success, "Transpiled successfully.", "ignored"},
            {0, "careful\n", R::warning, "Transpiled successfully, but with warnings: careful", "ignored"},
            {1, "a.js:2:7: Unexpected token\n", R::error,
             "Transpiling failed with this error: a.js:2:7: Unexpected token", "ignored"},
            {1, "  ", R::error, "Transpiling failed because an unknown error occurred.", "ignored"},
        });
}

// The real script over a chain of two files with a source map: a position in
// the output leads back to the second file's own line, as a source-map
// reader run by hand finds it.
TEST_F(BabelEngineTest, TheSourceMapOfAChainLeadsBackToEachFilesOwnLines) {
    testing::writeAll(root / "js/a.js", "const twice = (x) => x * 2;\n\n\n");
    testing::writeAll(root / "js/app.js", "const y = 1;\nconsole.log(twice(y));\n");
    prepend(file, "js/a.js");
    file->setSourceMapStyle(std::int64_t{1});
    model->settings->setBrowserslistString(std::string("ie 11"));
    const auto [request, p] = plan(true);
    const EngineOutcome outcome = testing::awaitOutcome(BabelEngine::transpile(request));
    // The checks below read the output and its map, so the test stops here if the run failed.
    ASSERT_EQ(outcome.resultType, R::success) << outcome.messages.at(0);
    const std::string js = testing::readAll(root / "min/app.js");
    EXPECT_NE(js.find("//# sourceMappingURL=app.js.map"), std::string::npos) << js;

    // The reader counts lines from 1 and columns from 0, so 1 is added to the index of the line
    // found but not to the column.
    const std::string found = testing::nodeByHand(
        "const nm = process.argv[1], fs = require('fs');"
        "const { TraceMap, originalPositionFor } = require(nm + '/@jridgewell/trace-mapping');"
        "const js = fs.readFileSync(process.argv[2], 'utf8').split('\\n');"
        "const map = new TraceMap(fs.readFileSync(process.argv[2] + '.map', 'utf8'));"
        "const line = js.findIndex((l) => l.includes('console.log')) + 1;"
        "const o = originalPositionFor(map, { line, column: js[line - 1].indexOf('console') });"
        "process.stdout.write(o.source + ':' + o.line);",
        {(root / "min/app.js").string()});
    // The source is named relative to the map's folder, min/, hence the step up.
    EXPECT_EQ(found, "../js/app.js:2");
}

// The script goes to a temporary file beside the output, renamed into
// place: when the disk is full or the name cannot be taken, the step fails
// and the temporary file goes too.
TEST_F(BabelEngineTest, AFailedWriteLeavesNoTemporaryFileBesideTheOutput) {
    struct Case {
        const char* name;
        bool diskFull;                  // else a folder holds the output's name
        std::vector<std::string> left;  // in min/ afterwards
    };
    const Case cases[] = {
        {"full disk", true, {}},
        {"output name taken by a folder", false, {"app.js"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root / "min");
        // Over 4000 characters of source, so the output cannot fit in the 1024 bytes allowed in
        // the full disk case.
        testing::writeAll(root / "js/app.js", "const long = '" + std::string(4000, 'x') + "';\n");
        fs::create_directories(root / "min");
        // A folder with a file in it takes the output's name, so the rename fails with EISDIR.
        if (!c.diskFull) testing::writeAll(root / "min/app.js/kept.txt", "kept");
        const ToolRunner::Request request = plan(true).first;
        // The limit covers the tool run alone: the source is written before it is set, and it is
        // lifted before the checks.
        std::optional<testing::FileSizeLimit> limit;
        if (c.diskFull) limit.emplace(1024);
        const EngineOutcome outcome = testing::awaitOutcome(BabelEngine::transpile(request));
        limit.reset();
        EXPECT_EQ(outcome.resultType, R::error);
        EXPECT_NE(outcome.messages.at(0).find(c.diskFull ? "EFBIG" : "EISDIR"), std::string::npos)
            << outcome.messages.at(0);
        // In the second case app.js is the folder made above, which must survive; a leftover
        // temporary file would appear as an extra name in either case.
        EXPECT_EQ(testing::namesIn(root / "min"), c.left);
        EXPECT_EQ(testing::namesIn(root / "js"), std::vector<std::string>{"app.js"});
    }
}

}  // namespace
}  // namespace pelorin
