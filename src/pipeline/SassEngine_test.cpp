/*
 * Checks the Sass step from its options to the finished CSS. Some tests only compare text built
 * from made-up paths: options turned into arguments, a run's result into an outcome, the sources
 * of a map into new ones. The request test starts from a project model instead and looks for the
 * flags its settings lead to. The fixture's tests compile a small project with the real tool, and
 * several set the result against a second run that writes to hand/, a sibling of out/, so that
 * relative names in both source maps come out equal. The asynchronous tests have to keep the loop
 * running until the outcomes arrive.
 */
#include "pipeline/SassEngine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/EngineTesting.h"
#include "pipeline/SassCompilerHost.h"
#include "pipeline/StylesheetTesting.h"
#include "pipeline/TaskGroupTestModel.h"
#include "platform/WorkerPool.h"
#include "platform/testing/HeldPool.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using R = LPCompilerResultType;

using testing::contains;
using testing::readAll;
using testing::writeAll;

// Compares whole argument lists, so the order counts as much as the content: the snapshot, the
// load paths, the flags, then input and output. Sass takes the first load path that has a match,
// so moving one can change which file an import finds.
TEST(SassEngineArgumentsTest, CommandLineFollowsTheOptions) {
    const SassEngine engine("/e/dart", "/e/sass.snapshot", "/e/jeet/scss");
    // The project's node_modules folders; none above it (no "/p" here).
    const std::vector<std::string> walk{"--load-path=/p/css/node_modules", "--load-path=/p/node_modules"};
    // Takes its first list by value and returns the grown copy, which leaves walk and tail
    // unchanged for the other cases.
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* name;
        SassEngine::Options options;
        std::vector<std::string> expected;
    };
    // The base the other option sets are copied from. It sets no warning style, and the absent
    // value is what puts --quiet-deps into tail.
    SassEngine::Options plain;
    plain.inputPath = "/p/css/a.scss";
    plain.outputPath = "/p/out/a.css";
    plain.projectRoot = "/p";
    const std::vector<std::string> tail{"--style=expanded", "--no-error-css", "--charset", "--no-source-map",
                                        "--quiet-deps", "--no-color", "--no-trace", "/p/css/a.scss", "/p/out/a.css"};

    // Turns each switch away from its default. With the map on, --no-source-map gives way to four
    // map flags, and warning style 2 gives --quiet in the place where --quiet-deps stood.
    SassEngine::Options compressed = plain;
    compressed.compressed = true;
    compressed.emitCharset = false;
    compressed.sourceMap = true;
    compressed.sassWarningStyle = 2;

    // The mask is 0x10 | 0x40 = 0x50: bit 0x10 brings Foundation's three folders below the project
    // root, bit 0x40 the Jeet folder given to the constructor. Warning style 0 adds no quiet flag
    // at all, so the expected list goes straight from --no-source-map to --no-color.
    SassEngine::Options tools = plain;
    tools.frameworkPaths = {"/fw/one", "/fw/two"};
    tools.usesSpecialToolsMask = 0x10 | 0x40;
    tools.sassWarningStyle = 0;

    const std::vector<Case> cases{
        {"the project's node_modules folders, nearest first", plain,
         join(join({"/e/sass.snapshot"}, walk), tail)},
        {"compressed, no charset, source map, quiet", compressed,
         join(join({"/e/sass.snapshot"}, walk),
              {"--style=compressed", "--no-error-css", "--no-charset", "--source-map",
               "--source-map-urls=relative", "--no-embed-sources", "--no-embed-source-map", "--quiet",
               "--no-color", "--no-trace", "/p/css/a.scss", "/p/out/a.css"})},
        {"frameworks, Foundation and Jeet before node_modules; all warnings", tools,
         join(join({"/e/sass.snapshot", "--load-path=/fw/one", "--load-path=/fw/two",
                    "--load-path=/p/node_modules/foundation-sites/scss",
                    "--load-path=/p/node_modules/foundation-sites", "--load-path=/p/node_modules/motion-ui",
                    "--load-path=/e/jeet/scss"},
                   walk),
              {"--style=expanded", "--no-error-css", "--charset", "--no-source-map", "--no-color",
               "--no-trace", "/p/css/a.scss", "/p/out/a.css"})},
    };
    for (const Case& c : cases) EXPECT_EQ(engine.arguments(c.options), c.expected) << c.name;
}

