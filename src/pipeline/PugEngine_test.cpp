/*
 * Tests the Pug step from its parameters to the files it leaves, with the HTML minifier's plan
 * failure and messages checked beside it. The first two tests work on a model project and on
 * made-up results and start no tool. The last two run the real script through node in a temporary
 * folder, so they need the bundled tools. They look at both the outcome and the folder's contents,
 * because a failed step must also leave the right files behind.
 */
#include "pipeline/PugEngine.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pipeline/BuildTaskGroup.h"
#include "pipeline/EngineTesting.h"
#include "pipeline/HtmlMinifierEngine.h"
#include "pipeline/TaskGroupTestModel.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

using nlohmann::json;
using R = LPCompilerResultType;
using V = std::vector<std::string>;

// Covers the JSON parameters, the plan built from them and the failure when the output path is
// gone, all with the same file, whose settings change along the way.
TEST(PugEngineTest, ParametersCarryThePathsAndTheTwoOptions) {
    testing::TaskGroupTestModel model;
    auto* file = model.file<LPFilePUG>("views/a b.pug", LPFileTypePug, "out/a b.html", 1, "LPFilePUG");
    struct Case {
        std::optional<std::int64_t> style;
        std::optional<bool> debug;
        bool pretty, compileDebug;
    };
    // Style 1 is the only one that turns pretty printing off: an absent style and 2 give the same
    // as 0. An absent debug setting counts as false.
    for (const Case& c : std::vector<Case>{{std::nullopt, std::nullopt, true, false},
                                           {0, true, true, true},
                                           {1, false, false, false},
                                           {2, std::nullopt, true, false}}) {
        file->setOutputStyle(c.style);
        file->setCompileDebug(c.debug);
        // No output path is passed, so the file's stored one is expected below. `value()` throws
        // if the parameters are absent, which fails the test at once.
        const json p = json::parse(PugEngine::parametersJson(*file, "/tmp/step.pug").value());
        EXPECT_EQ(p["prettyBool"], c.pretty);
        EXPECT_EQ(p["compileDebugBool"], c.compileDebug);
        EXPECT_EQ(p["inputFullPath"], "/tmp/step.pug");
        EXPECT_EQ(p["inputFilename"], "step.pug");
        EXPECT_EQ(p["outputFullPath"], "/work/site/out/a b.html");
        EXPECT_EQ(p["baseDir"], "/work/site");
    }

    auto group = BuildTaskGroup::makeForProject(BuildTaskGroupType::processFiles, model.project,
                                                LaunchEnvironmentSources{{{"PATH", "/usr/bin"}}, {}});
    const EngineStepPlan plan = PugEngine::makePlan(*file, "/tmp/step.pug", *group);
    ASSERT_TRUE(plan.isRun());
    const ToolRunner::Request& r = std::get<EngineStepPlan::Run>(plan.value).request;
    EXPECT_EQ(r.executablePath, BundledTools::nodeExecutablePath());
    EXPECT_EQ(r.arguments.at(0), "-e");
    // The tool runs in the folder of the project's source, although the file it reads here is in
    // /tmp.
    EXPECT_EQ(r.workingDirectory, "/work/site/views");
    EXPECT_EQ(r.outputFolderToCreate, "/work/site/out");

    // No output path: a failure, and nothing is run.
    file->setOutputFullPath(std::nullopt);
    // The same file and group gave a run above, so the removed output path alone causes this
    // failure.
    const EngineStepPlan failed = PugEngine::makePlan(*file, "/tmp/step.pug", *group);
    ASSERT_TRUE(failed.isFailure());
    EXPECT_EQ(std::get<EngineStepPlan::Failure>(failed.value).message, PugEngine::cannotRunMessage);
    EXPECT_TRUE(HtmlMinifierEngine::makePlan(*file, "/tmp/step.html", *group).isFailure());
}

// Feeds made-up results to both engines. The result type is shared by the two, so the table has
// one column for it and separate ones for the messages.
TEST(PugEngineTest, OutcomesOfPugAndTheMinifierFollowExitStatusAndStreams) {
    struct Case {
        int status;
        std::string out, err;
        R pugType;
        std::string pug;
        std::string minifier;
    };
    // The exit status decides first, then standard error. Standard output counts only for the
    // minifier, and only on a success without warnings: "saved 30%" is shown in the second row,
    // dropped for "old option" in the third, and "x" is ignored in the last.
    for (const Case& c : std::vector<Case>{
             {0, "", "", R::success, "Compiled successfully.", "Minified successfully."},
             {0, "saved 30%", "", R::success, "Compiled successfully.", "Minified successfully, with details: saved 30%"},
             {0, "saved 30%", "old option", R::warning, "Compiled successfully, but with warnings: old option",
              "Minified successfully, but with warnings: old option"},
             {1, "", "", R::error, "Compiling failed because an unknown error occurred.",
              "Minification failed because of an unknown error. Ensure your HTML is error-free, then try again."},
             {1, "x", "line 3: bad", R::error, "Compiling failed with this error: line 3: bad",
              "Minification failed with this error: line 3: bad"},
         }) {
        ToolRunner::Result result;
        result.terminationStatus = c.status;
        result.standardOutput = c.out;
        result.standardError = c.err;
        EXPECT_EQ(PugEngine::outcomeFor(result).resultType, c.pugType);
        EXPECT_EQ(PugEngine::outcomeFor(result).messages, V{c.pug});
        EXPECT_EQ(HtmlMinifierEngine::outcomeFor(result).resultType, c.pugType);
        EXPECT_EQ(HtmlMinifierEngine::outcomeFor(result).messages, V{c.minifier});
    }
    // The same launch failure is worded differently: Pug's message names the folder it is given,
    // the minifier's does not.
    const auto folder = ToolRunner::Failure::outputFolderCreationFailed("/ro", "Permission denied");
    EXPECT_EQ(PugEngine::outcomeFor(folder, "/ro").messages,
              V{"Compiling failed because this output folder could not be created: \"/ro\" Check permissions "
                "and try "
                "again."});
    EXPECT_EQ(HtmlMinifierEngine::outcomeFor(folder).messages,
              V{"Compiling failed because Pelorin could not create the output folder for this file. Verify "
                "you have "
                "permission to write to that location, then try again."});
}

