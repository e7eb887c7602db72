/*
 * Exercises the hook and build-step engine at three levels: requests and wordings built without
 * starting a process, real shell runs awaited to their outcome, and the choice of hooks for a file
 * from model objects. The build-step tests share a fixture whose project is rooted in a temporary
 * folder, so a script's relative output file shows what ran and in which order. Queued scripts
 * finish later than the call that queued them, so those tests collect reports in a callback and
 * turn the run loop until the expected number has arrived.
 */
#include "pipeline/HookEngine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "log/AppMessageEntry.h"
#include "log/StandardResult.h"
#include "platform/KeyedArchive.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/EngineTesting.h"
#include "pipeline/TaskGroupTestModel.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

using testing::awaitOutcome;

// The path holds quotes, a command substitution and backticks, all of which the shell would act on
// if the path were pasted into the command text. As an environment value it has to come back from
// the real run byte for byte.
TEST(HookEngineTest, TheShellGetsThePathsAsEnvironmentValuesOnly) {
    const std::string tricky = "/tmp/it's \"$(touch nope)\"; `x`.json";
    // The caller's map brings one variable that the engine sets itself and one it does not know,
    // so the checks below can tell overriding from passing through.
    ToolRunner::Request request =
        HookEngine::makeShellRequest("printf '%s' \"$PN_INPUT_PATH\"", HookEngine::shellSh, "/", tricky,
                                     std::nullopt, {{"PN_PROJECT_ROOT", "/user/set"}, {"KEEP", "1"}});
    EXPECT_EQ(request.executablePath, "/bin/sh");
    EXPECT_EQ(request.arguments, (std::vector<std::string>{"-c", "printf '%s' \"$PN_INPUT_PATH\""}));
    EXPECT_EQ(request.workingDirectory, std::optional<std::string>("/"));
    EXPECT_EQ(request.environment.at("PN_INPUT_PATHS"), tricky);
    // An absent output path still defines the variable: at() would throw if the key were missing.
    EXPECT_EQ(request.environment.at("PN_OUTPUT_PATH"), "");
    EXPECT_EQ(request.environment.at("PN_PROJECT_ROOT"), "/") << "the real root replaces the user's value";
    EXPECT_EQ(request.environment.at("KEEP"), "1");
    EXPECT_EQ(request.timeLimit, HookEngine::timeLimit);
    EXPECT_EQ(HookEngine::makeShellRequest("", HookEngine::shellZsh, "/", {}, {}, {}).executablePath,
              "/bin/zsh");

    const EngineOutcome ran = awaitOutcome(HookEngine::runShellHook(request, std::string("Echo")));
    // printf adds no newline, so the message must end exactly with the path. The type none is what
    // a clean hook run reports, not success.
    EXPECT_EQ(ran, EngineOutcome::withResult(LPCompilerResultType::none, {"\"Echo\" Result: " + tricky}));
}

TEST(HookEngineTest, AScriptThatRunsTooLongIsStoppedAndFails) {
    // sleep is a program of its own, so PATH names the folders where the shell finds it.
    ToolRunner::Request request = HookEngine::makeShellRequest(
        "sleep 20", HookEngine::shellSh, "/", std::nullopt, std::nullopt, {{"PATH", "/usr/bin:/bin"}});
    // Replaces the ten-minute limit that makeShellRequest filled in, so that the script's 20
    // seconds are far too long.
    request.timeLimit = std::chrono::milliseconds(300);
    const auto started = std::chrono::steady_clock::now();
    const EngineOutcome ran = awaitOutcome(HookEngine::runShellHook(request, std::string("Slow")));
    // 15 seconds lie below the script's 20, so passing shows the run was cut off, and far enough
    // above the 300 ms limit to allow for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    EXPECT_EQ(ran.resultType, LPCompilerResultType::error);
    ASSERT_EQ(ran.messages.size(), 1u);
    // rfind with position 0 can only match at the start, so this compares the beginning and leaves
    // the reason that follows open.
    EXPECT_EQ(ran.messages[0].rfind("The Hook \"Slow\" threw an exception while running: ", 0), 0u) << ran.messages[0];
}

TEST(HookEngineTest, OutcomesAreWordedForHooksAndForBuildSteps) {
    struct Case {
        int status;
        std::string out, err;
        std::optional<std::string> name;
        EngineOutcome expected;
    };
    using R = LPCompilerResultType;
    // The rows fix the trimming and the order of the decisions: "done\n" loses its newline, two
    // spaces and a newline count as no output, and text on standard error fails the run even with
    // exit code 0. Without a name the words speak of "This step", with one of the hook.
    const std::vector<Case> cases = {
        {0, "done\n", "", std::nullopt, EngineOutcome::withResult(R::none, {"Output: done"})},
        {0, "  \n", "", std::string("H"),
         EngineOutcome::withResult(R::none,
                                   {"The Hook \"H\" ran normally (exit code 0), but did not write anything to StdOut."})},
        {2, "", "", std::nullopt,
         EngineOutcome::failure("This step exited with code 2, but did not write anything to StdErr.")},
        {0, "", "oops\n", std::string("H"),
         EngineOutcome::failure("The Hook \"H\" exited with code 0 and wrote this to StdErr:\n\noops")},
    };
    for (const Case& c : cases) {
        ToolRunner::Result result;
        result.terminationStatus = c.status;
        result.standardOutput = c.out;
        result.standardError = c.err;
        EXPECT_EQ(HookEngine::outcomeOfRun(result, c.name), c.expected) << c.out << c.err;
    }
    EXPECT_EQ(HookEngine::appleScriptUnavailable(std::string("A")).resultType, R::error);
    EXPECT_EQ(
        HookEngine::appleScriptUnavailable(std::string("A"))
            .messages.front()
            .rfind("The AppleScript Hook \"A\" failed to compile.\n\nReason:     AppleScript does not exist",
                   0),
        0u);
}

