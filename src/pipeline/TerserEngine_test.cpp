/*
 * Checks how a project's Terser choices become a command line, how a file's step is planned, and
 * how a run or an in-process join ends. The option tests fill a settings model row by row and
 * compare the whole argument list, so an added, dropped or reordered argument fails them. The
 * engine tests share a fixture with three scripts on disk and a fixed chain: they set the file's
 * styles, ask for a plan, then inspect its value or run it. The tests that go through minify
 * launch the terser package from the engines folder, so that folder must be in place. Settings
 * stay on the fixture's model, so a plan reflects whatever was set last.
 */
#include "pipeline/TerserEngine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/EngineTesting.h"
#include "pipeline/ImportGraphWalks.h"
#include "pipeline/TaskGroupTestModel.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using R = LPCompilerResultType;
using V = std::vector<std::string>;
using testing::readAll;
using testing::writeAll;

// Expected after "--parse" in every options case, because no setting used here changes it.
const std::string kParse = "bare_returns=true,ecma=8,html5_comments=true,shebang=true";

// One flag row as the model may hold it. The fields are optional so that a case can leave one
// unset, which makes TerserOptions drop the row.
struct Flag {
    std::optional<std::string> name;
    std::optional<bool> active;
    std::optional<std::int64_t> value;
    // Holds the number of a TerserFlagCategory, kept as a plain integer so that a case can also
    // pass one outside the enum, such as 9.
    std::optional<std::int64_t> category;
};

class TerserEngineOptionsTest : public ::testing::Test {
protected:
    // Adds to the rows already on the settings and clears nothing, so a test that needs a clean
    // start must replace the model first.
    void flags(const std::vector<Flag>& rows) {
        for (const Flag& f : rows) {
            auto* row = model.context->insert<LPLintFlag>();
            row->setFlagName(f.name);
            row->setActive(f.active);
            row->setFlagValue(f.value);
            row->setFlagCategory(f.category);
            model.settings->addUglifyFlagsObject(row);
        }
    }
    // Takes the options from the model again at each call, so settings must be changed before it.
    // The false asks for no source map.
    V arguments() {
        return TerserEngine::taskCommandsFromTerserOptions(TerserOptions(*model.settings, false));
    }

    testing::TaskGroupTestModel model;
};

// The expected order is general switches, "-c", "-b", "-m", then "--parse"; inside one list the
// flags keep the order of their rows.
TEST_F(TerserEngineOptionsTest, FlagsGroupByCategoryAfterTheSwitches) {
    // The value -1 marks a plain on/off option written by its state: drop_console is inactive and
    // gives drop_console=false, eval is active and gives eval=true. Other values are written as
    // numbers, with limits: inline is set to 7 here and comes out as 3. The value 2 of comments
    // becomes the word "all".
    flags({{"keep_fnames", true, 1, 0},
           {"comments", true, 2, 0},
           {"inline", true, 7, 1},
           {"drop_console", false, -1, 1},
           {"eval", true, -1, 2},
           {"max_line_len", true, 80, 3},
           {"ascii_only", false, -1, 3}});
    model.settings->setUglifyMangleNames(true);
    // Each name is quoted by itself, so "$,jQuery" becomes ['$','jQuery'], and the list stands
    // ahead of the mangler flags.
    model.settings->setUglifyReservedNamesString(std::string("$,jQuery"));
    EXPECT_EQ(arguments(), (V{"--keep-fnames", "--comments", "all", "-c", "inline=3,drop_console=false", "-b",
                              "max_line_len=80,ascii_only=false,beautify=false", "-m", "reserved=['$','jQuery'],eval=true",
                              "--parse", kParse}));
}

