/*
 * Checks the Stylus step at three levels: the exact argument list for given options, the request
 * planned from a model file, and the CSS a real stylus run writes. The first two start no tool and
 * give the engine made-up library paths. The fixture's tests begin from a small source tree that
 * SetUp writes, change the sources or options for their own case, and compile through the step.
 * Where the exact CSS matters, stylus is also run by hand into a sibling folder and the two
 * results are compared, so no expected stylesheet has to be spelled out here.
 */
#include "pipeline/StylusEngine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/EngineTesting.h"
#include "pipeline/StylesheetTesting.h"
#include "pipeline/TaskGroupTestModel.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using R = LPCompilerResultType;
using testing::contains;
using testing::readAll;
using testing::writeAll;

// Compares whole lists, so the order counts as much as the presence of an argument: script,
// framework folders, node_modules folders, options, libraries, input and last the output.
TEST(StylusEngineArgumentsTest, CommandLineFollowsTheOptions) {
    const StylusEngine engine("/e/stylus", "/e/nib.js", "/e/jeet/styl");
    // The project's node_modules folders; none above it (no "/p" here).
    const std::vector<std::string> walk{"-I", "/p/css/node_modules", "-I", "/p/node_modules"};
    // Puts the node_modules pairs between the script with its framework folders and everything
    // that follows. The head comes by value because it is extended and returned.
    auto with = [&](std::vector<std::string> head, const std::vector<std::string>& tail) {
        head.insert(head.end(), walk.begin(), walk.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    StylusEngine::Options plain;
    plain.inputPath = "/p/css/a.styl";
    plain.outputPath = "/p/out/a.css";
    plain.projectRoot = "/p";
    // The variants are copies of plain, so the three paths have to be set before the copies are
    // taken.
    StylusEngine::Options all = plain;
    all.frameworkPaths = {"/fw/one"};
    // 0x60 is 0x20 and 0x40 together: in the cases below 0x20 alone adds Nib with -u, and 0x40
    // alone adds Jeet's folder with -I.
    all.usesSpecialToolsMask = 0x60;
    all.compressed = true;
    // Style 3 gives both debug options, where 1 gives only line numbers and 2 only Firebug.
    all.debugStyle = 3;
    all.resolveURL = all.includeCSS = all.sourceMap = true;
    StylusEngine::Options lineNumbers = plain;
    lineNumbers.debugStyle = 1;
    lineNumbers.usesSpecialToolsMask = 0x20;
    StylusEngine::Options firebug = plain;
    firebug.debugStyle = 2;
    firebug.usesSpecialToolsMask = 0x40;
    StylusEngine::Options unknownDebug = plain;
    // 9 has its lowest bit set, as 1 does, so testing the style bit by bit would add
    // --line-numbers. The case expects the plain command line, which holds the engine to whole
    // known values.
    unknownDebug.debugStyle = 9;

    struct Case {
        const char* name;
        StylusEngine::Options options;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"every option absent, no libraries", plain, with({"/e/stylus"}, {"/p/css/a.styl", "--out", "/p/out/a.css"})},
        {"an unknown debug style adds nothing", unknownDebug,
         with({"/e/stylus"}, {"/p/css/a.styl", "--out", "/p/out/a.css"})},
        {"line numbers, Nib", lineNumbers,
         with({"/e/stylus"}, {"--line-numbers", "-u", "/e/nib.js", "/p/css/a.styl", "--out", "/p/out/a.css"})},
        {"Firebug, Jeet", firebug,
         with({"/e/stylus"}, {"--firebug", "-I", "/e/jeet/styl", "/p/css/a.styl", "--out", "/p/out/a.css"})},
        {"everything: Firebug before line numbers, Nib then Jeet after the options", all,
         with({"/e/stylus", "-I", "/fw/one"},
              {"-c", "--firebug", "--line-numbers", "--resolve-url", "--include-css", "--sourcemap", "-u",
               "/e/nib.js", "-I", "/e/jeet/styl", "/p/css/a.styl", "--out", "/p/out/a.css"})},
    };
    for (const Case& c : cases) EXPECT_EQ(engine.arguments(c.options), c.expected) << c.name;
}

// Plans a step from model settings without running it, then takes the output path away to reach
// the failure plan.
TEST(StylusEngineRequestTest, SettingsFromTheModelChooseTheOptionsAndTheEnvironment) {
    const StylusEngine engine("/e/stylus", "/e/nib.js", "/e/jeet/styl");
    testing::TaskGroupTestModel m("/w/site");
    m.project->setUsesSpecialToolsMask(std::int64_t{0x20});
    auto* file = m.file<LPFileSTYLUS>("styl/a.styl", LPFileTypeStylus, std::string("css/a.css"), 0, "LPFileSTYLUS");
    // Output style 2 must not compress, which the search for -c below confirms.
    file->setOutputStyle(std::int64_t{2});
    file->setDebugStyle(std::int64_t{3});
    // The launch environment already holds both node variables, to show how each is treated:
    // NODE_NO_WARNINGS is overridden from 0 to 1, while the given NODE_PATH stays in front and
    // folders are added after it.
    auto group = BuildTaskGroup::makeForProject(
        BuildTaskGroupType::processFiles, m.project,
        LaunchEnvironmentSources{{{"PATH", "/usr/bin"}, {"NODE_NO_WARNINGS", "0"}, {"NODE_PATH", "/x/nm"}}, {}});
    ASSERT_TRUE(group);
    const EngineStepPlan plan = engine.makePlan(*file, *group);
    // Has to stop the test on failure, since std::get below throws when the plan holds no run.
    ASSERT_TRUE(plan.isRun());
    const ToolRunner::Request& request = std::get<EngineStepPlan::Run>(plan.value).request;
    EXPECT_EQ(request.executablePath, BundledTools::nodeExecutablePath());
    EXPECT_EQ(request.workingDirectory, "/w/site/styl");
    EXPECT_EQ(request.outputFolderToCreate, "/w/site/css");
    EXPECT_EQ(request.environment.at("NODE_NO_WARNINGS"), "1");
    const std::string nodePath = request.environment.at("NODE_PATH");
    EXPECT_TRUE(nodePath.starts_with("/x/nm:")) << nodePath;
    // The file's own folder comes before the project root, so the nearest node_modules is searched
    // first.
    EXPECT_TRUE(nodePath.ends_with(":/w/site/styl/node_modules:/w/site/node_modules")) << nodePath;
    const auto& args = request.arguments;
    EXPECT_EQ(std::find(args.begin(), args.end(), "-c"), args.end());
    const std::vector<std::string> tail{"--firebug", "--line-numbers", "-u", "/e/nib.js", "/w/site/styl/a.styl",
                                        "--out", "/w/site/css/a.css"};
    // Guards the iterator arithmetic below: with fewer than the tail's seven arguments, it would
    // step back past the beginning of the list.
    ASSERT_GE(args.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(args.end() - static_cast<long>(tail.size()), args.end()), tail);

    file->setOutputFullPath(std::nullopt);
    testing::expectPlanFailure(engine.makePlan(*file, *group), StylusEngine::missingPathsMessage);
}

// The real stylus of the engines folder with Nib, through the step and by
// hand with the same options.
class StylusEngineTest : public testing::NodeStylesheetStepTest<StylusEngine> {
protected:
    // The main file takes its variable c from part.styl and the size mixin from Nib, so it
    // compiles as meant only when both imports resolve.
    void SetUp() override {
        root = folder.path();
        writeAll(root / "styl/main.styl", "@import 'nib'\n@import 'part'\n.a\n  color c\n  .b\n"
                                          "    border-radius 3px\n    size 10px 20px\n");
        writeAll(root / "styl/part.styl", "c = #333\n.p\n  margin 0 auto\n");
        // A fatal failure in SetUp keeps the test body from running, so a library that was not
        // found shows up here and not as a puzzling compile error.
        ASSERT_FALSE(engine.pathToSTYLUSCompiler().empty());
        ASSERT_FALSE(engine.pathToNib().empty());
        ASSERT_FALSE(engine.pathToJeet().empty());
        extraEnvironment["NODE_NO_WARNINGS"] = "1";
    }

    StylusEngine::Options options() const {
        StylusEngine::Options o;
        o.inputPath = (root / "styl/main.styl").string();
        o.outputPath = (root / "css/main.css").string();
        // Nib must be switched on because main.styl imports it by name.
        o.usesSpecialToolsMask = 0x20;
        return o;
    }
    // stylus run by hand with `arguments` and Nib, writing hand/main.css.
    std::string byHand(std::vector<std::string> arguments) const {
        // The caller's options go in front of Nib and the paths, as the engine orders them.
        // Writing to hand/ keeps the step's own output in css/ intact for the comparison.
        arguments.insert(arguments.end(), {"-u", BundledTools::resourcePath("engines/node_modules/nib/lib/nib.js"),
                                           (root / "styl/main.styl").string(), "--out",
                                           (root / "hand/main.css").string()});
        return testing::nodeToolByHand("stylus/bin/stylus", std::move(arguments), root / "styl",
                                       root / "hand/main.css");
    }
};

TEST_F(StylusEngineTest, OutputMatchesStylusByHandPlainAndCompressed) {
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        StylusEngine::Options o = options();
        o.compressed = compressed;
        const EngineOutcome outcome = compile(o);
        ASSERT_EQ(outcome.resultType, R::success) << outcome.messages.at(0);
        const std::string css = readAll(root / "css/main.css");
        // The source only says "size 10px 20px", so the word height can come only from the
        // expanded mixin.
        EXPECT_TRUE(contains(css, "height")) << css;  // Nib's size mixin
        EXPECT_EQ(css, byHand(compressed ? std::vector<std::string>{"-c"} : std::vector<std::string>{}));
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_F(StylusEngineTest, ASourceMapNamesTheOutputAndPointsAtTheSources) {
    StylusEngine::Options o = options();
    o.sourceMap = true;
    ASSERT_EQ(compile(o).resultType, R::success);
    const std::string css = readAll(root / "css/main.css");
    EXPECT_TRUE(contains(css, "/*# sourceMappingURL=main.css.map */")) << css;
    const std::string hand = byHand({"--sourcemap"});
    // Only the CSS before the map comment is compared with the hand run; the comment itself was
    // checked above.
    EXPECT_EQ(css.substr(0, css.find("/*# sourceMappingURL")), hand.substr(0, hand.find("/*# sourceMappingURL")));
    const auto map = nlohmann::json::parse(readAll(root / "css/main.css.map"));
    const auto handMap = nlohmann::json::parse(readAll(root / "hand/main.css.map"));
    // The step compiles to another name before moving the result, so the map must carry the final
    // name.
    EXPECT_EQ(map["file"], "main.css");
    EXPECT_EQ(map["mappings"], handMap["mappings"]);
    // css/ and hand/ are siblings, so relative source paths are the same from either and can be
    // compared directly.
    EXPECT_EQ(map["sources"], handMap["sources"]);
    for (const auto& source : map["sources"]) {
        const std::string name = source.get<std::string>();
        // Only the project's own sources are looked up on disk, relative to the folder of the map.
        if (name.starts_with("../styl/")) {
            EXPECT_TRUE(fs::exists(root / "css" / name)) << name;
        }
    }
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(StylusEngineTest, AnErrorInAnImportNamesItsFileAndLineAndLeavesTheLastGoodOutput) {
    // A good compile comes first, so that there is an output the failed one could spoil.
    ASSERT_EQ(compile(options()).resultType, R::success);
    const std::string good = readAll(root / "css/main.css");
    writeAll(root / "styl/part.styl", "c = #333\n.p\n  margin 0 auto(\n");
    const EngineOutcome outcome = compile(options());
    EXPECT_EQ(outcome.resultType, R::error);
    ASSERT_EQ(outcome.messages.size(), 1u);
    EXPECT_TRUE(outcome.messages[0].starts_with("Compiling failed with this error: ")) << outcome.messages[0];
    EXPECT_TRUE(contains(outcome.messages[0], (root / "styl/part.styl").string() + ":4:")) << outcome.messages[0];
    // The report places the error in the import.
    ASSERT_TRUE(outcome.syntaxReport.has_value());
    ASSERT_EQ(outcome.syntaxReport->files.size(), 1u);
    EXPECT_EQ(outcome.syntaxReport->files[0].path, (root / "styl/part.styl").string());
    ASSERT_EQ(outcome.syntaxReport->files[0].issues.size(), 1u);
    EXPECT_EQ(outcome.syntaxReport->files[0].issues[0].adjustedLine, 4);
    EXPECT_EQ(readAll(root / "css/main.css"), good);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(StylusEngineTest, AProjectUsingJeetImportsItByName) {
    writeAll(root / "styl/main.styl", "@import 'jeet'\n.c\n  column(1/3)\n");
    StylusEngine::Options o = options();
    // This mask replaces the fixture's 0x20, so Jeet's folder is on the import path and Nib is not
    // loaded.
    o.usesSpecialToolsMask = 0x40;
    const EngineOutcome outcome = compile(o);
    EXPECT_EQ(outcome.resultType, R::success) << outcome.messages.at(0);
    // The source sets no width, so this declaration shows that Jeet's column mixin ran.
    EXPECT_TRUE(contains(readAll(root / "css/main.css"), "width: 31.33333333333333%")) << readAll(root / "css/main.css");
}

TEST_F(StylusEngineTest, AnOutputNotEndingInCSSIsStillOneFile) {
    StylusEngine::Options o = options();
    o.outputPath = (root / "css/main.out").string();
    ASSERT_EQ(compile(o).resultType, R::success);
    // Fails if main.out became a folder with the CSS inside it.
    EXPECT_TRUE(fs::is_regular_file(root / "css/main.out"));
    EXPECT_EQ(readAll(root / "css/main.out"), byHand({}));
}

}  // namespace
}  // namespace pelorin