// The script itself: a value that looks like code stays a value.
TEST(PugEngineTest, TheScriptRendersAPathWithQuotesAndReportsErrorsOnStandardError) {
    pelorin::testing::TempFolder tempFolder("pelorin-pug");
    const std::filesystem::path& root = tempFolder.path();
    // The name holds a single quote, double quotes and `${a}`, so it would break out of any kind
    // of JavaScript string if it were pasted into the script unescaped.
    testing::writeAll(root / "it's \"x\"${a}.pug", "p Hello\n");
    json p{{"appNodeModulesFolderFullPath", BundledTools::nodeModulesFolderPath()},
           {"inputFullPath", (root / "it's \"x\"${a}.pug").string()},
           {"outputFullPath", (root / "out/page.html").string()},
           {"baseDir", root.string()},
           {"inputFilename", "it's \"x\"${a}.pug"},
           {"compileDebugBool", false},
           {"prettyBool", false}};
    EngineOutcome outcome = testing::awaitOutcome(
        PugEngine::compile(testing::nodeTemplateRequest(root, "pugAPI", "js", "Pug", "commonjs", p)));
    EXPECT_EQ(outcome.resultType, R::success) << outcome.messages.at(0);
    // Compared byte for byte: with `prettyBool` false there is no indentation or line break around
    // the paragraph.
    EXPECT_EQ(testing::readAll(root / "out/page.html"), "<p>Hello</p>");

    // Rewrites the same source with an include that does not exist, so the parameters above can be
    // used again and only the rendering fails.
    testing::writeAll(root / "it's \"x\"${a}.pug", "p Hello\n  include nothere.pug\n");
    outcome = testing::awaitOutcome(
        PugEngine::compile(testing::nodeTemplateRequest(root, "pugAPI", "js", "Pug", "commonjs", p)));
    EXPECT_EQ(outcome.resultType, R::error);
    EXPECT_NE(outcome.messages.at(0).find("nothere.pug"), std::string::npos) << outcome.messages.at(0);
    // The page from the first run is still whole, so a failed rendering must not empty or remove
    // the earlier output.
    EXPECT_EQ(testing::readAll(root / "out/page.html"), "<p>Hello</p>");
}

// The HTML goes to a temporary file beside the output, renamed into place:
// when the disk is full or the name cannot be taken, the step fails and the
// temporary file goes too.
TEST(PugEngineTest, AFailedWriteLeavesNoTemporaryFileBesideTheOutput) {
    struct Case {
        const char* name;
        bool diskFull;                  // else a folder holds the output's name
        std::vector<std::string> left;  // in out/ afterwards
    };
    const Case cases[] = {
        {"full disk", true, {}},
        {"output name taken by a folder", false, {"page.html"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pelorin::testing::TempFolder tempFolder("pelorin-pug");
        const std::filesystem::path& root = tempFolder.path();
        // The source is 4003 bytes and the HTML, `<p>` and `</p>` included, at least 4007, well
        // over the limit of 1024 set below, so the write cannot complete.
        testing::writeAll(root / "page.pug", "p " + std::string(4000, 'x') + "\n");
        // Writing a file below out/page.html makes that name a folder that is not empty, which a
        // rename cannot replace with a file.
        if (!c.diskFull) testing::writeAll(root / "out/page.html/kept.txt", "kept");
        json p{{"appNodeModulesFolderFullPath", BundledTools::nodeModulesFolderPath()},
               {"inputFullPath", (root / "page.pug").string()},
               {"outputFullPath", (root / "out/page.html").string()},
               {"baseDir", root.string()},
               {"inputFilename", "page.pug"},
               {"compileDebugBool", false},
               {"prettyBool", false}};
        const ToolRunner::Request request =
            testing::nodeTemplateRequest(root, "pugAPI", "js", "Pug", "commonjs", p);
        std::optional<testing::FileSizeLimit> limit;
        // Set only now, because the limit would also stop the test from writing page.pug, itself
        // larger than 1024.
        if (c.diskFull) limit.emplace(1024);
        EngineOutcome outcome = testing::awaitOutcome(PugEngine::compile(request));
        // Lifted as soon as the run is over, so that it does not affect the checks or the next
        // case.
        limit.reset();
        EXPECT_EQ(outcome.resultType, R::error);
        // Lists the whole folder, so a temporary file is found whatever its name is.
        EXPECT_EQ(testing::namesIn(root / "out"), c.left);
        EXPECT_EQ(testing::namesIn(root), (V{"out", "page.pug"}));
    }
}

}  // namespace
}  // namespace pelorin
