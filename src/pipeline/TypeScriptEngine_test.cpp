/*
 * Checks how a TypeScript file's settings turn into a compiler run and how a finished run turns
 * into a result. The fixture builds a small project in a temporary folder, and its plan, request
 * and arguments helpers each go one layer deeper into what makePlan returns. The fixture tests
 * inspect these plans and do not run them. The last two groups call the static helpers and
 * outcomeFor with plain values, so they need no project. In a fixture test, settings must be
 * changed before a helper is called, because each call plans afresh from the model.
 */
#include "pipeline/TypeScriptEngine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "log/StandardResult.h"
#include "model/SettingLimits.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/EngineTesting.h"
#include "pipeline/TaskGroupTestModel.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using R = LPCompilerResultType;
using Args = std::vector<std::string>;

// Members are destroyed in reverse order of declaration, so the group goes before the model whose
// project it was made for. Keep group and result declared after model.
class TypeScriptEngineTest : public ::testing::Test {
protected:
    // One test also calls this from its loop to start each case with a new file, so it must stay
    // repeatable: create_directories accepts a folder that already exists, and the new model
    // replaces the one before it.
    void SetUp() override {
        root = tempFolder_.path();
        fs::create_directories(root / "src/app");
        model = std::make_unique<testing::TaskGroupTestModel>(root.string());
        file = model->file<LPFileTS>("src/app/main.ts", LPFileTypeTypeScript, std::string("src/app/main.js"), 0,
                                     "LPFileTS");
    }
    void TearDown() override { tempFolder_.remove(); }

    // Result and group are kept in the fixture, so a test can look at them after planning; the
    // next call replaces both. The build environment reaches makePlan only through the result, and
    // base is the launch environment the group is made with, which lets a test supply its own
    // NODE_PATH.
    EngineStepPlan plan(const std::string& writingTo, int buildEnvironment = 0,
                        std::map<std::string, std::string> base = {{"PATH", "/usr/bin"}}) {
        result = StandardResult::create(root.string() + "/src/app/main.ts", root.string(), "Site", buildEnvironment);
        group = BuildTaskGroup::makeForProject(BuildTaskGroupType::processFiles, model->project,
                                               LaunchEnvironmentSources{std::move(base), {}});
        return TypeScriptEngine::makePlan(*file, writingTo, *group, *result);
    }
    // A failed plan is reported with EXPECT, since ASSERT cannot be used in a function that
    // returns a value. The empty request returned then lets the caller's comparisons fail instead
    // of std::get throwing.
    ToolRunner::Request request(const std::string& writingTo, int buildEnvironment = 0) {
        const EngineStepPlan p = plan(writingTo, buildEnvironment);
        EXPECT_TRUE(p.isRun());
        return p.isRun() ? std::get<EngineStepPlan::Run>(p.value).request : ToolRunner::Request{};
    }
    Args arguments(int buildEnvironment = 0) {
        return request(root.string() + "/src/app/main.js", buildEnvironment).arguments;
    }
    // The value after `option`, or nothing when the option is absent.
    static std::optional<std::string> valueOf(const Args& args, const std::string& option) {
        // The next argument is returned whatever it is, so this suits only options that take a
        // value: for a bare flag such as --allowJs it would give the following option. An option
        // in last place counts as having no value.
        auto at = std::find(args.begin(), args.end(), option);
        if (at == args.end() || at + 1 == args.end()) return std::nullopt;
        return *(at + 1);
    }
    static bool has(const Args& args, const std::string& option) {
        return std::find(args.begin(), args.end(), option) != args.end();
    }

    pelorin::testing::TempFolder tempFolder_{"pelorin-ts-plan"};
    fs::path root;
    std::unique_ptr<testing::TaskGroupTestModel> model;
    // Points into the current model, so a copy of this pointer must not be used after SetUp has
    // run again.
    LPFileTS* file = nullptr;
    std::shared_ptr<StandardResult> result;
    std::shared_ptr<BuildTaskGroup> group;
};

