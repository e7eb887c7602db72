/*
 * Checks the CoffeeScript step from both ends. The fixture tests build a small project model in a
 * temporary folder and compare the planned command line, the combined source and the origin file
 * with exact expectations, without launching a compiler. The plain tests call the static helpers
 * directly on joined text, combined file removal and exit statuses. The last test runs the bundled
 * compiler, so it needs the engines folder and node in place.
 */
#include "pipeline/CoffeeScriptEngine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "log/StandardResult.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/EngineTesting.h"
#include "pipeline/TaskGroupTestModel.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using R = LPCompilerResultType;
using Args = std::vector<std::string>;

// Holds one project model per test. A test writes the sources it needs to disk itself, since the
// helpers here only add entities to the model; a file left unwritten therefore stands for one that
// cannot be read.
class CoffeeScriptEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = tempFolder_.path();
        fs::create_directories(root);
        model = std::make_unique<testing::TaskGroupTestModel>(root.string());
    }
    void TearDown() override { tempFolder_.remove(); }

    // The output is js/out.js whatever the input is called, which lets the tests see that the
    // combined file takes its name from the input. The entity can be literate while the stored
    // type stays plain.
    LPFile* coffee(const std::string& relative, const char* entity = "LPFileCOFFEE") {
        return model->file<LPFile>(relative, LPFileTypeCoffeeScript, std::string("js/out.js"), 0, entity);
    }
    // Links are joined in the order of the calls, ahead of the base file. Nothing is written to
    // disk.
    void prepend(LPFile* base, const std::string& relative, LPFileType type = LPFileTypeJavaScript) {
        auto* other = model->file<LPFile>(relative, type, std::nullopt, 0,
                                          type == LPFileTypeJavaScript ? "LPFileJS" : "LPFileCOFFEE");
        auto* link = model->context->insert<LPImportLink>();
        link->setBaseFile(base);
        link->setLinkedFile(other);
        link->setRawImportPathInBaseFile(relative);
        link->setType(std::int64_t{0});
        model->context->processPendingChanges();
    }
    // Replaces the result and the group on each call, so a test reads from `result` what the
    // latest plan left there. The environment is put into the settings before the group is made,
    // as the plan asks the group for it. The compiler path only has to be non-empty, because
    // planning does not launch it.
    EngineStepPlan plan(LPFile& file, LPFileType type = LPFileTypeCoffeeScript, int environment = 0) {
        result = StandardResult::create(*file.inputFullPath(), root.string(), "Site", environment);
        result->setTypeOfProcessedFile(type);
        model->settings->setBuildEnvironment(environment);
        group = BuildTaskGroup::makeForProject(BuildTaskGroupType::processFiles, model->project,
                                               LaunchEnvironmentSources{{{"PATH", "/usr/bin"}}, {}});
        return CoffeeScriptEngine("/engines/coffee").makePlan(file, *group, *result);
    }
    // When the plan failed, the empty list makes the caller's comparison fail too, instead of
    // std::get throwing on the wrong alternative.
    Args arguments(LPFile& file, int environment = 0) {
        const EngineStepPlan p = plan(file, LPFileTypeCoffeeScript, environment);
        EXPECT_TRUE(p.isRun());
        return p.isRun() ? std::get<EngineStepPlan::Run>(p.value).request.arguments : Args{};
    }

    pelorin::testing::TempFolder tempFolder_{"pelorin-coffee"};
    fs::path root;
    std::unique_ptr<testing::TaskGroupTestModel> model;
    std::shared_ptr<StandardResult> result;
    std::shared_ptr<BuildTaskGroup> group;
};