TEST(SassEngineArgumentsTest, ProjectsUsingSassLibrariesGetTheirFolders) {
    SassEngine engine("/e/dart", "/e/sass.snapshot", "/e/jeet/scss");
    // Filled by position, in the order the struct declares its fields: bourbon, neat, susy2,
    // susy3. Reordering those fields would silently swap the folders here.
    engine.setLibraryFolders({"/e/bourbon", "/e/neat", "/e/susy2", "/e/susy3"});
    SassEngine::Options o;
    o.inputPath = "/p/a.scss";
    o.outputPath = "/p/a.css";
    o.projectRoot = "/p";
    o.frameworkPaths = {"/fw"};
    // Reads o by reference, so a change to the mask or the Susy version shows in the next call.
    // The node_modules folders are left out by their ending, while Foundation's folders, which lie
    // inside node_modules but end otherwise, stay in. The prefix --load-path= is 12 characters
    // long, hence substr(12).
    auto loadPaths = [&] {
        std::vector<std::string> paths;
        for (const std::string& a : engine.arguments(o))
            if (a.starts_with("--load-path=") && !a.ends_with("/node_modules")) paths.push_back(a.substr(12));
        return paths;
    };
    struct Case {
        const char* name;
        std::int64_t mask;
        std::optional<std::int64_t> susyVersion;
        std::vector<std::string> expected;
    };
    // Mask 0x1E is 0x02 + 0x04 + 0x08 + 0x10. Bit 0x08 alone gives Susy, as the later cases show,
    // and 0x10 is Foundation, which leaves 0x02 and 0x04 for Bourbon and Neat. The order of the
    // load paths is not that of the bits: Susy comes after Foundation although its bit is lower.
    const std::vector<Case> cases{
        {"no library", 0, std::nullopt, {"/fw"}},
        {"Bourbon, Neat, Susy and Foundation in that order, Susy 3 when absent", 0x1E, std::nullopt,
         {"/fw", "/e/bourbon", "/e/neat", "/p/node_modules/foundation-sites/scss", "/p/node_modules/foundation-sites",
          "/p/node_modules/motion-ui", "/e/susy3"}},
        {"Susy 2 for any other version", 0x8, 2, {"/fw", "/e/susy2"}},
        {"Susy 3", 0x8, 3, {"/fw", "/e/susy3"}},
    };
    for (const Case& c : cases) {
        o.usesSpecialToolsMask = c.mask;
        o.susyVersion = c.susyVersion;
        EXPECT_EQ(loadPaths(), c.expected) << c.name;
    }
    // A library missing from the engines folder adds no load path.
    engine.setLibraryFolders({"", "", "", ""});
    // 0x0E asks for Bourbon, Neat and Susy but not Foundation, whose folders are made from the
    // project root and would appear even with the library folders empty. Resetting the version,
    // left at 3 by the last case, covers the absent value too.
    o.usesSpecialToolsMask = 0x0E;
    o.susyVersion.reset();
    EXPECT_EQ(loadPaths(), std::vector<std::string>{"/fw"});
    // The engines folder carries Susy 3.
    EXPECT_EQ(SassEngine::findLibraryFolders().susy3,
              BundledTools::resourcePath("engines/node_modules/susy/sass"));
}

TEST(SassEngineArgumentsTest, OutcomeFollowsExitStatusAndStandardError) {
    testing::expectOutcomes(
        [](const ToolRunner::Result& result) { return SassEngine::outcomeFor(result, "/p"); },
        {
            {0, "", R::success, "Dart Sass compiled successfully."},
            {0, " \n\t", R::success, "Dart Sass compiled successfully."},
            {0, "Deprecation Warning: x\n", R::warning,
             "Dart Sass compiled successfully, but with warnings:\n\nDeprecation Warning: x"},
            {65, "Error: Expected expression.\n  a.scss 1:9\n", R::error,
             "Dart Sass failed with this error: Expected expression.\n  a.scss 1:9"},
            {1, "", R::error, "Dart Sass failed because an unknown error occurred."},
        });
}

