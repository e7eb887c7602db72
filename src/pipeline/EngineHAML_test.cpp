/*
 * Checks how the Haml and Slim steps turn a file's settings into a command line, how their launch
 * failures are worded, and that four page tools report a version. The fixture's tests only inspect
 * the plans they build. The version test waits on the event loop for Haml and Slim, whose versions
 * arrive through tasks, while the Pug and HTML minifier versions are returned directly.
 */
#include "pipeline/EngineHAML.h"

#include <gtest/gtest.h>

#include <regex>

#include "pipeline/BuildTaskGroup.h"
#include "pipeline/EngineSLIM.h"
#include "pipeline/EngineHTMLMIN.h"
#include "pipeline/EnginePUG.h"
#include "pipeline/TaskGroupTestModel.h"
#include "platform/testing/LoopTesting.h"

namespace pelorin {
namespace {

using V = std::vector<std::string>;

// Gives each test a fresh model and a task group whose launch environment is built from a fixed
// PATH rather than the machine's own.
struct RubyStepsTest : ::testing::Test {
    testing::TaskGroupTestModel model;
    std::shared_ptr<BuildTaskGroup> group = BuildTaskGroup::makeForProject(
        BuildTaskGroupType::processFiles, model.project, LaunchEnvironmentSources{{{"PATH", "/usr/bin"}}, {}});

