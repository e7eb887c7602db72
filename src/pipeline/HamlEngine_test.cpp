/*
 * Checks the command lines of the Haml and Slim steps and the messages of runs that cannot start.
 * The fixture tests only build plans from a model project under /work/site and compare requests,
 * so no compiler has to be installed. The last test does run requests, but with an executable that
 * does not exist, inside a temporary folder.
 */
#include "pipeline/HamlEngine.h"

#include <gtest/gtest.h>

#include <fstream>

#include "pipeline/BuildTaskGroup.h"
#include "pipeline/EngineTesting.h"
#include "pipeline/RubyTemplateCompilerOutcome.h"
#include "pipeline/SlimEngine.h"
#include "pipeline/TaskGroupTestModel.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

using V = std::vector<std::string>;

struct RubyStepsTest : ::testing::Test {
    testing::TaskGroupTestModel model;
    // The environment sources are given here, so the plans do not depend on the variables of the
    // machine that runs the tests.
    std::shared_ptr<BuildTaskGroup> group = BuildTaskGroup::makeForProject(
        BuildTaskGroupType::processFiles, model.project, LaunchEnvironmentSources{{{"PATH", "/usr/bin"}}, {}});

    // The returned reference points into the plan, so the plan must outlive it; that is why the
    // tests keep each plan in a named variable. A plan that is no run fails the expectation, and
    // the static empty request lets the test go on without reading a variant member that is not
    // there.
    const ToolRunner::Request& request(const EngineStepPlan& plan) {
        EXPECT_TRUE(plan.isRun());
        static const ToolRunner::Request none;
        return plan.isRun() ? std::get<EngineStepPlan::Run>(plan.value).request : none;
    }
};

TEST_F(RubyStepsTest, HamlArgumentsFollowEveryOptionAndTheFormat) {
    auto* file = model.file<LPFileHAML>("pages/a.haml", LPFileTypeHaml, "out/a.html", 1, "LPFileHAML");
    // Nothing is set on the file yet, so this pins the defaults.
    EXPECT_EQ(HamlEngine::options(*file), (V{"--format", "xhtml", "-EUTF-8:UTF-8"}));
    file->setUseUnixNewlines(true);
    file->setUseDoubleQuotes(true);
    file->setEscapeHTMLCharacters(true);
    file->setNoEscapeInAttributes(true);
    file->setUseCDATA(true);
    file->setOutputFormat(std::int64_t{1});
    const EngineStepPlan plan = HamlEngine::makePlan(*file, *group);
    const ToolRunner::Request& r = request(plan);
    EXPECT_EQ(r.arguments, (V{"--unix-newlines", "-q", "-e", "--no-escape-attrs", "--cdata", "--format", "html4",
                              "-EUTF-8:UTF-8", "/work/site/pages/a.haml", "/work/site/out/a.html"}));
    // Just the end is compared, since the folder that holds the engines depends on the
    // installation.
    EXPECT_TRUE(r.executablePath.ends_with("engines/haml/bin/haml")) << r.executablePath;
    EXPECT_EQ(r.workingDirectory, std::nullopt);
    EXPECT_EQ(r.outputFolderToCreate, "/work/site/out");
    // The Haml step gives its encoding as an argument; the Slim step below uses RUBYOPT instead.
    EXPECT_EQ(r.environment.count("RUBYOPT"), 0u);
    // The five switches set above fill indexes 0 to 4 and "--format" is at 5, so index 6 holds the
    // format. 2, 7 and -1 all have to end at html5.
    for (std::int64_t format : {2, 7, -1}) {
        file->setOutputFormat(format);
        EXPECT_EQ(HamlEngine::options(*file).at(6), "html5");
    }
    // The input path is still there, so this shows that one missing path is enough to refuse the
    // plan.
    file->setOutputFullPath(std::nullopt);
    const EngineStepPlan failed = HamlEngine::makePlan(*file, *group);
    ASSERT_TRUE(failed.isFailure());
    EXPECT_EQ(std::get<EngineStepPlan::Failure>(failed.value).message, HamlEngine::missingPathsMessage);
}

TEST_F(RubyStepsTest, SlimArgumentsFollowTheOptionsAndRunInTheFilesFolderWithUTF8) {
    auto* file = model.file<LPFileSLIM>("pages/a.slim", LPFileTypeSlim, "out/a", 1, "LPFileSLIM");
    const EngineStepPlan plan = SlimEngine::makePlan(*file, *group);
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
    // Every row sets all four options, so nothing carries over from the row before. The last row
    // has a style and a format outside the known values: style 2 gives no "--pretty" and format 9
    // falls back to html.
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
        EXPECT_EQ(SlimEngine::options(*file), c.options);
    }
    file->setInputFullPath(std::nullopt);
    EXPECT_TRUE(SlimEngine::makePlan(*file, *group).isFailure());
}

TEST(RubyStepsRunTest, LaunchFailuresAndFolderFailuresSayWhichCompiler) {
    testing::TempFolder temp("pelorin-ruby-steps");
    const std::string missingCompiler = (temp.path() / "no-such-compiler").string();
    // A folder cannot be made below a regular file.
    { std::ofstream(temp.path() / "plain") << "x"; }
    const std::string blocked = (temp.path() / "plain" / "out").string();
    const std::string input = (temp.path() / "in.haml").string();

    // The compiler is missing here as well, yet the expected message is about the folder: the
    // output folder has to be made before the launch is tried. "plain" is a regular file, so
    // "plain/out" cannot be created.
    ToolRunner::Request folderRequest = RubyTemplateCompilerOutcome::request(missingCompiler, {}, input, blocked + "/a.html", {});
    EXPECT_EQ(testing::awaitOutcome(HamlEngine::compile(folderRequest)).messages,
              V{"Compiling failed because this output folder could not be created: " + blocked +
                " Check permissions and try again."});

    // This folder can be created, so the run gets as far as the launch and fails there.
    const std::string out = (temp.path() / "out" / "a.html").string();
    const EngineOutcome haml = testing::awaitOutcome(
        HamlEngine::compile(RubyTemplateCompilerOutcome::request(missingCompiler, {}, input, out, {})));
    const EngineOutcome slim = testing::awaitOutcome(
        SlimEngine::compile(RubyTemplateCompilerOutcome::request(missingCompiler, {}, input, out, {})));
    EXPECT_EQ(haml.resultType, LPCompilerResultType::error);
    ASSERT_FALSE(haml.messages.empty());
    ASSERT_FALSE(slim.messages.empty());
    // Only the start is compared, which leaves room for more text after it.
    EXPECT_TRUE(haml.messages.at(0).starts_with("Compiling failed because the HAML compiler failed to launch."))
        << haml.messages.at(0);
    EXPECT_TRUE(slim.messages.at(0).starts_with("The Slim compiler failed to launch.")) << slim.messages.at(0);
}

}  // namespace
}  // namespace pelorin