// The request read from the model: the file's and project's settings
// choose the options; the build environment decides a conditional map.
TEST(SassEngineRequestTest, SettingsFromTheModelChooseTheOptions) {
    const SassEngine engine("/e/dart", "/e/sass.snapshot", "/e/jeet/scss");
    // The optional fields stand for settings the user may never have chosen. An absent value has
    // to reach the model as absent, because the engine's default is part of what the first case
    // checks.
    struct Case {
        const char* name;
        std::optional<std::int64_t> sourceMapStyle;
        std::int64_t buildEnvironment;  // 0 production, 1 development
        std::optional<std::int64_t> outputStyle;
        std::optional<bool> emitCharset;
        std::optional<std::int64_t> warningStyle;
        std::vector<std::string> present, absent;
    };
    // Source map style 2 depends on the build: environment 0 gives --source-map, environment 1
    // gives --no-source-map. Output style 3 compresses, while 1, 2 and absent stay expanded.
    // Warning style 0 adds no quiet flag, 1 and absent add --quiet-deps, 2 adds --quiet. A map
    // style of 7 falls back to no map instead of failing the request.
    const std::vector<Case> cases{
        {"defaults", std::nullopt, 0, std::nullopt, std::nullopt, std::nullopt,
         {"--style=expanded", "--charset", "--no-source-map", "--quiet-deps"}, {"--quiet", "--source-map"}},
        {"map in production builds, production", 2, 0, 3, false, 0,
         {"--style=compressed", "--no-charset", "--source-map", "--source-map-urls=relative"},
         {"--no-source-map", "--quiet-deps", "--quiet"}},
        {"map in production builds, development", 2, 1, 2, true, 2,
         {"--style=expanded", "--charset", "--no-source-map", "--quiet"}, {"--source-map"}},
        {"a map value out of range", 7, 0, 1, std::nullopt, 1, {"--no-source-map", "--quiet-deps"}, {"--source-map"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each case, so that no setting of the previous one, nor the output path
        // cleared at the end of the loop body, carries over.
        testing::TaskGroupTestModel m("/w/site");
        m.settings->setBuildEnvironment(c.buildEnvironment);
        m.settings->setSassWarningStyle(c.warningStyle);
        auto* file = m.file<LPFileSCSS>("css/a.scss", LPFileTypeSCSS, std::string("out/a.css"), 0, "LPFileSCSS");
        file->setSourceMapStyle(c.sourceMapStyle);
        file->setOutputStyle(c.outputStyle);
        file->setEmitCharset(c.emitCharset);
        auto group = BuildTaskGroup::makeForProject(BuildTaskGroupType::processFiles, m.project,
                                                    LaunchEnvironmentSources{{{"PATH", "/usr/bin"}}, {}});
        ASSERT_TRUE(group);
        const auto request = engine.makeCompileRequest(*file, *group);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->dartExecutablePath, "/e/dart");
        // The tool runs in the input file's folder, not in the project root. Dart Sass names files
        // in its errors relative to that folder, so outcomeFor has to be given the same one to
        // find them again.
        EXPECT_EQ(request->workingDirectory, "/w/site/css");
        EXPECT_EQ(request->outputPath, "/w/site/out/a.css");
        EXPECT_EQ(request->environment, group->launchEnvironment());
        const auto& args = request->arguments;
        // Has to stop the test when it fails: the size is unsigned, so with a single argument
        // args.size() - 2 would wrap to a huge index, and front() on an empty list is undefined.
        ASSERT_GE(args.size(), 3u);
        EXPECT_EQ(args.front(), "/e/sass.snapshot");
        EXPECT_EQ(args[args.size() - 2], "/w/site/css/a.scss");
        EXPECT_EQ(args.back(), "/w/site/out/a.css");
        // Compares whole arguments, not prefixes. That is why a case can expect --quiet-deps
        // present and --quiet absent, or find --source-map-urls=relative without taking it for
        // --source-map.
        for (const std::string& a : c.present) EXPECT_NE(std::find(args.begin(), args.end(), a), args.end()) << a;
        for (const std::string& a : c.absent) EXPECT_EQ(std::find(args.begin(), args.end(), a), args.end()) << a;

        // Without an output path there is no request, and the plan says why.
        file->setOutputFullPath(std::nullopt);
        EXPECT_FALSE(engine.makeCompileRequest(*file, *group));
        testing::expectPlanFailure(engine.makePlan(*file, *group), SassEngine::missingPathsMessage);
    }
}

// Runs the real Dart Sass of the engines folder, once through the step and
// once by hand with the same options, in a small project.
class SassEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = tempFolder_.path();
        fs::create_directories(root / "out");
        fs::create_directories(root / "hand");
        // The partial gives the map a second source, the nested rule yields the selector ".a .b"
        // that later tests search for, and $w * 2 gives 20px. The bytes c3 a9 are one UTF-8
        // character outside ASCII: only with such a character does Dart Sass mark the output's
        // encoding, so the charset setting has an effect to compare.
        writeAll(root / "src/main.scss", "@use \"part\";\n$w: 10px;\n.a { width: $w * 2; .b { color: #ff0000; } }\n"
                                         ".c::after { content: \"\xc3\xa9\"; }\n");
        writeAll(root / "src/_part.scss", ".p { margin: 0 auto; }\n");
        // The default constructor leaves its three paths empty together when one is missing, so
        // looking at the runtime's path covers the snapshot and Jeet as well. A fatal failure in
        // SetUp makes GoogleTest skip the test body.
        ASSERT_FALSE(engine.pathToDart().empty());
    }
    void TearDown() override { tempFolder_.remove(); }

    // Returns a fresh value, so a test may change its copy freely. The project root matters beyond
    // the paths themselves: the node_modules folders searched for packages are derived from it.
    SassEngine::Options options(const std::string& input = "src/main.scss") const {
        SassEngine::Options o;
        o.inputPath = (root / input).string();
        o.outputPath = (root / "out/main.css").string();
        o.projectRoot = root.string();
        return o;
    }

    EngineOutcome compile(const SassEngine::Options& o) const {
        return SassEngine::runDartSassBlocking(testing::sassCompileRequest(engine, o));
    }

    // Dart Sass run by hand on src/main.scss, writing hand/main.css.
    ToolRunner::Result byHand(const std::vector<std::string>& options) const {
        // Names the runtime and the snapshot by their place in the engines folder and takes its
        // flags from the caller, so the comparison does not rest on SassEngine::arguments.
        // Snapshot first, then flags, input and output is the order the tool expects. Running in
        // src/ makes its errors name the partial as plain _part.scss.
        ToolRunner::Request request;
        request.executablePath = BundledTools::resourcePath("engines/dart-sass/x86/dart");
        request.arguments = {BundledTools::resourcePath("engines/dart-sass/x86/sass.snapshot")};
        request.arguments.insert(request.arguments.end(), options.begin(), options.end());
        request.arguments.push_back((root / "src/main.scss").string());
        request.arguments.push_back((root / "hand/main.css").string());
        request.workingDirectory = (root / "src").string();
        return ToolRunner::runBlocking(request);
    }

    // Looks for dot files in the output's folder, where a staged output that was neither renamed
    // nor removed would still lie.
    std::vector<std::string> leftovers() const { return testing::dotFilesIn(root / "out"); }

    SassEngine engine;
    pelorin::testing::TempFolder tempFolder_{"pelorin-sass"};
    fs::path root;
};