TEST_F(TerserEngineOptionsTest, EdgesOfTheMapping) {
    // An empty pair of braces in an optional field means not set, the same as std::nullopt. That
    // differs from std::string(""), which is set but empty: with mangling on, the first gives no
    // "-m" at all and the second gives reserved=[''].
    struct Case {
        const char* name;
        std::vector<Flag> rows;
        std::optional<bool> mangle;
        std::optional<std::string> reserved, defines;
        V expected;
    };
    // Most rows change one thing against the first, whose list is what remains when nothing is
    // chosen. Reserved names are split at commas after blanks are dropped, so " a , b ," has three
    // parts, the last of them empty. The inline row checks the lower limit, -4 becoming 0, where
    // the test above checks the upper one.
    const std::vector<Case> cases{
        {"nothing chosen", {}, std::nullopt, std::nullopt, std::nullopt, {"-b", "beautify=false", "--parse", kParse}},
        {"inactive comments still pass the switch",
         {{"comments", false, 2, 0}},
         {},
         {},
         {},
         {"--comments", "-b", "beautify=false", "--parse", kParse}},
        {"comments with value 0",
         {{"comments", true, 0, 0}},
         {},
         {},
         {},
         {"--comments", "false", "-b", "beautify=false", "--parse", kParse}},
        {"output value 0: inactive adds nothing, active adds it",
         {{"indent_level", false, 0, 3}, {"quote_style", true, 0, 3}},
         {},
         {},
         {},
         {"-b", "quote_style=0,beautify=false", "--parse", kParse}},
        {"mangling without reserved names or mangler flags", {}, true, std::nullopt, {}, {"-b", "beautify=false", "--parse", kParse}},
        {"reserved names with blanks and a final comma",
         {},
         true,
         std::string(" a , b ,"),
         {},
         {"-b", "beautify=false", "-m", "reserved=['a','b','']", "--parse", kParse}},
        {"reserved names present but empty",
         {},
         true,
         std::string(""),
         {},
         {"-b", "beautify=false", "-m", "reserved=['']", "--parse", kParse}},
        {"apostrophes in reserved names are dropped",
         {{"eval", false, -1, 2}},
         true,
         std::string("'x'"),
         {},
         {"-b", "beautify=false", "-m", "reserved=['x'],eval=false", "--parse", kParse}},
        {"definitions lose white space",
         {},
         {},
         {},
         std::string(" DEBUG = false,\n\tN=1 "),
         {"-b", "beautify=false", "--parse", kParse, "-d", "DEBUG=false,N=1"}},
        {"a row without a value is ignored, even a switch",
         {{"keep_fnames", true, std::nullopt, 0}, {"dead_code", true, std::nullopt, 1}},
         {},
         {},
         {},
         {"-b", "beautify=false", "--parse", kParse}},
        {"inline clamps below and pure_getters is strict",
         {{"inline", true, -4, 1}, {"pure_getters", true, -1, 1}, {"unused", false, -1, 1}},
         {},
         {},
         {},
         {"-c", "inline=0,pure_getters=strict,unused=false", "-b", "beautify=false", "--parse", kParse}},
        {"an unknown category adds nothing",
         {{"strange", true, 1, 9}},
         {},
         {},
         {},
         {"-b", "beautify=false", "--parse", kParse}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each case, because flags() only appends and the rows of earlier cases
        // would otherwise pile up. It must come before the settings below, which would be lost
        // with the old model.
        model = testing::TaskGroupTestModel();
        flags(c.rows);
        model.settings->setUglifyMangleNames(c.mangle);
        model.settings->setUglifyReservedNamesString(c.reserved);
        model.settings->setUglifyDefinesString(c.defines);
        EXPECT_EQ(arguments(), c.expected);
    }
}

TEST(TerserEngineValuesTest, ErrorTextAndOutcomes) {
    EXPECT_EQ(TerserEngine::trimmedTerserError(""), std::nullopt);
    // The bytes FF and FE never occur in UTF-8, so the text cannot be shown and the answer is
    // nothing.
    EXPECT_EQ(TerserEngine::trimmedTerserError("\xff\xfe"), std::nullopt);
    // Without the marks the text comes back untouched, its outer blanks included.
    EXPECT_EQ(TerserEngine::trimmedTerserError(" plain \n"), " plain \n");
    // The cut is exact: the blank after "message:" and the line break and two blanks before
    // "stack:" stay in the result.
    EXPECT_EQ(
        TerserEngine::trimmedTerserError("Parse error at a.js:2,3\nDEBUG: { message: 'Unexpected token',\n  "
                                         "stack: 'SyntaxError: ...'}"),
        " 'Unexpected token',\n  ");
    // The end mark stands at the very start, so no text comes before it, and the answer is nothing
    // rather than an empty string.
    EXPECT_EQ(TerserEngine::trimmedTerserError("stack: only"), std::nullopt);

    // Each row gives the exit status, the error text, the expected result and its message. The
    // status alone decides between failure and success; error text beside status 0 only turns the
    // success into a warning.
    testing::expectOutcomes(
        TerserEngine::outcomeFor,
        {
            {1, "bad", R::error, "Minification failed with this error: bad"},
            {1, "", R::error, "Minification failed because an unknown error occurred."},
            {0, "", R::success, "Minified successfully."},
            {0, "careful", R::warning, "Minified successfully, but with warnings: careful"},
        });
}

// Sets up a small project in a temporary folder: app.js has an output path, while head.js and
// tail.js exist only to be joined to it.
class TerserEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = tempFolder_.path();
        model = std::make_unique<testing::TaskGroupTestModel>(root.string());
        file = model->file<LPFileJS>("js/app.js", LPFileTypeJavaScript, std::string("out/app.min.js"), 0, "LPFileJS");
        head = model->file<LPFileJS>("js/head.js", LPFileTypeJavaScript, std::nullopt, 0, "LPFileJS");
        tail = model->file<LPFileJS>("js/tail.js", LPFileTypeJavaScript, std::nullopt, 0, "LPFileJS");
        // The first two files end in a line break and tail.js does not, so the join test can tell
        // the separator from the files' own line breaks.
        writeAll(root / "js/head.js", "var first = 1;\n");
        writeAll(root / "js/app.js", "function twice(value) { var doubled = value * 2; return doubled; }\n");
        writeAll(root / "js/tail.js", "twice(first);");
        // Mangling is on so that a minified result is easy to recognise: the local name "doubled"
        // has to disappear from it.
        model->settings->setUglifyMangleNames(true);
        model->settings->setUglifyReservedNamesString(std::string(""));
    }
    void TearDown() override { tempFolder_.remove(); }

    // The chain lookup ignores the file it is asked about and always answers head, file, tail. It
    // captures the fixture, so an engine made here must not outlive the test.
    TerserEngine engine() {
        return TerserEngine(
            BundledTools::resourcePath("engines/node_modules/terser/bin/terser"), [this](LPFile*) {
                return std::vector<ConcatenationLink>{{head, true}, {file, true}, {tail, true}};
            });
    }
    // The environment is set before planning because the styles are judged against it; the default
    // 1 is development. The engine is a temporary that is gone once the plan is returned, so a job
    // taken from the plan has to work without it.
    EngineStepPlan plan(bool chain, int environment = 1) {
        model->settings->setBuildEnvironment(environment);
        auto group = BuildTaskGroup::makeForProject(BuildTaskGroupType::processFiles, model->project,
                                                    LaunchEnvironmentSources{{{"PATH", "/usr/bin:/bin"}}, {}});
        return engine().makePlan(*file, chain, *group);
    }
    // Throws std::bad_variant_access when the plan is not a run, so tests check isRun() first. The
    // reference points into the plan, which must stay alive while it is used.
    static const ToolRunner::Request& request(const EngineStepPlan& p) {
        return std::get<EngineStepPlan::Run>(p.value).request;
    }
    std::string path(const std::string& relative) { return (root / relative).string(); }

    pelorin::testing::TempFolder tempFolder_{"pelorin-terser"};
    fs::path root;
    std::unique_ptr<testing::TaskGroupTestModel> model;
    LPFileJS* file = nullptr;
    LPFileJS* head = nullptr;
    LPFileJS* tail = nullptr;
};