    // The returned reference points into `plan`, so the caller must keep the plan in a local while
    // using it.
    const ToolRunner::Request& request(const EngineStepPlan& plan) {
        EXPECT_TRUE(plan.isRun());
        // EXPECT_TRUE does not stop the test, so a plan that is not a run yields this empty
        // request instead of making std::get throw.
        static const ToolRunner::Request none;
        return plan.isRun() ? std::get<EngineStepPlan::Run>(plan.value).request : none;
    }
};

TEST_F(RubyStepsTest, HamlArgumentsFollowEveryOptionAndTheFormat) {
    auto* file = model.file<LPFileHAML>("pages/a.haml", LPFileTypeHaml, "out/a.html", 1, "LPFileHAML");
    // With nothing set, only the format and encoding arguments remain, and the format falls back
    // to xhtml.
    EXPECT_EQ(EngineHAML::options(*file), (V{"--format", "xhtml", "-EUTF-8:UTF-8"}));
    file->setUseUnixNewlines(true);
    file->setUseDoubleQuotes(true);
    file->setEscapeHTMLCharacters(true);
    file->setNoEscapeInAttributes(true);
    file->setUseCDATA(true);
    file->setOutputFormat(std::int64_t{1});
    const EngineStepPlan plan = EngineHAML::makePlan(*file, *group);
    const ToolRunner::Request& r = request(plan);
    EXPECT_EQ(r.arguments, (V{"--unix-newlines", "-q", "-e", "--no-escape-attrs", "--cdata", "--format", "html4",
                              "-EUTF-8:UTF-8", "/work/site/pages/a.haml", "/work/site/out/a.html"}));
    // Only the end is compared, because the folder holding the bundled tools depends on the
    // installation.
    EXPECT_TRUE(r.executablePath.ends_with("engines/haml/bin/haml")) << r.executablePath;
    EXPECT_EQ(r.workingDirectory, std::nullopt);
    EXPECT_EQ(r.outputFolderToCreate, "/work/site/out");
    // Haml gets its encoding from the -E argument above, whereas Slim gets it through RUBYOPT in
    // the next test.
    EXPECT_EQ(r.environment.count("RUBYOPT"), 0u);
    for (std::int64_t format : {2, 7, -1}) {
        file->setOutputFormat(format);
        // The five flags switched on above fill indexes 0 to 4 and --format is 5, so the format's
        // value is at 6.
        EXPECT_EQ(EngineHAML::options(*file).at(6), "html5");
    }
    // Taking away the output path must turn the plan into a failure instead of a request with an
    // empty argument.
    file->setOutputFullPath(std::nullopt);
    const EngineStepPlan failed = EngineHAML::makePlan(*file, *group);
    ASSERT_TRUE(failed.isFailure());
    EXPECT_EQ(std::get<EngineStepPlan::Failure>(failed.value).message, EngineHAML::missingPathsMessage);
}

TEST_F(RubyStepsTest, SlimArgumentsFollowTheOptionsAndRunInTheFilesFolderWithUTF8) {
    auto* file = model.file<LPFileSLIM>("pages/a.slim", LPFileTypeSlim, "out/a", 1, "LPFileSLIM");
    const EngineStepPlan plan = EngineSLIM::makePlan(*file, *group);
    const ToolRunner::Request& r = request(plan);
    EXPECT_EQ(r.arguments, (V{"--pretty", "--option", "format=:html", "/work/site/pages/a.slim", "/work/site/out/a"}));
    EXPECT_TRUE(r.executablePath.ends_with("engines/slim/bin/slimrb")) << r.executablePath;
    EXPECT_EQ(r.workingDirectory, "/work/site/pages");
    EXPECT_EQ(r.environment.at("RUBYOPT"), "-E utf-8");
    // An output path without an extension is the folder to make.
    EXPECT_EQ(r.outputFolderToCreate, "/work/site/out/a");

    struct Case {
        std::int64_t style, format;
        bool rails, logicless;
        V options;
    };
    // Style 0 alone adds --pretty. In the last row style 2 leaves it out and the unknown format 9
    // falls back to html, unlike Haml, where unknown numbers give html5.
    for (const Case& c : std::vector<Case>{
             {1, 0, false, false, {"--option", "format=:html"}},
             {0, 1, true, false, {"--pretty", "--rails", "--option", "format=:xhtml"}},
             {1, 2, false, true, {"--option", "logic_less=true", "--option", "format=:xml"}},
             {2, 9, false, false, {"--option", "format=:html"}},
         }) {
        file->setOutputStyle(c.style);
        file->setOutputFormat(c.format);
        file->setRailsCompatible(c.rails);
        file->setLogicless(c.logicless);
        EXPECT_EQ(EngineSLIM::options(*file), c.options);
    }
    file->setInputFullPath(std::nullopt);
    EXPECT_TRUE(EngineSLIM::makePlan(*file, *group).isFailure());
}

TEST(RubyStepsRunTest, LaunchFailuresAndFolderFailuresSayWhichCompiler) {
    // Neither failure needs a real process: the exceptions are made by hand and passed straight to
    // outcomeFor.
    const auto folder = ToolRunner::Failure::outputFolderCreationFailed("/ro/out", "Permission denied");
    EXPECT_EQ(EngineHAML::outcomeFor(folder, "/ro/out").messages,
              V{"Compiling failed because this output folder could not be created: /ro/out Check permissions and "
                "try again."});
    const auto launch = ToolRunner::Failure::launchFailed("No such file");
    const EngineOutcome haml = EngineHAML::outcomeFor(launch, "/out");
    const EngineOutcome slim = EngineSLIM::outcomeFor(launch, "/out");
    EXPECT_EQ(haml.resultType, LPCompilerResultType::error);
    EXPECT_TRUE(haml.messages.at(0).starts_with("Compiling failed because the HAML compiler failed to launch."));
    EXPECT_TRUE(slim.messages.at(0).starts_with("The Slim compiler failed to launch."));
    // The exception's own text must survive in the message, so the user sees the underlying
    // reason.
    EXPECT_NE(slim.messages.at(0).find("No such file"), std::string::npos);
}

TEST(RubyStepsRunTest, EachPageToolReportsItsVersion) {
    const std::regex version(R"(\d+\.\d+\.\d+)");
    // The unary plus turns each captureless lambda into a plain function pointer, giving both the
    // one type the list needs.
    for (auto* task : {+[] { return EngineHAML::version(); }, +[] { return EngineSLIM::version(); }}) {
        std::optional<std::string> reported;
        task().start([&](std::string v) { reported = std::move(v); });
        // ASSERT, not EXPECT: the next line dereferences `reported`, which is empty if the minute
        // runs out.
        ASSERT_TRUE(testing::runLoopUntil([&] { return reported.has_value(); }, std::chrono::seconds(60)));
        EXPECT_TRUE(std::regex_match(*reported, version)) << *reported;
    }
    EXPECT_TRUE(std::regex_match(EnginePUG::version(), version)) << EnginePUG::version();
    EXPECT_TRUE(std::regex_match(EngineHTMLMIN::version(), version)) << EngineHTMLMIN::version();
}

}  // namespace
}  // namespace pelorin