// Whole argument lists are compared, so the order counts as well: --map comes before --bare, and
// the input is last.
TEST_F(CoffeeScriptEngineTest, BareOutputAndSourceMapsShapeTheCommandLine) {
    testing::writeAll(root / "coffee/a.coffee", "x = 1\n");
    LPFile* file = coffee("coffee/a.coffee");
    const std::string out = root.string() + "/js/out.js", in = root.string() + "/coffee/a.coffee";
    struct Case {
        std::optional<std::int64_t> outputStyle, mapStyle;
        int environment;
        Args expected;
    };
    // The rows with map style 3 differ only in the environment: 0 gives no --map and 1 does. Style
    // 9 is no known value and gives no map even in environment 1, where style 3 gives one.
    const std::vector<Case> cases{
        {{}, {}, 0, {"/engines/coffee", "--no-header", "--output", out, "--compile", in}},
        {1, 0, 0, {"/engines/coffee", "--no-header", "--output", out, "--bare", "--compile", in}},
        {1, 1, 0, {"/engines/coffee", "--no-header", "--output", out, "--map", "--bare", "--compile", in}},
        {0, 3, 0, {"/engines/coffee", "--no-header", "--output", out, "--compile", in}},
        {0, 3, 1, {"/engines/coffee", "--no-header", "--output", out, "--map", "--compile", in}},
        {0, 9, 1, {"/engines/coffee", "--no-header", "--output", out, "--compile", in}},
    };
    for (const Case& c : cases) {
        static_cast<LPFileCOFFEE*>(file)->setOutputStyle(c.outputStyle);
        static_cast<LPFileCOFFEE*>(file)->setSourceMapStyle(c.mapStyle);
        EXPECT_EQ(arguments(*file, c.environment), c.expected);
    }
    // Alone, the file is compiled from its own path and names no origin.
    EXPECT_EQ(result->fullPathOfOriginFile(), std::nullopt);
}

// Three files are chained: a JavaScript file, a plain CoffeeScript file and the literate base
// file. The base file decides the extension of the whole.
TEST_F(CoffeeScriptEngineTest, APrependChainIsJoinedIntoACombinedFileBesideTheOutput) {
    testing::writeAll(root / "coffee/lib.js", "var helper = 1;  \n\n");
    testing::writeAll(root / "coffee/head.coffee", "head = 2\n");
    testing::writeAll(root / "coffee/main.litcoffee", "Words.\n\n    main = 3\n");
    LPFile* file = coffee("coffee/main.litcoffee", "LPFileLITCOFFEE");
    prepend(file, "coffee/lib.js");
    prepend(file, "coffee/head.coffee", LPFileTypeCoffeeScript);
    const EngineStepPlan p = plan(*file, LPFileTypeLiterateCoffeeScript);
    ASSERT_TRUE(p.isRun());
    const fs::path combo = root / "js/main-pn-source-map-reference.litcoffee";
    EXPECT_EQ(std::get<EngineStepPlan::Run>(p.value).request.arguments.back(), combo.string());
    EXPECT_EQ(result->fullPathOfOriginFile(), combo.string());
    // The first piece loses its semicolon and the whitespace after it inside the fence. "head =
    // 2\n" keeps its own line break and gets two more as the separator, hence three before
    // "Words.".
    EXPECT_EQ(testing::readAll(combo), "```var helper = 1```\n\nhead = 2\n\n\nWords.\n\n    main = 3\n");

    // A plain CoffeeScript file whose result has no kind yet still gets a
    // plain combined file.
    testing::writeAll(root / "coffee/plain.coffee", "p = 4\n");
    // Here the entity is the plain class, so the fallback to the file's class gives "coffee".
    LPFile* plain = coffee("coffee/plain.coffee");
    prepend(plain, "coffee/lib.js");
    ASSERT_TRUE(plan(*plain, StandardResult::kUndecidedFileType).isRun());
    EXPECT_EQ(result->fullPathOfOriginFile(), (root / "js/plain-pn-source-map-reference.coffee").string());
}

TEST_F(CoffeeScriptEngineTest, AnUnreadableFileInTheChainFailsThePlan) {
    testing::writeAll(root / "coffee/main.coffee", "x = 1\n");
    LPFile* file = coffee("coffee/main.coffee");
    // The file is in the model but not on disk, so the chain has two links and joining fails at
    // the first read.
    prepend(file, "coffee/gone.js");
    const EngineStepPlan p = plan(*file);
    ASSERT_TRUE(p.isFailure());
    EXPECT_EQ(std::get<EngineStepPlan::Failure>(p.value).message,
              "Compiling failed because Pelorin could not concatenate imported files. Ensure that each imported file "
              "exists and is readable.");
}

// Covers the three ways a piece is handled: JavaScript ending in a semicolon, JavaScript ending in
// something else, and CoffeeScript, which is copied unchanged.
TEST(CoffeeScriptEngineJoinTest, JavaScriptIsFencedWithoutItsLastSemicolon) {
    pelorin::testing::TempFolder tempFolder("pelorin-coffee-join");
    const fs::path& dir = tempFolder.path();
    // The upper-case extension checks that case is ignored, and the mixed line ending and tab that
    // they go along with the semicolon.
    testing::writeAll(dir / "a.JS", "f();\r\n\t ");
    // The last visible character belongs to the comment, so the inner semicolon and the final line
    // break both stay.
    testing::writeAll(dir / "b.js", "g(); // done\n");
    testing::writeAll(dir / "c.coffee", "h()  \n");
    EXPECT_EQ(CoffeeScriptEngine::dataByConcatenatingFiles(
                  {(dir / "a.JS").string(), (dir / "b.js").string(), (dir / "c.coffee").string()}),
              "```f()```\n\n```g(); // done\n```\n\nh()  \n");
    // The call above leaves this argument out, which is allowed; here it must name the file that
    // stopped the joining.
    std::string unreadable;
    EXPECT_EQ(CoffeeScriptEngine::dataByConcatenatingFiles({(dir / "none.js").string()}, &unreadable),
              std::nullopt);
    EXPECT_EQ(unreadable, (dir / "none.js").string());
}