TEST_F(TerserEngineTest, AChainGoesToTerserInOutputOrderOrIsJoinedWhenNotMinified) {
    // Style 1 minifies in development, the default environment of plan(), and source-map style 0
    // asks for no map.
    file->setMinifierStyle(std::int64_t{1});
    file->setSourceMapStyle(std::int64_t{0});
    EngineStepPlan minified = plan(true);
    ASSERT_TRUE(minified.isRun());
    const V& arguments = request(minified).arguments;
    // Stops the test before the iterator arithmetic below could run past the end of a shorter
    // list.
    ASSERT_GE(arguments.size(), 6u);
    // The argument at index 0 is skipped; the five after it are the three inputs in chain order,
    // "-o" and the output path.
    EXPECT_EQ(V(arguments.begin() + 1, arguments.begin() + 6),
              (V{path("js/head.js"), path("js/app.js"), path("js/tail.js"), "-o", path("out/app.min.js")}));
    // The plan only names the folder; the runner makes it when the request is run.
    EXPECT_EQ(request(minified).outputFolderToCreate, path("out"));
    EXPECT_EQ(request(minified).workingDirectory, root.string());
    EXPECT_EQ(std::find(arguments.begin(), arguments.end(), "--source-map"), arguments.end());

    const EngineOutcome outcome = testing::awaitOutcome(TerserEngine::minify(request(minified)));
    EXPECT_EQ(outcome.resultType, R::success) << (outcome.messages.empty() ? "" : outcome.messages[0]);
    const std::string code = readAll(root / "out/app.min.js");
    // The local variable is renamed, while twice and first keep their names: Terser leaves
    // top-level names alone unless told otherwise, and the joined files call each other through
    // them.
    EXPECT_EQ(code.find("doubled"), std::string::npos) << code;
    EXPECT_NE(code.find("twice(first)"), std::string::npos) << code;

    // Not minified: joined in-process with a blank line between files.
    file->setMinifierStyle(std::int64_t{0});
    // Planned again after the style change, since the earlier plan holds the values of its own
    // moment. The join then writes over the minified output.
    EngineStepPlan joined = plan(true);
    ASSERT_TRUE(joined.isRunInProcess());
    const EngineOutcome combined = testing::awaitOutcome(std::get<EngineStepPlan::RunInProcess>(joined.value).job());
    EXPECT_EQ(combined.resultType, R::success);
    EXPECT_EQ(combined.messages, V{TerserEngine::combinedMessage});
    // Three line breaks follow each of the first two files: one of the file's own and two from the
    // separator. Nothing is added after the last file.
    EXPECT_EQ(readAll(root / "out/app.min.js"),
              "var first = 1;\n\n\nfunction twice(value) { var doubled = value * 2; return doubled; }\n\n\n"
              "twice(first);");
}