TEST_F(TypeScriptEngineTest, AFileWithNothingSetGetsTheWholeDefaultCommandLine) {
    const std::string r = root.string();
    const ToolRunner::Request req = request(r + "/src/app/main.js");
    EXPECT_EQ(req.executablePath, TypeScriptEngine::pathToTSCompiler());
    EXPECT_EQ(req.workingDirectory, r);
    EXPECT_EQ(req.outputFolderToCreate, r + "/src/app");
    // The whole list is compared, so an added, dropped or moved option fails here. Both folders
    // are the root: the output root/src/app/main.js ends with the mirrored path src/app/main.js,
    // and what is left in front of it is the root.
    EXPECT_EQ(req.arguments,
              (Args{"--allowJs", "--disableSizeLimit", "--ignoreConfig", "--noEmitOnError", "--noImplicitAny",
                    "true", "--noImplicitThis", "true", "--strictBindCallApply", "true", "--strictFunctionTypes",
                    "true", "--strictNullChecks", "true", "--strictPropertyInitialization", "true",
                    "--useUnknownInCatchVariables", "true", "--noUncheckedSideEffectImports", "false", "--target",
                    "es2022", "--module", "esnext", "--jsx", "react", "--moduleDetection", "auto", "--rootDir", r,
                    "--outDir", r, r + "/src/app/main.ts"}));
}