// The cut must not split a character, and the note must count what was dropped in bytes.
TEST(HookEngineTest, LongOutputIsCappedAtACharacterBoundary) {
    const std::string shortText(100, 'a');
    EXPECT_EQ(HookEngine::capped(shortText), shortText);
    // The limit is 16 * 1024 = 16384 bytes. After 16383 letters the two-byte character would fill
    // bytes 16384 and 16385, so a plain cut at the limit would keep half of it; the text has to
    // end after 16383 instead.
    std::string longText(HookEngine::maxReportedOutput - 1, 'a');
    longText += "\xC3\xA9";  // a two-byte character across the limit
    longText += std::string(500, 'b');
    const std::string capped = HookEngine::capped(longText);
    EXPECT_EQ(capped.substr(0, HookEngine::maxReportedOutput - 1),
              std::string(HookEngine::maxReportedOutput - 1, 'a'));
    // The note starts right after the last kept byte, with no trace of the split character.
    EXPECT_EQ(capped.substr(HookEngine::maxReportedOutput - 1, 6), "\n[... ");
    // 2 bytes of the character plus 500 letters make 502.
    EXPECT_NE(capped.find("502 more bytes of output were left out"), std::string::npos) << capped.substr(capped.size() - 60);
}

TEST(HookEngineChoosingTest, EnabledHooksWhoseConditionHoldsAreChosenAndABrokenConditionStopsThemAll) {
    testing::TaskGroupTestModel model;
    LPFile* file = model.file("css/site.css", LPFileTypeCSS);
    // Passing no value for enabled leaves the attribute untouched, which is a different case from
    // storing false. The condition is stored on the hook in archived form.
    auto hook = [&](const char* name, std::optional<bool> enabled, PredicateOperator op, const char* value) {
        auto* h = model.context->insert<LPHook>();
        h->setName(std::string(name));
        if (enabled) h->setEnabled(*enabled);
        h->setPredicate(archivePredicate(Predicate::comparison("inputFullPath", op, Value(std::string(value)))));
        return h;
    };
    LPHook* css = hook("css", true, PredicateOperator::EndsWith, ".css");
    LPHook* off = hook("off", false, PredicateOperator::EndsWith, ".css");
    LPHook* unset = hook("unset", std::nullopt, PredicateOperator::EndsWith, ".css");
    LPHook* js = hook("js", true, PredicateOperator::EndsWith, ".js");
    // The bracket is never closed, so this pattern cannot be evaluated at all, which must not be
    // taken for a condition that is merely false.
    LPHook* broken = hook("Broken", true, PredicateOperator::Matches, "[unclosed");

    // Each call gets a fresh result, so neither indexes nor errors carry over between the cases.
    auto choose = [&](const std::vector<LPHook*>& hooks) {
        auto result = StandardResult::create("/work/site/css/site.css", "/work/site", "Site", 0);
        HookEngine::determineHooksToRun(*file, hooks, *result);
        return result;
    };
    // The index is the position in the list handed over, not a count among the enabled hooks: css
    // stands second, hence 1. The unset hook is treated like the disabled one, and js is enabled
    // but its condition does not hold.
    EXPECT_EQ(choose({off, css, unset, js})->indexesOfSortedHooksToRunOnThisFile(), (std::set<std::size_t>{1}));
    EXPECT_EQ(choose({off, js})->indexesOfSortedHooksToRunOnThisFile(), std::nullopt) << "absent, not empty";
    // Both orders matter: with css first, a match has already been found when the broken condition
    // turns up, and it must be dropped as well.
    for (const auto& order : {std::vector<LPHook*>{broken, css}, std::vector<LPHook*>{css, broken}}) {
        auto result = choose(order);
        EXPECT_EQ(result->indexesOfSortedHooksToRunOnThisFile(), std::nullopt);
        EXPECT_EQ(result->resultType(), LPCompilerResultType::error);
        // An assertion that ends the test, because the next line reads the first message.
        ASSERT_EQ(result->resultMessages().size(), 1u);
        EXPECT_EQ(result->resultMessages()[0].rfind("The Hook \"Broken\" contains an invalid Regular Expression", 0), 0u);
    }
}