TEST_F(TerserEngineTest, MinifyingAndSourceMapsFollowTheBuildEnvironment) {
    struct Case {
        std::int64_t minifier, sourceMap;
        int environment;  // 0 production, 1 development
        bool runs, mapped;
    };
    // The two styles treat an unknown number in opposite ways: minifier style 9 does not minify,
    // source-map style 9 still makes a map. Style 3 for maps means development only, as the last
    // two rows show: no map in environment 0, a map in environment 1.
    const std::vector<Case> cases{
        {2, 0, 1, false, false},  // production only, in development: joined
        {2, 0, 0, true, false},
        {9, 0, 0, false, false},  // an unknown minifier style never minifies
        {1, 9, 1, true, true},    // an unknown source-map style always maps
        {1, 3, 0, true, false},
        {1, 3, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.minifier) + "/" + std::to_string(c.sourceMap) + " in " +
                     std::to_string(c.environment));
        file->setMinifierStyle(c.minifier);
        file->setSourceMapStyle(c.sourceMap);
        const EngineStepPlan p = plan(true, c.environment);
        EXPECT_EQ(p.isRun(), c.runs);
        EXPECT_EQ(p.isRunInProcess(), !c.runs);
        // A join has no command line to look at, and request() would throw for it.
        if (!p.isRun()) continue;
        const V& arguments = request(p).arguments;
        const auto map = std::find(arguments.begin(), arguments.end(), "--source-map");
        EXPECT_EQ(map != arguments.end(), c.mapped);
        if (map != arguments.end()) {
            ASSERT_NE(map + 1, arguments.end());
            // The url is the bare file name, since the map lies beside the output, and the base is
            // the folder they share.
            EXPECT_EQ(*(map + 1), "url=\"app.min.js.map\",base=\"" + path("out") + "\"");
        }
    }
}