TEST_F(TypeScriptEngineTest, FileOptionsBecomeTheirCommandLineNames) {
    struct Case {
        const char* what;
        std::function<void(LPFileTS&)> set;
        const char* option;
        std::optional<std::string> value;  // nothing: the option is absent
    };
    // Each row sets one option and checks one argument. Several numbers can share a name, as
    // resolutions 0, 1 and 4 all give bundler. Target 1999 and jsx 9 fall back to es2022 and
    // react, the same as a file with nothing set. Resolution 5 expects no option at all, which
    // valueOf reports as nothing.
    const std::vector<Case> cases{
        {"resolution 0", [](LPFileTS& f) { f.setModuleResolutionType(std::int64_t{0}); }, "--moduleResolution", "bundler"},
        {"resolution 1", [](LPFileTS& f) { f.setModuleResolutionType(std::int64_t{1}); }, "--moduleResolution", "bundler"},
        {"resolution 4", [](LPFileTS& f) { f.setModuleResolutionType(std::int64_t{4}); }, "--moduleResolution", "bundler"},
        {"resolution 2", [](LPFileTS& f) { f.setModuleResolutionType(std::int64_t{2}); }, "--moduleResolution", "node16"},
        {"resolution 3", [](LPFileTS& f) { f.setModuleResolutionType(std::int64_t{3}); }, "--moduleResolution", "nodenext"},
        {"resolution 5", [](LPFileTS& f) { f.setModuleResolutionType(std::int64_t{5}); }, "--moduleResolution", std::nullopt},
        {"target 0", [](LPFileTS& f) { f.setTargetECMAVersion(std::int64_t{0}); }, "--target", "es2015"},
        {"target 1", [](LPFileTS& f) { f.setTargetECMAVersion(std::int64_t{1}); }, "--target", "es2015"},
        {"target 5", [](LPFileTS& f) { f.setTargetECMAVersion(std::int64_t{5}); }, "--target", "esnext"},
        {"target 2025", [](LPFileTS& f) { f.setTargetECMAVersion(std::int64_t{2025}); }, "--target", "es2025"},
        {"target unknown", [](LPFileTS& f) { f.setTargetECMAVersion(std::int64_t{1999}); }, "--target", "es2022"},
        {"module 0", [](LPFileTS& f) { f.setModuleType(std::int64_t{0}); }, "--module", "commonjs"},
        {"module 2", [](LPFileTS& f) { f.setModuleType(std::int64_t{2}); }, "--module", "esnext"},
        {"module 10", [](LPFileTS& f) { f.setModuleType(std::int64_t{10}); }, "--module", "node20"},
        {"jsx 3", [](LPFileTS& f) { f.setJsxMode(std::int64_t{3}); }, "--jsx", "react-jsx"},
        {"jsx 9", [](LPFileTS& f) { f.setJsxMode(std::int64_t{9}); }, "--jsx", "react"},
        {"detection 1", [](LPFileTS& f) { f.setModuleDetectionType(std::int64_t{1}); }, "--moduleDetection", "force"},
        {"detection 2", [](LPFileTS& f) { f.setModuleDetectionType(std::int64_t{2}); }, "--moduleDetection", "legacy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a fresh model, options set by earlier rows would stay on the file and could
        // change the outcome of later ones.
        SetUp();
        c.set(*file);
        EXPECT_EQ(valueOf(arguments(), c.option), c.value);
    }
}

TEST_F(TypeScriptEngineTest, ProjectSwitchesAndListsFollowTheirSettings) {
    model->settings->setTsStrictNullChecks(false);
    model->settings->setTsNoUncheckedSideEffectImports(true);
    model->settings->setTsNoUncheckedIndexAccess(true);
    model->settings->setTsSkipLibCheck(false);
    // Lists are tidied before they are passed. The lib text splits into dom, a blank, es2020 and
    // an empty piece, which leaves dom,es2020. The types text holds only commas and a blank, so
    // nothing is left and --types is dropped.
    model->settings->setTsLibString(std::string(" dom , ,es2020,"));
    model->settings->setTsTypesString(std::string(",,, "));
    model->settings->setTsJSXFactory(std::string(""));
    // The JSX names are not trimmed: an empty text drops the option, while a single space is
    // passed on as it is.
    model->settings->setTsJSXFragmentFactory(std::string(" "));
    const Args args = arguments();
    EXPECT_EQ(valueOf(args, "--strictNullChecks"), "false");
    EXPECT_EQ(valueOf(args, "--noUncheckedSideEffectImports"), "true");
    EXPECT_TRUE(has(args, "--noUncheckedIndexedAccess"));
    EXPECT_FALSE(has(args, "--skipLibCheck"));
    EXPECT_EQ(valueOf(args, "--lib"), "dom,es2020");
    EXPECT_FALSE(has(args, "--types"));
    EXPECT_FALSE(has(args, "--jsxFactory"));
    EXPECT_EQ(valueOf(args, "--jsxFragmentFactory"), " ");
}

TEST_F(TypeScriptEngineTest, SourceMapsFollowTheResultsBuildEnvironment) {
    struct Case {
        std::optional<std::int64_t> style;  // none: nothing stored
        int environment;
        bool map;
    };
    // Style 2 gives a map only in environment 0 and style 3 only in environment 1. The numbers 7
    // and -1 give a map like style 1, but a file with nothing stored gets none.
    for (const Case& c : std::vector<Case>{{0, 1, false}, {1, 0, true}, {2, 0, true}, {2, 1, false},
                                           {3, 1, true}, {3, 0, false}, {7, 0, true}, {-1, 1, true},
                                           {std::nullopt, 0, false}, {std::nullopt, 1, false}}) {
        SCOPED_TRACE((c.style ? std::to_string(*c.style) : "none") + " in " + std::to_string(c.environment));
        file->setSourceMapStyle(c.style);
        EXPECT_EQ(has(arguments(c.environment), "--sourceMap"), c.map);
    }
}

// Written to the chain's scratch folder (a Rollup step follows): the
// compiler writes below it, and declarations go beside the final output.
TEST_F(TypeScriptEngineTest, AScratchOutputMirrorsTheInputAndDeclarationsLandBesideTheFinalOutput) {
    // The scratch path ends with src/app/main.js, the source's place below the root, so cutting
    // that off leaves the folder u1 as --outDir. The same cut on the file's own output
    // root/dist/src/app/main.js leaves root/dist for the declarations.
    file->setBundleFormat(std::int64_t{4});
    file->setCreateDeclarationFile(true);
    file->setOutputFullPath(root.string() + "/dist/src/app/main.js");
    const Args args = request("/tmp/PelorinIntermediate/u1/src/app/main.js").arguments;
    EXPECT_EQ(valueOf(args, "--outDir"), "/tmp/PelorinIntermediate/u1");
    EXPECT_EQ(valueOf(args, "--declarationDir"), root.string() + "/dist");

    // With bundle format 0 the declarations follow --outDir instead, even though the file's own
    // output path still points below dist.
    file->setBundleFormat(std::int64_t{0});
    EXPECT_EQ(valueOf(request("/tmp/PelorinIntermediate/u1/src/app/main.js").arguments, "--declarationDir"),
              "/tmp/PelorinIntermediate/u1");
}

TEST_F(TypeScriptEngineTest, NodePathKeepsTheLaunchEnvironmentsValueInFront) {
    const EngineStepPlan p = plan(root.string() + "/src/app/main.js", 0, {{"PATH", "/usr/bin"}, {"NODE_PATH", "/mine"}});
    ASSERT_TRUE(p.isRun());
    const std::string before = group->launchEnvironment().at("NODE_PATH");
    // Only the start is checked, because the group may put more than the given value into
    // NODE_PATH; rfind with position 0 matches nowhere else.
    EXPECT_EQ(before.rfind("/mine", 0), 0u) << before;
    // The step appends the node_modules folder beside the source file first and the one in the
    // root second. The level between them, root/src/node_modules, is not added.
    EXPECT_EQ(std::get<EngineStepPlan::Run>(p.value).request.environment.at("NODE_PATH"),
              before + ":" + root.string() + "/src/app/node_modules:" + root.string() + "/node_modules");
}

// A lib list longer than any the compiler knows would not fit one argument:
// the plan fails saying so rather than the launch failing.
TEST_F(TypeScriptEngineTest, ALibListTooLongToPassFailsThePlan) {
    const std::string out = root.string() + "/src/app/main.js";
    // Each pass adds four characters, so the loop ends at the first list longer than the limit.
    // The text has no blanks or empty pieces, so tidying cannot make it shorter.
    std::string lib = "es2020";
    while (lib.size() <= kLongestTypeScriptLibList) lib += ",dom";
    model->settings->setTsLibString(lib);
    const EngineStepPlan tooLong = plan(out);
    ASSERT_TRUE(tooLong.isFailure());
    EXPECT_EQ(std::get<EngineStepPlan::Failure>(tooLong.value).message,
              TypeScriptEngine::libListTooLongMessage);

    model->settings->setTsLibString(std::string("es2020, dom"));
    const EngineStepPlan fits = plan(out);
    ASSERT_TRUE(fits.isRun());
    EXPECT_EQ(valueOf(std::get<EngineStepPlan::Run>(fits.value).request.arguments, "--lib"), "es2020,dom");
}

TEST_F(TypeScriptEngineTest, TheProjectsTsconfigIsUsedAloneAndItsAbsenceFailsThePlan) {
    model->settings->setTsConfigFileHandlingType(std::int64_t{1});
    const std::string out = root.string() + "/src/app/main.js";
    const EngineStepPlan missing = plan(out);
    ASSERT_TRUE(missing.isFailure());
    EXPECT_EQ(std::get<EngineStepPlan::Failure>(missing.value).message,
              TypeScriptEngine::missingTsconfigMessage);

    // A folder of that name must not pass for the config file, so the plan still fails.
    fs::create_directories(root / "tsconfig.json");
    EXPECT_TRUE(plan(out).isFailure());

    fs::remove(root / "tsconfig.json");
    testing::writeAll(root / "tsconfig.json", "{}");
    // Set to show that a file option has no effect here: the arguments stay exactly -p and the
    // path.
    file->setSourceMapStyle(std::int64_t{1});
    EXPECT_EQ(request(out).arguments, (Args{"-p", (root / "tsconfig.json").string()}));
}

TEST_F(TypeScriptEngineTest, AFileWithoutItsProjectsPathsFails) {
    model->project->setSettings(nullptr);
    const EngineStepPlan p = plan(root.string() + "/src/app/main.js");
    ASSERT_TRUE(p.isFailure());
    EXPECT_EQ(std::get<EngineStepPlan::Failure>(p.value).message, TypeScriptEngine::missingPathsMessage);
}

TEST(TypeScriptEngineHelpersTest, CommaListsAndOutputFolders) {
    EXPECT_EQ(TypeScriptEngine::tidiedCommaList(std::nullopt), "");
    EXPECT_EQ(TypeScriptEngine::tidiedCommaList(std::string(" a ,\n b,, c\t")), "a,b,c");
    EXPECT_EQ(TypeScriptEngine::tidiedCommaList(std::string(",,, ")), "");

    // Below the mirror root the input is app/main.ts, which compiles to app/main.js. The target
    // ends with that, and removing it gives /w/site/js. The next target, js/other.js, does not end
    // with it, so the fallback is returned.
    EXPECT_EQ(TypeScriptEngine::outputFolder("/w/site/js/app/main.js", "/w/site/src/app/main.ts",
                                             "/w/site/src", "/fb"),
              "/w/site/js");
    EXPECT_EQ(TypeScriptEngine::outputFolder("/w/site/js/other.js", "/w/site/src/app/main.ts", "/w/site/src",
                                             "/fb"),
              "/fb");
    // An input outside the mirror root counts with its file name alone: main.js is cut from
    // /x/main.js and leaves /x.
    EXPECT_EQ(TypeScriptEngine::outputFolder("/x/main.js", "/elsewhere/main.ts", "/w/site/src", "/fb"), "/x");
    EXPECT_EQ(TypeScriptEngine::strippingPrefix("/w/site", "/w/site/src/a.ts"), "src/a.ts");
    // The prefix must end at a folder boundary. The path /w/sitex begins with the letters of
    // /w/site but is another folder, so only the last component comes back.
    EXPECT_EQ(TypeScriptEngine::strippingPrefix("/w/site", "/w/sitex/a.ts"), "a.ts");
}

TEST(TypeScriptEngineOutcomeTest, OutcomeFollowsExitStatusOutputsAndWhetherTheOutputWasWritten) {
    struct Case {
        int status;
        std::string out;
        std::string err;
        bool wrote;
        R type;
        std::string message;
    };
    // Standard output is preferred for the failure text, with surrounding blanks removed; when it
    // is blank, as with status 1 and the panic, standard error is used. Text on standard error
    // does not spoil a run that exited 0 and wrote its file.
    const std::vector<Case> cases{
        {0, "", "", true, R::success, "Compiled successfully."},
        {0, "", "note\n", true, R::success, "Compiled successfully."},
        {2, "a.ts(1,5): error TS2322: no.\n", "ignored", false, R::error,
         "Compiling failed with this error: a.ts(1,5): error TS2322: no."},
        {1, " \n", "panic: x\n", false, R::error, "Compiling failed with this error: panic: x"},
        {1, "", "", false, R::error, "Compiling failed because an unknown error occurred."},
        {0, "", "", false, R::error,
         "Compiling failed because the TypeScript compiler finished without writing the output file \"/o/a.js\". "
         "Check that the output path mirrors the file's place in the project and that the project's options do not "
         "turn off emitting."},
    };
    for (const Case& c : cases) {
        ToolRunner::Result result;
        result.terminationStatus = c.status;
        result.standardOutput = c.out;
        result.standardError = c.err;
        const EngineOutcome outcome = TypeScriptEngine::outcomeFor(result, c.wrote, "/o/a.js");
        EXPECT_EQ(outcome.resultType, c.type) << c.message;
        // Comparing the whole vector also checks that there is exactly one message.
        EXPECT_EQ(outcome.messages, std::vector<std::string>{c.message});
    }
}

}  // namespace
}  // namespace pelorin