// Build-step scripts of a project in a temporary folder.
class HookEngineBuildStepTest : public ::testing::Test {
protected:
    // The root must be known before the model is built, since the model takes it as its project
    // folder and the scripts run there.
    void SetUp() override {
        root_ = tempFolder_.path();
        std::filesystem::create_directories(root_);
        model_ = std::make_unique<testing::TaskGroupTestModel>(root_.string());
    }
    void TearDown() override { tempFolder_.remove(); }

    // Builds a step with its script, links both into the model's project and wraps them in a group
    // ready to be queued. Without a name the step's name stays unset, which the report's title
    // later shows as "Unknown".
    std::shared_ptr<BuildTaskGroup> step(const std::optional<std::string>& name, const std::string& script,
                                         bool enabled = true) {
        auto* s = model_->context->insert<LPBuildStep>();
        if (name) s->setName(*name);
        s->setStepType(std::int64_t{2});
        s->setParentProject(model_->project);
        auto* user = model_->context->insert<LPUserScript>();
        user->setScriptSourceString(script);
        // The value of HookEngine::shellSh, so the script runs under /bin/sh.
        user->setScriptType(std::int64_t{1});
        user->setEnabled(enabled);
        user->setParentBuildStep(s);
        return BuildTaskGroup::makeForBuildStep(s);
    }

    pelorin::testing::TempFolder tempFolder_{"pelorin-hooksteps"};
    std::filesystem::path root_;
    std::unique_ptr<testing::TaskGroupTestModel> model_;
};

TEST_F(HookEngineBuildStepTest, ScriptsRunOneAfterAnotherInTheOrderTheyWereStarted) {
    HookEngine engine;
    std::vector<std::shared_ptr<AppMessageEntry>> reports;
    auto finished = [&](const std::shared_ptr<BuildTaskGroup>&, const std::shared_ptr<AppMessageEntry>& entry) {
        reports.push_back(entry);
    };
    // The first is slow: were both to run at once, "two" would come first.
    engine.runBuildStep(step("First", "sleep 0.5; echo one >> order.txt; echo first"), finished);
    // The output goes to the file, not to standard output, which is why the second report says
    // that nothing was written.
    engine.runBuildStep(step(std::nullopt, "echo two >> order.txt"), finished);
    // This step and the next run no script, yet each must still report and let the queue move on.
    engine.runBuildStep(step("Off", "echo three >> order.txt", false), finished);
    engine.runBuildStep(step("New \"Run Script\" Step", ""), finished);
    // Four reports for two scripts that really run. The 30 seconds only bound a hanging test.
    ASSERT_TRUE(testing::runLoopUntil([&] { return reports.size() == 4; }, std::chrono::seconds(30)));
    EXPECT_FALSE(engine.hasPendingBuildSteps());
    // "three" must be missing, and "one" must stand first although its script sleeps for half a
    // second.
    EXPECT_EQ(testing::readAll(root_ / "order.txt"), "one\ntwo\n");

    EXPECT_EQ(reports[0]->title(), "Build Step \u201cFirst\u201d");
    EXPECT_EQ(reports[0]->message(), "Output: first");
    EXPECT_EQ(reports[0]->resultType(), LPCompilerResultType::none);
    EXPECT_EQ(reports[1]->title(), "Build Step \u201cUnknown\u201d");
    EXPECT_EQ(reports[1]->message(), "This step ran normally (exit code 0), but did not write anything to StdOut.");
    EXPECT_EQ(reports[2]->resultType(), LPCompilerResultType::error) << "a script that is switched off never runs";
    // The quotes of a step's own name do not nest inside the title's.
    EXPECT_EQ(reports[3]->title(), "Build Step \u201cNew \u2018Run Script\u2019 Step\u201d");
    EXPECT_EQ(reports[3]->message(),
              "Error: this step failed to run because it is incomplete. (Did you leave the source code field "
              "blank?)");
}

// Stopping is marked on the group after it was queued, so the engine has to look at the mark when
// the script's turn comes.
TEST_F(HookEngineBuildStepTest, AStoppedBuildRunsNoScriptThatWasWaiting) {
    HookEngine engine;
    std::vector<std::shared_ptr<AppMessageEntry>> reports;
    auto finished = [&](const std::shared_ptr<BuildTaskGroup>&, const std::shared_ptr<AppMessageEntry>& entry) {
        reports.push_back(entry);
    };
    // Keeps the queue busy for 0.3 seconds, so the second script is still waiting when its group
    // is stopped.
    engine.runBuildStep(step("First", "sleep 0.3"), finished);
    std::shared_ptr<BuildTaskGroup> waiting = step("Later", "echo ran >> later.txt");
    engine.runBuildStep(waiting, finished);
    waiting->setAbortProcessing(true);  // the build was cancelled meanwhile
    // The stopped step reports too; otherwise whoever waits for it would never hear of its end.
    ASSERT_TRUE(testing::runLoopUntil([&] { return reports.size() == 2; }, std::chrono::seconds(30)));
    EXPECT_FALSE(std::filesystem::exists(root_ / "later.txt"));
    EXPECT_EQ(reports[1]->resultType(), LPCompilerResultType::error);
}

}  // namespace
}  // namespace pelorin