TEST_F(TerserEngineTest, InPlaceTakesOverAnEarlierMapAndNeedsAnEarlierOutput) {
    file->setSourceMapStyle(std::int64_t{1});
    // No output has been written yet, so the step that works in place already fails while it is
    // planned, with the path it looked for.
    EngineStepPlan none = plan(false);
    ASSERT_TRUE(none.isFailure());
    EXPECT_EQ(std::get<EngineStepPlan::Failure>(none.value).message,
              "Minification failed because no compiled output existed at: \"" + path("out/app.min.js") + "\"");

    writeAll(root / "out/app.min.js", "var a = 1;\n");
    EngineStepPlan withoutMap = plan(false);
    ASSERT_TRUE(withoutMap.isRun());
    // Input and output are the same path, and the chain's other files are absent: an in-place step
    // does not join them.
    EXPECT_EQ(V(request(withoutMap).arguments.begin() + 1, request(withoutMap).arguments.begin() + 4),
              (V{path("out/app.min.js"), "-o", path("out/app.min.js")}));
    EXPECT_EQ(request(withoutMap).arguments.back(), "url=\"app.min.js.map\",base=\"" + path("out") + "\"");
    // The output already exists, so its folder does too, and the runner is not asked to make it.
    EXPECT_EQ(request(withoutMap).outputFolderToCreate, std::nullopt);

    // The only change from the plan before is that a map now lies beside the output; this alone
    // adds the content part.
    writeAll(root / "out/app.min.js.map", "{}");
    EngineStepPlan withMap = plan(false);
    ASSERT_TRUE(withMap.isRun());
    EXPECT_EQ(request(withMap).arguments.back(), "url=\"app.min.js.map\",base=\"" + path("out") +
                                                     "\",content=\"" + path("out/app.min.js.map") + "\"");
}

TEST_F(TerserEngineTest, OddOutputNamesReachTerserUnchanged) {
    // The name holds both kinds of quote, a comma and "url=", all of which have a meaning inside
    // the "--source-map" value and would break it if they were passed on unescaped.
    const std::string odd = "out/it's \"odd\",url='x'.js";
    file->setOutputFullPath(path(odd));
    file->setMinifierStyle(std::int64_t{1});
    file->setSourceMapStyle(std::int64_t{1});
    const EngineStepPlan p = plan(true);
    ASSERT_TRUE(p.isRun());
    const EngineOutcome outcome = testing::awaitOutcome(TerserEngine::minify(request(p)));
    ASSERT_EQ(outcome.resultType, R::success) << (outcome.messages.empty() ? "" : outcome.messages[0]);
    const std::string code = readAll(path(odd));
    const std::string url = "//# sourceMappingURL=it's \"odd\",url='x'.js.map";
    // Compares only the end of the output. The std::min keeps the subtraction from wrapping round
    // when the code is shorter than the expected comment; the whole code is compared then, and the
    // test fails normally.
    EXPECT_EQ(code.substr(code.size() - std::min(code.size(), url.size())), url) << code;
    EXPECT_TRUE(fs::exists(path(odd) + ".map"));
}

TEST_F(TerserEngineTest, ABrokenScriptFailsWithTerserErrorAndKeepsTheLastOutput) {
    file->setMinifierStyle(std::int64_t{1});
    // Stands in for the result of an earlier build, so that the last check can see whether the
    // failed run touched it.
    writeAll(root / "out/app.min.js", "last good");
    writeAll(root / "js/app.js", "function (\n");
    const EngineStepPlan p = plan(true);
    ASSERT_TRUE(p.isRun());
    const EngineOutcome outcome = testing::awaitOutcome(TerserEngine::minify(request(p)));
    EXPECT_EQ(outcome.resultType, R::error);
    ASSERT_EQ(outcome.messages.size(), 1u);
    // Finding the prefix at position 0 means the message starts with it. What follows is Terser's
    // own wording, which is not compared.
    EXPECT_EQ(outcome.messages[0].rfind("Minification failed with this error: ", 0), 0u) << outcome.messages[0];
    EXPECT_EQ(readAll(root / "out/app.min.js"), "last good");
}