TEST(CoffeeScriptEngineJoinTest, TheCombinedFileIsRemovedUnlessASourceMapRefersToIt) {
    ToolRunner::Request request;
    request.arguments = {"coffee", "--no-header", "--output", "/o/a.js", "--compile", "/o/a-pn-source-map-reference.coffee"};
    EXPECT_EQ(CoffeeScriptEngine::comboFilePendingDeletion(request), "/o/a-pn-source-map-reference.coffee");
    // Position 4 lies between the output path and --compile. The combined file is still the last
    // argument, so --map alone changes the answer.
    request.arguments.insert(request.arguments.begin() + 4, "--map");
    EXPECT_EQ(CoffeeScriptEngine::comboFilePendingDeletion(request), std::nullopt);
    // No marker in the last argument: this is a source of the user's, which must not be offered
    // for removal.
    request.arguments = {"coffee", "--compile", "/o/a.coffee"};
    EXPECT_EQ(CoffeeScriptEngine::comboFilePendingDeletion(request), std::nullopt);
}

// The second row has text on standard error with status 0 and still succeeds. The third shows that
// the line break at the end of the error is trimmed, and the fourth the text used when the
// compiler said nothing.
TEST(CoffeeScriptEngineOutcomeTest, OnlyTheExitStatusDecides) {
    testing::expectOutcomes(
        CoffeeScriptEngine::outcomeFor,
        {
            {0, "", R::success, "Compiled successfully."},
            {0, "deprecated\n", R::success, "Compiled successfully."},
            {1, "a.coffee:2:6: error: unexpected indentation\n", R::error,
             "Compiling failed with this error: a.coffee:2:6: error: unexpected indentation"},
            {1, "", R::error, "Compiling failed due to an unknown error."},
        });
}

// The real compiler on a combined file: without a source map the combined
// file is gone afterwards; with one it stays, and the map names it.
TEST(CoffeeScriptEngineRunTest, ARealRunRemovesOrKeepsTheCombinedFile) {
    pelorin::testing::TempFolder tempFolder("pelorin-coffee-run");
    const fs::path& dir = tempFolder.path();
    const fs::path combo = dir / "main-pn-source-map-reference.coffee";
    for (bool map : {false, true}) {
        SCOPED_TRACE(map);
        // Written anew in each round, because the round without a map removes it.
        testing::writeAll(combo, "```var a = 1```\n\nb = -> a\n");
        // No output folder path is set, so compile() opens no folder and removes the combined file
        // by its path.
        ToolRunner::Request request;
        request.executablePath = BundledTools::nodeExecutablePath();
        request.arguments = {BundledTools::resourcePath("engines/node_modules/coffeescript/bin/coffee"),
                             "--no-header", "--output", (dir / "main.js").string()};
        if (map) request.arguments.emplace_back("--map");
        // --map has to be added before this, so that the combined file ends up as the last
        // argument.
        request.arguments.insert(request.arguments.end(), {"--compile", combo.string()});
        request.workingDirectory = dir.string();
        request.environment = BundledTools::launchEnvironment({{"PATH", "/usr/bin:/bin"}});
        const EngineOutcome outcome = testing::awaitOutcome(CoffeeScriptEngine::compile(request));
        EXPECT_EQ(outcome.resultType, R::success) << outcome.messages.at(0);
        // The fenced JavaScript must reach the output as it was written.
        EXPECT_NE(testing::readAll(dir / "main.js").find("var a = 1"), std::string::npos);
        // The file must be there exactly when a map was asked for.
        EXPECT_EQ(fs::exists(combo), map);
        if (map) {
            EXPECT_NE(testing::readAll(dir / "main.js.map").find("main-pn-source-map-reference.coffee"),
                      std::string::npos);
        }
    }
}

}  // namespace
}  // namespace pelorin