TEST_F(SassEngineTest, OutputMatchesTheToolRunByHandForEveryStyleAndSourceMapSetting) {
    struct Case {
        bool compressed;
        bool sourceMap;
        std::vector<std::string> handOptions;
    };
    // The hand runs leave out flags such as --charset and --quiet-deps: the first is already the
    // tool's default and the second only silences messages, so neither changes the CSS or the map
    // being compared.
    const std::vector<Case> cases{
        {false, false, {"--style=expanded", "--no-source-map"}},
        {true, false, {"--style=compressed", "--no-source-map"}},
        {false, true, {"--style=expanded", "--source-map", "--source-map-urls=relative", "--no-embed-sources",
                       "--no-embed-source-map"}},
        {true, true, {"--style=compressed", "--source-map", "--source-map-urls=relative", "--no-embed-sources",
                      "--no-embed-source-map"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handOptions.front() + (c.sourceMap ? " with map" : " without map"));
        // Both folders start empty in each round. Otherwise a map or CSS file of an earlier case
        // could satisfy the comparison, or make the check that no map was written fail.
        fs::remove_all(root / "out");
        fs::remove_all(root / "hand");
        fs::create_directories(root / "out");
        fs::create_directories(root / "hand");
        SassEngine::Options o = options();
        o.compressed = c.compressed;
        o.sourceMap = c.sourceMap;
        const EngineOutcome outcome = compile(o);
        EXPECT_EQ(outcome.resultType, R::success) << (outcome.messages.empty() ? "" : outcome.messages[0]);
        ASSERT_EQ(byHand(c.handOptions).terminationStatus, 0);

        const std::string css = readAll(root / "out/main.css");
        EXPECT_FALSE(css.empty());
        EXPECT_EQ(css, readAll(root / "hand/main.css"));
        EXPECT_EQ(fs::exists(root / "out/main.css.map"), c.sourceMap);
        // The two maps can be equal byte for byte because out/ and hand/ lie side by side and both
        // outputs are called main.css: "../src/_part.scss" and the file entry read the same from
        // either folder.
        if (c.sourceMap) {
            const std::string map = readAll(root / "out/main.css.map");
            EXPECT_EQ(map, readAll(root / "hand/main.css.map"));
            EXPECT_TRUE(contains(map, "\"../src/_part.scss\"")) << map;
            EXPECT_TRUE(contains(map, "\"file\":\"main.css\"")) << map;
            EXPECT_TRUE(contains(css, "sourceMappingURL=main.css.map")) << css;
        }
        EXPECT_TRUE(leftovers().empty());
    }
}

// On the command line (a Dart Sass the warm compilers do not run: the same
// program by another path), Dart Sass writes through the output's folder
// opened for it; the output and its map are still those of Dart Sass run by
// hand, also where the project's path goes through a link.
TEST_F(SassEngineTest, OnTheCommandLineTheOutputAndItsMapAreThoseOfTheToolRunByHand) {
    // The link stands beside the temporary folder and leads to it, so that base + "/out/main.css"
    // and root + "/out/main.css" are one file. The results can therefore be read through root in
    // both rounds.
    const fs::path linked = root.parent_path() / (root.filename().string() + "-link");
    fs::create_directory_symlink(root, linked);
    for (const fs::path& base : {root, linked}) {
        SCOPED_TRACE(base.string());
        fs::remove_all(root / "out");
        fs::remove_all(root / "hand");
        fs::create_directories(root / "hand");
        SassEngine::Options o = options();
        o.inputPath = (base / "src/main.scss").string();
        o.outputPath = (base / "out/main.css").string();
        o.projectRoot = base.string();
        o.sourceMap = true;
        SassCompileRequest request = testing::sassCompileRequest(engine, o);
        // Puts a "." into the path, as in /e/dart becoming /e/./dart. The path is not normalized,
        // so it differs as text from the engine's own while the system still opens the same
        // program.
        request.dartExecutablePath = (fs::path(engine.pathToDart()).parent_path() / "." / "dart").string();
        // The output's folder is opened below this path without following links. In the second
        // round the link is the project root itself, not something below it, so the compile must
        // still succeed.
        request.projectRoot = base.string();
        const EngineOutcome outcome = SassEngine::runDartSassBlocking(request);
        ASSERT_EQ(outcome.resultType, R::success) << (outcome.messages.empty() ? "" : outcome.messages[0]);

        ToolRunner::Request hand;
        hand.executablePath = engine.pathToDart();
        // Takes the engine's own arguments and swaps only the output, which works because
        // arguments() puts the output path last. Both runs then share their flags and load paths,
        // and a difference can only come from how the output is written.
        hand.arguments = engine.arguments(o);
        hand.arguments.back() = (base / "hand/main.css").string();
        hand.workingDirectory = (base / "src").string();
        ASSERT_EQ(ToolRunner::runBlocking(hand).terminationStatus, 0);
        EXPECT_EQ(readAll(root / "out/main.css"), readAll(root / "hand/main.css"));
        const std::string map = readAll(root / "out/main.css.map");
        EXPECT_EQ(map, readAll(root / "hand/main.css.map"));
        EXPECT_TRUE(contains(map, "\"../src/_part.scss\"")) << map;
        EXPECT_TRUE(leftovers().empty());
    }
    // Removes the link itself, not the folder it leads to. Removing the temporary folder would not
    // take it along, since it lies outside.
    fs::remove(linked);
}

TEST(SassEngineMapTest, SourcesNamedFromTheOpenedFolderAreNamedFromTheOutputsFolder) {
    struct Case {
        const char* sources;  // as Dart Sass wrote them from /proc/self/fd/3
        const char* folder;
        const char* expected;
    };
    // /proc/self/fd/3 is four folders deep, so four "../" lead to the root:
    // "../../../../p/src/_b.scss" is /p/src/_b.scss, which from /p/out is "../src/_b.scss". In the
    // third case "my%20p" has to be matched with the folder "/my p", so the escape is decoded
    // before the paths are compared. Sources outside the project are renamed in the same way,
    // while file: and data: URLs are not relative and stay as they are.
    const std::vector<Case> cases = {
        {R"(["../../../../p/src/_b.scss","../../../../p/src/a.scss"])", "/p/out",
         R"(["../src/_b.scss","../src/a.scss"])"},
        {R"(["../../../../p/out/a.scss"])", "/p/out", R"(["a.scss"])"},
        {R"(["../../../../my%20p/src/a.scss"])", "/my p/css/deep", R"(["../../src/a.scss"])"},
        {R"(["../../../../usr/lib/x.scss"])", "/p/out", R"(["../../usr/lib/x.scss"])"},
        {R"(["file:///p/a.scss","data:;charset=utf-8,x"])", "/p/out",
         R"(["file:///p/a.scss","data:;charset=utf-8,x"])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sources);
        // The same text surrounds the sources in the input and in the expected map, so comparing
        // whole strings also shows that the order of the keys, the mappings and the file entry are
        // left alone.
        const std::string map = std::string(R"({"version":3,"sourceRoot":"","sources":)") + c.sources +
                                R"(,"names":[],"mappings":"AAAA","file":"a.css"})";
        const std::string expected = std::string(R"({"version":3,"sourceRoot":"","sources":)") + c.expected +
                                     R"(,"names":[],"mappings":"AAAA","file":"a.css"})";
        EXPECT_EQ(SassEngine::sourcesRelativeToOutput(map, "/proc/self/fd/3", c.folder), expected);
    }
}

TEST_F(SassEngineTest, OutputNamesThatNeedEscapingStillGetTheirOwnMapReference) {
    SassEngine::Options o = options();
    // The space is escaped only where the name is used as a URL: the CSS refers to
    // my%20main.css.map and the map's file entry says my%20main.css, yet the files on disk keep
    // the plain space, as the reads below show.
    o.outputPath = (root / "out/my main.css").string();
    o.sourceMap = true;
    ASSERT_EQ(compile(o).resultType, R::success);
    ToolRunner::Result hand = byHand({"--source-map", "--source-map-urls=relative", "--no-embed-sources",
                                      "--no-embed-source-map"});
    ASSERT_EQ(hand.terminationStatus, 0);
    const std::string css = readAll(root / "out/my main.css");
    EXPECT_TRUE(contains(css, "sourceMappingURL=my%20main.css.map")) << css;
    EXPECT_TRUE(contains(readAll(root / "out/my main.css.map"), "\"file\":\"my%20main.css\""));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(SassEngineTest, AnErrorInAPartialNamesItsLineAndLeavesTheLastGoodOutput) {
    SassEngine::Options o = options();
    o.sourceMap = true;
    // The steps are passed as functions because their order matters: a good compile has to come
    // first so that there is an output to preserve, then the partial is broken and the same
    // options are compiled again.
    const std::string message = testing::failureAfterAGoodCompile(
        [&] { return compile(o); }, [&] { writeAll(root / "src/_part.scss", ".p {\n  margin: ;\n}\n"); },
        root / "out/main.css");
    EXPECT_TRUE(message.starts_with("Dart Sass failed with this error: ")) << message;
    // The message's own lead-in ends in a lower-case "error: ", so finding "Error: " with a
    // capital would mean that the tool's prefix was left in.
    EXPECT_FALSE(contains(message, "Error: ")) << message;
    // The empty value "margin: ;" stands on the second line of the partial, hence "2:" after the
    // file name.
    EXPECT_TRUE(contains(message, "_part.scss 2:")) << message;
}

// Dart Sass prints the run's warnings first and the error last: the
// message leads with the error, and the report places it in the partial,
// whether the warm compiler answered or the command line did.
TEST_F(SassEngineTest, AFailureLeadsWithTheErrorAndReportsWhereItIs) {
    // Two causes in one run: @import draws a deprecation warning, and the undefined variable then
    // ends the compile with an error. The warning comes from the main file itself, so
    // --quiet-deps, which only silences dependencies, does not hide it.
    writeAll(root / "src/main.scss", "@import \"part\";\n.a { b: c; }\n");
    writeAll(root / "src/_part.scss", ".p {\n  color: $nope;\n}\n");
    ToolRunner::Result hand = byHand({"--no-source-map", "--no-color", "--no-trace"});
    ASSERT_NE(hand.terminationStatus, 0);
    // Makes sure the tool really printed the warning first. If it did not, the message order
    // checked below would prove nothing about moving the error to the front.
    ASSERT_TRUE(hand.standardError.starts_with("DEPRECATION WARNING")) << hand.standardError;
    // The second outcome is made from the hand run's result, with src/ as the working folder
    // because byHand ran there. Only with that folder can the relative name _part.scss become the
    // full path the report is checked for.
    const std::vector<std::pair<std::string, EngineOutcome>> outcomes{
        {"compiled", compile(options())},
        {"command line", SassEngine::outcomeFor(hand, (root / "src").string())},
    };
    for (const auto& [name, outcome] : outcomes) {
        SCOPED_TRACE(name);
        EXPECT_EQ(outcome.resultType, R::error);
        ASSERT_EQ(outcome.messages.size(), 2u);
        EXPECT_TRUE(outcome.messages[0].starts_with("Dart Sass failed with this error: Undefined variable.\n"))
            << outcome.messages[0];
        EXPECT_FALSE(contains(outcome.messages[0], "DEPRECATION")) << outcome.messages[0];
        EXPECT_TRUE(contains(outcome.messages[1], "DEPRECATION WARNING [import]")) << outcome.messages[1];
        ASSERT_TRUE(outcome.syntaxReport.has_value());
        ASSERT_EQ(outcome.syntaxReport->files.size(), 1u);
        const SyntaxCheckReport::File& file = outcome.syntaxReport->files[0];
        EXPECT_EQ(file.path, (root / "src/_part.scss").string());
        ASSERT_EQ(file.issues.size(), 1u);
        // Line and column count from 1. In "  color: $nope;" two spaces and "color:" fill columns
        // 1 to 8, another space is column 9, and the variable starts at column 10.
        EXPECT_EQ(file.issues[0].adjustedLine, 2);
        EXPECT_EQ(file.issues[0].adjustedColumn, 10);
        EXPECT_EQ(file.issues[0].reason, "Undefined variable.");
        EXPECT_EQ(file.issues[0].evidence, "  color: $nope;");
    }
}

TEST_F(SassEngineTest, LoadPathsAndPackagesInNodeModulesResolveAsByHand) {
    // The two packages are found by different routes: tokens through a framework path, widgets
    // through the node_modules folder derived from the project root. The hand run has to name both
    // as load paths.
    writeAll(root / "lib/_tokens.scss", "$brand: #123456;\n");
    writeAll(root / "node_modules/widgets/_index.scss", ".widget { display: flex; }\n");
    writeAll(root / "src/main.scss", "@use \"tokens\";\n@use \"widgets\";\n.a { color: tokens.$brand; }\n");
    SassEngine::Options o = options();
    o.frameworkPaths = {(root / "lib").string()};
    const EngineOutcome outcome = compile(o);
    ASSERT_EQ(outcome.resultType, R::success) << (outcome.messages.empty() ? "" : outcome.messages[0]);
    ASSERT_EQ(byHand({"--load-path=" + (root / "lib").string(), "--load-path=" + (root / "node_modules").string(),
                      "--no-source-map"})
                  .terminationStatus,
              0);
    const std::string css = readAll(root / "out/main.css");
    EXPECT_EQ(css, readAll(root / "hand/main.css"));
    EXPECT_TRUE(contains(css, ".widget")) << css;
    EXPECT_TRUE(contains(css, "#123456")) << css;

    // Without the load path the tool's error names the file and line.
    o.frameworkPaths.clear();
    const EngineOutcome failed = compile(o);
    EXPECT_EQ(failed.resultType, R::error);
    // Only the framework path was cleared, so widgets can still be found and the failure is that
    // of tokens, which the main file uses on its first line.
    EXPECT_TRUE(contains(failed.messages.at(0), "main.scss 1:")) << failed.messages.at(0);
}

TEST_F(SassEngineTest, AProjectUsingSusyCompilesWithTheEnginesSusy) {
    writeAll(root / "src/main.scss", "@import 'susy';\n.a { width: span(3 of 12); }\n");
    SassEngine::Options o = options();
    // Compiles without the Susy bit first. The error shows that the import cannot be found by
    // accident, so the later success is due to the mask.
    const EngineOutcome without = compile(o);
    EXPECT_EQ(without.resultType, R::error);
    o.usesSpecialToolsMask = 0x8;
    const EngineOutcome outcome = compile(o);
    // Expects no error rather than a success, because the deprecated @import prints a warning,
    // which turns a good run's outcome into a warning.
    EXPECT_NE(outcome.resultType, R::error) << outcome.messages.at(0);
    // With Susy's default gutter of a quarter column, three columns span 3 + 2 × 0.25 = 3.5 of 12
    // + 11 × 0.25 = 14.75 units, which is 23.7288…%. The version is left absent, so this is Susy
    // 3.
    EXPECT_TRUE(contains(readAll(root / "out/main.css"), "width: 23.7288135593%")) << readAll(root / "out/main.css");
}

TEST_F(SassEngineTest, AProjectUsingJeetImportsItByName) {
    writeAll(root / "src/main.scss", "@import 'jeet';\n.c { @include column(1/3); }\n");
    SassEngine::Options o = options();
    o.usesSpecialToolsMask = 0x40;
    const EngineOutcome outcome = compile(o);
    EXPECT_NE(outcome.resultType, R::error) << outcome.messages.at(0);
    // The width is what three equal columns get beside two gutters of 3%: (100 - 6) / 3 =
    // 31.333…%.
    EXPECT_TRUE(contains(readAll(root / "out/main.css"), "width: 31.3333333333%")) << readAll(root / "out/main.css");
}

TEST_F(SassEngineTest, TheAsynchronousRunResumesWithTheOutcome) {
    SassCompileRequest request;
    SassEngine::Options o = options();
    request.dartExecutablePath = engine.pathToDart();
    request.arguments = engine.arguments(o);
    request.outputPath = o.outputPath;
    std::optional<EngineOutcome> outcome;
    // The request is passed by value, so it can be changed and used again below. The callback
    // writes to a local variable, which is why the test waits for it before going on.
    SassEngine::runDartSass(request).start([&](EngineOutcome result) { outcome = std::move(result); });
    ASSERT_TRUE(testing::runLoopUntil([&] { return outcome.has_value(); }, std::chrono::seconds(60)));
    EXPECT_EQ(outcome->resultType, R::success);
    EXPECT_TRUE(contains(readAll(root / "out/main.css"), ".a .b"));

    // A runtime that cannot start is a failure that touches nothing.
    request.dartExecutablePath = (root / "no-such-dart").string();
    // Emptied before the second run, or the wait would end at once on the first outcome.
    outcome.reset();
    SassEngine::runDartSass(request).start([&](EngineOutcome result) { outcome = std::move(result); });
    ASSERT_TRUE(testing::runLoopUntil([&] { return outcome.has_value(); }, std::chrono::seconds(60)));
    EXPECT_EQ(outcome->resultType, R::error);
    EXPECT_TRUE(outcome->messages.at(0).starts_with("Dart Sass failed: ")) << outcome->messages.at(0);
    EXPECT_TRUE(contains(readAll(root / "out/main.css"), ".a .b"));
}

// A build keeps more files in the warm compiler than there are processors:
// waiting for its answers must not take the threads that do the computing
// work, nor wait for them. Here every such thread is busy for as long as the
// compiles run, and the compiles still finish.
TEST_F(SassEngineTest, WarmCompilesFinishWhileEveryComputingThreadIsBusy) {
    // Without a shared warm compiler there is nothing to check here.
    if (!SassCompilerHost::shared()) GTEST_SKIP() << "warm tools are off";
    WorkerPool& computing = WorkerPool::shared();
    // Occupies the pool's threads until release(), so a compile that needed one of them could not
    // finish before then.
    testing::HeldPool held(computing);

    const int files = static_cast<int>(computing.threadCount()) + 2;
    // Sized up front because the callbacks store by index. Growing the vector while compiles run
    // would move the elements they write to.
    std::vector<std::optional<EngineOutcome>> outcomes(files);
    for (int f = 0; f < files; ++f) {
        SassEngine::Options o = options();
        o.outputPath = (root / "out" / ("main" + std::to_string(f) + ".css")).string();
        SassCompileRequest request;
        request.dartExecutablePath = engine.pathToDart();
        request.arguments = engine.arguments(o);
        request.outputPath = o.outputPath;
        // Captures f by value since the loop goes on before the callback runs, and outcomes by
        // reference, so the vector has to outlive every run started here.
        SassEngine::runDartSass(request).start(
            [&, f](EngineOutcome result) { outcomes[f] = std::move(result); });
    }
    auto allDone = [&] {
        return std::all_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o.has_value(); });
    };
    // Keeps the answer instead of asserting on it. Leaving the test now would destroy the vector
    // while callbacks may still write to it, so the pool is released and the remaining compiles
    // are awaited first, and only then is the answer checked.
    const bool finishedWhileBusy = testing::runLoopUntil(allDone, std::chrono::seconds(30));
    held.release();
    ASSERT_TRUE(testing::runLoopUntil(allDone, std::chrono::seconds(60)));
    EXPECT_TRUE(finishedWhileBusy);
    for (int f = 0; f < files; ++f) {
        EXPECT_EQ(outcomes[f]->resultType, R::success) << f;
        EXPECT_TRUE(contains(readAll(root / "out" / ("main" + std::to_string(f) + ".css")), ".a .b")) << f;
    }
}

}  // namespace
}  // namespace pelorin