TEST_F(TerserEngineTest, AnOutputFolderThatCannotBeMadeIsNamed) {
    // A plain file takes the place of the output folder, so the folder cannot be made whatever the
    // permissions are.
    writeAll(root / "blocker", "a file where the folder should be");
    file->setOutputFullPath(path("blocker/app.min.js"));
    file->setMinifierStyle(std::int64_t{1});
    const EngineStepPlan p = plan(true);
    // The plan is still a run; the obstacle shows up only when the runner tries to make the
    // folder.
    ASSERT_TRUE(p.isRun());
    const EngineOutcome outcome = testing::awaitOutcome(TerserEngine::minify(request(p)));
    EXPECT_EQ(outcome.resultType, R::error);
    EXPECT_EQ(outcome.messages, V{"Minification failed because this output folder could not be created: \"" +
                                  path("blocker") + "\" Check permissions and try again."});
}

TEST_F(TerserEngineTest, PlansThatCannotBeMadeSayWhy) {
    // The style sheet has an output path, so its type is the only reason left for the failure.
    auto* css = model->file<LPFileCSS>("css/a.css", LPFileTypeCSS, std::string("out/a.css"), 0, "LPFileCSS");
    auto group = BuildTaskGroup::makeForProject(BuildTaskGroupType::processFiles, model->project,
                                                LaunchEnvironmentSources{{{"PATH", "/usr/bin:/bin"}}, {}});
    const EngineStepPlan notScript = engine().makePlan(*css, true, *group);
    ASSERT_TRUE(notScript.isFailure());
    EXPECT_EQ(std::get<EngineStepPlan::Failure>(notScript.value).message, TerserEngine::notJavaScriptMessage);

    // The lookup throws as it would for files that import each other in a circle. The plan must
    // turn that into a failure carrying the error's text, and let no exception out.
    TerserEngine looping(std::string("terser"), [](LPFile*) -> std::vector<ConcatenationLink> {
        throw ImportWalkError("Infinite import loop: a.js > b.js > a.js");
    });
    const EngineStepPlan loop = looping.makePlan(*file, true, *group);
    ASSERT_TRUE(loop.isFailure());
    EXPECT_EQ(std::get<EngineStepPlan::Failure>(loop.value).message,
              "Minification failed while assembling the chain of files to combine. Infinite import loop: a.js > "
              "b.js > a.js");

    // Done last, because the path is cleared on the shared file and the plans above need it.
    file->setOutputFullPath(std::nullopt);
    const EngineStepPlan noOutput = engine().makePlan(*file, true, *group);
    ASSERT_TRUE(noOutput.isFailure());
    EXPECT_EQ(std::get<EngineStepPlan::Failure>(noOutput.value).message, TerserEngine::missingPathsMessage);
}

TEST_F(TerserEngineTest, JoiningWritesNothingUnlessEveryFileIsRead) {
    // An empty list is an error and not an empty output file.
    const EngineOutcome empty = TerserEngine::concatenateBlocking({}, path("out/x.js"));
    EXPECT_EQ(empty.resultType, R::error);
    EXPECT_EQ(empty.messages,
              V{"Failed to combine JavaScript files: while combining files, the set of files to combine was empty."});

    // The first file can be read and the second cannot, so this would catch a join that writes as
    // it goes. The message names the missing file.
    const EngineOutcome missing =
        TerserEngine::concatenateBlocking({path("js/head.js"), path("js/gone.js")}, path("out/x.js"));
    EXPECT_EQ(missing.resultType, R::error);
    ASSERT_EQ(missing.messages.size(), 1u);
    EXPECT_NE(missing.messages[0].find(path("js/gone.js")), std::string::npos);
    EXPECT_FALSE(fs::exists(root / "out/x.js"));
}

}  // namespace
}  // namespace pelorin
