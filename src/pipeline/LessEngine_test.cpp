/*
 * Tests the Less step at three depths. The first tests compare plain values: argument lists,
 * NODE_PATH, outcome messages and rewritten maps, with made-up paths and no tool run. The request
 * test then plans from a model, still without starting anything. The fixture tests at the end run
 * the real lessc in a temporary folder, mostly comparing the step's CSS with that of the same tool
 * started by hand, so they need the engines folder to be in place. They also check that a failed
 * run leaves the previous output as it was.
 */
#include "pipeline/LessEngine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/EngineTesting.h"
#include "pipeline/StylesheetTesting.h"
#include "pipeline/StylesheetCompilerOutcome.h"
#include "pipeline/TaskGroupTestModel.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using R = LPCompilerResultType;
using testing::contains;
using testing::readAll;
using testing::writeAll;

// Whole argument lists are compared, so a switch that moves, appears twice or goes missing fails,
// not only one with a wrong value.
TEST(LessEngineArgumentsTest, CommandLineFollowsTheOptions) {
    // The script's path need not exist: arguments() only copies it to the front of the list.
    const LessEngine engine("/e/lessc");
    // The project's node_modules folders; none above it (no "/p" here).
    const std::vector<std::string> walk{"-I/p/css/node_modules", "-I/p/node_modules"};
    LessEngine::Options plain;
    plain.inputPath = "/p/css/a.less";
    plain.outputPath = "/p/out/a.css";
    plain.projectRoot = "/p";

    LessEngine::Options all = plain;
    all.frameworkPaths = {"/fw/one", "/fw two"};
    all.mathStyle = 1;
    all.rewriteURLStyle = 2;
    // One chained assignment turns on all five switches, so this case shows each of them in its
    // place.
    all.strictUnits = all.strictImports = all.allowInsecureImports = all.enableJavascript = all.sourceMap = true;

    LessEngine::Options parens = plain;
    parens.mathStyle = 2;
    parens.rewriteURLStyle = 1;
    // Neither number has a meaning of its own in arguments(), so this case has to give the same
    // list as the one with no options set.
    LessEngine::Options outOfRange = plain;
    outOfRange.mathStyle = 3;
    outOfRange.rewriteURLStyle = 7;

    // Builds an expected list by putting the node_modules folders between the head, which is the
    // script and any frameworks, and the tail of switches and paths. That keeps the search order
    // in one place for all cases.
    auto with = [&](std::vector<std::string> head, const std::vector<std::string>& tail) {
        head.insert(head.end(), walk.begin(), walk.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const std::vector<std::string> defaults{"--no-color", "--math=parens-division", "--rewrite-urls=off",
                                            "--strict-units=off", "/p/css/a.less", "/p/out/a.css"};
    struct Case {
        const char* name;
        LessEngine::Options options;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"every option absent", plain, with({"/e/lessc"}, defaults)},
        {"math 3 and URL style 7 fall back", outOfRange, with({"/e/lessc"}, defaults)},
        {"parens, all URLs", parens,
         with({"/e/lessc"}, {"--no-color", "--math=parens", "--rewrite-urls=all", "--strict-units=off",
                             "/p/css/a.less", "/p/out/a.css"})},
        {"frameworks first, each -I joined to its path; every switch on", all,
         with({"/e/lessc", "-I/fw/one", "-I/fw two"},
              {"--no-color", "--strict-imports", "--insecure", "--js", "--math=always", "--rewrite-urls=local",
               "--strict-units=on", "--source-map", "/p/css/a.less", "/p/out/a.css"})},
    };
    for (const Case& c : cases) {
        const auto args = engine.arguments(c.options);
        EXPECT_EQ(args, c.expected) << c.name;
        // No argument may be a bare "-I", as the folder would then have to follow as an argument
        // of its own.
        EXPECT_EQ(std::count(args.begin(), args.end(), "-I"), 0) << c.name;
    }
}

TEST(LessEngineArgumentsTest, NodePathPutsTheProjectsFoldersAfterTheExistingValue) {
    struct Case {
        std::optional<std::string> existing;
        std::string expected;
    };
    // An empty existing value must give the same as none at all. With a leading colon the list
    // would begin with an empty entry.
    const std::vector<Case> cases{
        {std::nullopt, "/w/site/css/node_modules:/w/site/node_modules"},
        {std::string(), "/w/site/css/node_modules:/w/site/node_modules"},
        {std::string("/e/node_modules"), "/e/node_modules:/w/site/css/node_modules:/w/site/node_modules"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LessEngine::nodePath(c.existing, "/w/site/css/a.less", "/w/site"), c.expected);
}

TEST(StylesheetCompilerOutcomeTest, ExitStatusAndStandardErrorChooseTheMessage) {
    struct Case {
        int status;
        std::string standardError;
        std::string standardOutput;
        R type;
        std::string message;
    };
    // Standard error decides between success and warning when the status is 0, and blanks alone do
    // not count as a warning. Standard output never reaches a message, not even when a failed run
    // wrote nothing else. The bytes FF FE are not valid UTF-8, so they cannot be shown and the
    // unknown-error text is used.
    const std::vector<Case> cases{
        {0, "", "compiled x.css", R::success, "Compiled successfully."},
        {0, " \n\t", "", R::success, "Compiled successfully."},
        {0, "Warning: deprecated\n", "", R::warning, "Compiled successfully, but with warnings: Warning: deprecated"},
        {1, "ParseError: bad in /a.less on line 3\n", "", R::error,
         "Compiling failed with this error: ParseError: bad in /a.less on line 3"},
        {1, "", "some output", R::error, "Compiling failed because an unknown error occurred."},
        {1, std::string("\xff\xfe", 2), "", R::error, "Compiling failed because an unknown error occurred."},
    };
    for (const Case& c : cases) {
        ToolRunner::Result result;
        result.terminationStatus = c.status;
        result.standardError = c.standardError;
        result.standardOutput = c.standardOutput;
        const EngineOutcome outcome = StylesheetCompilerOutcome::make(result, "Compiling");
        EXPECT_EQ(outcome.resultType, c.type) << c.standardError;
        EXPECT_EQ(outcome.messages, std::vector<std::string>{c.message});
    }
}

TEST(LessEngineArgumentsTest, MapSourcesBecomeRelativeToTheMapsFolder) {
    // One source for each path the rewriting can take: beside the input, in a folder below it,
    // absolute, and a web address. The keys are not in alphabetical order, so the exact comparison
    // below also shows that their order is kept.
    const std::string map =
        R"({"version":3,"sources":["part.less","sub/x.less","/lib/y.less","https://h/z.less"],"names":[],)"
        R"("mappings":"AAAA","file":"a.css"})";
    // From /p/css the way to /lib/y.less goes up two folders, hence "../../lib/y.less". The web
    // address stays as it is.
    EXPECT_EQ(LessEngine::mapWithSourcesRelativeToOutput(map, "/p/less/a.less", "/p/css/a.css"),
              R"({"version":3,"sources":["../less/part.less","../less/sub/x.less","../../lib/y.less",)"
              R"("https://h/z.less"],"names":[],"mappings":"AAAA","file":"a.css"})");
    // Beside the input the map is left as lessc wrote it; so is a text that
    // is not a map.
    EXPECT_EQ(LessEngine::mapWithSourcesRelativeToOutput(map, "/p/less/a.less", "/p/less/a.css"), map);
    // A text that does not parse has to come back unchanged and without an exception, even though
    // the folders differ here.
    EXPECT_EQ(LessEngine::mapWithSourcesRelativeToOutput("not json", "/p/less/a.less", "/p/css/a.css"),
              "not json");
}

// The request read from the model.
TEST(LessEngineRequestTest, SettingsFromTheModelChooseTheOptionsAndTheEnvironment) {
    // Any path that is not empty passes the check for a missing compiler. The plan is only
    // inspected, so no such script is needed.
    const LessEngine engine("/e/lessc");
    testing::TaskGroupTestModel m("/w/site");
    // Together with the production-only map style set below, environment 0 has to lead to
    // --source-map. This shows that the group's environment reaches the decision.
    m.settings->setBuildEnvironment(std::int64_t{0});
    auto* file = m.file<LPFileLESS>("less/a.less", LPFileTypeLess, std::string("css/a.css"), 0, "LPFileLESS");
    file->setMathStyle(std::int64_t{2});
    file->setStrictUnits(true);
    file->setSourceMapStyle(std::int64_t{2});  // production builds only
    // The launch environment brings a NODE_PATH of its own, which the request has to keep in front
    // of the project's folders.
    auto group = BuildTaskGroup::makeForProject(BuildTaskGroupType::processFiles, m.project,
                                                LaunchEnvironmentSources{{{"PATH", "/usr/bin"}, {"NODE_PATH", "/x/nm"}}, {}});
    ASSERT_TRUE(group);
    const EngineStepPlan plan = engine.makePlan(*file, *group);
    // Has to stop the test when it fails, since std::get below throws if the plan holds a failure
    // instead of a run.
    ASSERT_TRUE(plan.isRun());
    // This is a reference into `plan`, and so are the ones taken from it below, so the plan has to
    // stay alive until the last check.
    const ToolRunner::Request& request = std::get<EngineStepPlan::Run>(plan.value).request;
    EXPECT_EQ(request.executablePath, BundledTools::nodeExecutablePath());
    EXPECT_EQ(request.workingDirectory, "/w/site/less");
    EXPECT_EQ(request.outputFolderToCreate, "/w/site/css");
    EXPECT_FALSE(request.standardInput);
    const auto& args = request.arguments;
    // Whole arguments are compared, so "--math=parens-division" would not pass for
    // "--math=parens".
    for (const char* a : {"--math=parens", "--strict-units=on", "--source-map"})
        EXPECT_NE(std::find(args.begin(), args.end(), a), args.end()) << a;
    EXPECT_EQ(args.back(), "/w/site/css/a.css");
    const std::string nodePath = request.environment.at("NODE_PATH");
    // Only the two ends are checked, which leaves room for other entries that the launch
    // environment may place between them.
    EXPECT_TRUE(nodePath.starts_with("/x/nm:")) << nodePath;
    EXPECT_TRUE(nodePath.ends_with(":/w/site/less/node_modules:/w/site/node_modules")) << nodePath;

    // Not a Less file, or no output path: nothing runs.
    file->setOutputFullPath(std::nullopt);
    // The same file planned well a moment ago, so the missing output path is the only reason left
    // for this failure.
    testing::expectPlanFailure(engine.makePlan(*file, *group), LessEngine::missingPathsMessage);
}

// The real lessc of the engines folder, through the step and by hand with
// the same options.
class LessEngineTest : public testing::NodeStylesheetStepTest<LessEngine> {
protected:
    void SetUp() override {
        root = folder.path();
        // The sheet touches several things at once: an import beside it, a variable defined there,
        // a nested rule, a division in parentheses, which each of the tested math styles works
        // out, and a letter outside ASCII that has to come through in the CSS.
        writeAll(root / "less/main.less", "@import \"part\";\n.a { color: @c; .b { width: (10px / 2); } }\n"
                                          ".c::after { content: \"\xc3\xa9\"; }\n");
        writeAll(root / "less/part.less", "@c: #333;\n.p { margin: 0 auto; }\n");
        // A fatal failure in SetUp keeps the test body from running, so a missing lessc is
        // reported here and not as a row of failed compiles.
        ASSERT_FALSE(engine.pathToLESSCompiler().empty());
    }

    // Input and output lie in sibling folders, so the output folder has to be created and the
    // sources of a map have to be rewritten.
    LessEngine::Options options() const {
        LessEngine::Options o;
        o.inputPath = (root / "less/main.less").string();
        o.outputPath = (root / "css/main.css").string();
        o.projectRoot = root.string();
        return o;
    }
    // lessc run by hand with `arguments`, writing beside the input.
    std::string byHand(std::vector<std::string> arguments) const {
        // The paths go last, as in arguments(), so callers pass only switches. The result lands in
        // the less folder, away from the step's own output in css.
        arguments.push_back((root / "less/main.less").string());
        arguments.push_back((root / "less/hand.css").string());
        return testing::nodeToolByHand("less/bin/lessc", std::move(arguments), root / "less",
                                       root / "less/hand.css");
    }
};

TEST_F(LessEngineTest, OutputMatchesLesscByHandForEachMathStyle) {
    struct Case {
        std::optional<std::int64_t> math;
        const char* option;
        R type;  // lessc warns that one style is deprecated
    };
    // The first case leaves the style unset, so it checks the default against lessc as well. Only
    // the "always" style is expected to end in a warning, and its CSS must be written all the
    // same.
    for (const Case& c : std::vector<Case>{{std::nullopt, "--math=parens-division", R::success},
                                           {1, "--math=always", R::warning},
                                           {2, "--math=parens", R::success}}) {
        SCOPED_TRACE(c.option);
        LessEngine::Options o = options();
        o.mathStyle = c.math;
        const EngineOutcome outcome = compile(o);
        ASSERT_EQ(outcome.resultType, c.type) << outcome.messages.at(0);
        if (c.type == R::success) {
            EXPECT_EQ(outcome.messages, std::vector<std::string>{"Compiled successfully."});
        } else {
            EXPECT_TRUE(outcome.messages.at(0).starts_with("Compiled successfully, but with warnings: Warning: "))
                << outcome.messages.at(0);
        }
        const std::string css = readAll(root / "css/main.css");
        EXPECT_TRUE(contains(css, ".a .b")) << css;
        // The command run by hand gets no -I folders. The results can still be equal because the
        // only import lies beside the input.
        EXPECT_EQ(css, byHand({"--no-color", c.option, "--rewrite-urls=off", "--strict-units=off"}));
        // No map was asked for, so none may appear next to the output.
        EXPECT_FALSE(fs::exists(root / "css/main.css.map"));
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_F(LessEngineTest, ASourceMapNamesTheOutputAndPointsAtTheSources) {
    LessEngine::Options o = options();
    o.sourceMap = true;
    const EngineOutcome outcome = compile(o);
    ASSERT_EQ(outcome.resultType, R::success) << outcome.messages.at(0);
    const std::string css = readAll(root / "css/main.css");
    const std::string hand = byHand({"--no-color", "--math=parens-division", "--rewrite-urls=off",
                                     "--strict-units=off", "--source-map"});
    // The same CSS but for the map's name.
    EXPECT_EQ(css.substr(0, css.find("/*# sourceMappingURL")), hand.substr(0, hand.find("/*# sourceMappingURL")));
    EXPECT_TRUE(contains(css, "/*# sourceMappingURL=main.css.map */")) << css;
    const auto map = nlohmann::json::parse(readAll(root / "css/main.css.map"));
    const auto handMap = nlohmann::json::parse(readAll(root / "less/hand.css.map"));
    // lessc is given another file to write to than the final one, so the map must name the real
    // output and not that file.
    EXPECT_EQ(map["file"], "main.css");
    // The mappings hold positions and indexes into the sources, not paths. Rewriting the sources
    // must therefore leave them equal to those of the run by hand.
    EXPECT_EQ(map["mappings"], handMap["mappings"]);
    ASSERT_EQ(map["sources"].size(), 2u) << map.dump();
    for (const auto& source : map["sources"]) {
        // Each source is resolved from the css folder, where the map lies. Left as lessc wrote it,
        // relative to the less folder, it would point at a file that does not exist.
        EXPECT_TRUE(fs::exists(root / "css" / source.get<std::string>())) << source;
        EXPECT_TRUE(source.get<std::string>().starts_with("../less/")) << source;
    }
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(LessEngineTest, AnErrorInAnImportNamesItsFileAndLineAndLeavesTheLastGoodOutput) {
    LessEngine::Options o = options();
    o.sourceMap = true;
    // The first callback compiles and the second damages the import by dropping its closing brace.
    // The output path names the file whose last good content has to survive the failed compile.
    const std::string message = testing::failureAfterAGoodCompile(
        [&] { return compile(o); },
        [&] { writeAll(root / "less/part.less", "@c: #333;\n.p { margin: 0 auto;\n"); },
        root / "css/main.css");
    EXPECT_TRUE(message.starts_with("Compiling failed with this error: ")) << message;
    EXPECT_TRUE(contains(message, (root / "less/part.less").string() + " on line 3")) << message;
}

TEST_F(LessEngineTest, LoadPathsAndPackagesInNodeModulesResolveAsByHand) {
    writeAll(root / "lib/tokens.less", "@brand: #123456;\n");
    writeAll(root / "node_modules/widgets/index.less", ".widget { display: flex; }\n");
    // Neither import lies beside the input. "tokens" can be found only through the framework
    // folder and "widgets/index" only through the project's node_modules, so a lost -I makes the
    // compile fail.
    writeAll(root / "less/main.less", "@import \"tokens\";\n@import \"widgets/index\";\n.a { color: @brand; }\n");
    LessEngine::Options o = options();
    o.frameworkPaths = {(root / "lib").string()};
    const EngineOutcome outcome = compile(o);
    ASSERT_EQ(outcome.resultType, R::success) << outcome.messages.at(0);
    const std::string css = readAll(root / "css/main.css");
    EXPECT_EQ(css, byHand({"-I" + (root / "lib").string(), "-I" + (root / "node_modules").string(), "--no-color",
                           "--math=parens-division", "--rewrite-urls=off", "--strict-units=off"}));
    // The comparison above would also hold if both runs had dropped the same rule, so the imported
    // content is looked for by itself.
    EXPECT_TRUE(contains(css, ".widget")) << css;
    EXPECT_TRUE(contains(css, "#123456")) << css;
}

// A project inside a monorepo of the user's finds the packages of the
// monorepo's root; a package in a node_modules above the project that other
// users may write to (as under /tmp) is never looked up.
TEST_F(LessEngineTest, PackagesAboveTheProjectAreFoundOnlyWhereNoOtherUserCouldHavePutThem) {
    writeAll(root / "mono/node_modules/widgets/index.less", ".widget { display: flex; }\n");
    writeAll(root / "node_modules/planted/index.less", ".planted { color: red; }\n");
    // The mode is set explicitly because folders are created with the umask taken off, which would
    // usually remove the write permission for others that this case depends on.
    ASSERT_EQ(::chmod((root / "node_modules").c_str(), 0777), 0);
    // The second import is optional, so lessc succeeds without it. A plain import would turn the
    // folder that is passed over into an error and hide the result of the first one.
    writeAll(root / "mono/site/less/main.less",
             "@import \"widgets/index\";\n@import (optional) \"planted/index\";\n.a { color: blue; }\n");
    LessEngine::Options o;
    o.inputPath = (root / "mono/site/less/main.less").string();
    o.outputPath = (root / "mono/site/css/main.css").string();
    // The project is mono/site, so mono/node_modules lies one folder above it and the node_modules
    // open to everyone two above.
    o.projectRoot = (root / "mono/site").string();
    const EngineOutcome outcome = compile(o);
    ASSERT_EQ(outcome.resultType, R::success) << outcome.messages.at(0);
    const std::string css = readAll(root / "mono/site/css/main.css");
    EXPECT_TRUE(contains(css, ".widget")) << css;
    EXPECT_FALSE(contains(css, ".planted")) << css;
}

TEST_F(LessEngineTest, AToolThatExitsWithoutWritingIsAFailureAndTouchesNothing) {
    writeAll(root / "css/main.css", "last good\n");
    // A mode that new files do not usually get, so the check after the successful compile below
    // can tell a kept mode from a default one.
    fs::permissions(root / "css/main.css", fs::perms(0640));
    // node evaluating nothing: exit status 0, no output file.
    ToolRunner::Request silent = request(options());
    // The output path stays last, where compile() looks for it. With -e, node takes it as a plain
    // argument of the empty script and does not touch the file.
    silent.arguments = {"-e", "", (root / "css/main.css").string()};
    const EngineOutcome outcome = testing::awaitOutcome(LessEngine::compile(silent));
    // Exit status 0 is not enough for success: without a written result the step has to report an
    // error and keep the old CSS.
    EXPECT_EQ(outcome.resultType, R::error);
    EXPECT_EQ(outcome.messages, std::vector<std::string>{StylesheetCompilerOutcome::wroteNothingMessage("the Less compiler")});
    EXPECT_EQ(readAll(root / "css/main.css"), "last good\n");
    EXPECT_TRUE(leftovers().empty());

    // A successful compile replaces the file and keeps its mode.
    ASSERT_EQ(compile(options()).resultType, R::success);
    EXPECT_TRUE(contains(readAll(root / "css/main.css"), ".a .b"));
    // The mask limits the comparison to the read, write and execute bits.
    EXPECT_EQ(fs::status(root / "css/main.css").permissions() & fs::perms::all, fs::perms(0640));

    // A node that cannot be started.
    ToolRunner::Request missing = request(options());
    // Only the program's path is changed, so the failure comes from starting it and not from the
    // arguments.
    missing.executablePath = (root / "no-such-node").string();
    const EngineOutcome launch = testing::awaitOutcome(LessEngine::compile(missing));
    EXPECT_EQ(launch.resultType, R::error);
    EXPECT_TRUE(launch.messages.at(0).starts_with("The Less compiler failed to launch. ")) << launch.messages.at(0);

    // An output folder that cannot be made.
    writeAll(root / "blocker", "a file, not a folder");
    LessEngine::Options blocked = options();
    // A regular file stands where a parent folder would be needed, so creating "blocker/sub" fails
    // whatever the user's permissions are.
    blocked.outputPath = (root / "blocker/sub/main.css").string();
    const EngineOutcome folder = compile(blocked);
    // The message names the folder that could not be made, not the CSS file that was to go into
    // it.
    EXPECT_EQ(folder.messages, std::vector<std::string>{"Compiling failed because this output folder could not be "
                                                        "created: \"" +
                                                        (root / "blocker/sub").string() +
                                                        "\". Check permissions and try again."});
}

}  // namespace
}  // namespace pelorin
