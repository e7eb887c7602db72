/*
 * Drives a TaskGroupRunner through hooks that record what they are told instead of compiling, so
 * each test decides when a file's run ends and with what severity. A started run lands in `runs`
 * holding a heavy scheduler reservation; endRun() hands the oldest one back to the runner, which
 * may start further files or finish the group before it returns. Copying, delayed group removal
 * and coroutine resumption need the main loop, so those tests spin it until a condition holds. The
 * cleaning tests work on real temporary folders and look into the trash below XDG_DATA_HOME, which
 * has to be set for the test program.
 */
#include "pipeline/TaskGroupRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "log/AppMessageEntry.h"
#include "log/StandardResult.h"
#include "pipeline/BuildScheduler.h"
#include "pipeline/TaskGroupTestModel.h"
#include "platform/MainLoop.h"
#include "platform/testing/LoopTesting.h"
#include "shared/SpinnerItem.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using testing::runLoopUntil;
using testing::TaskGroupTestModel;

// A build of a fixed list of groups, as the compiler's builds are.
class ListBuild : public TaskGroupParentBuild, public std::enable_shared_from_this<ListBuild> {
  public:
    std::shared_ptr<SpinnerItem> spinnerItem() const override { return item; }
    std::int64_t numberOfItemsTotal() const override { return total; }
    std::int64_t numberOfItemsCompleted() const override { return completed; }
    void setNumberOfItemsCompleted(std::int64_t c) override { completed = c; }
    // The total stays 0 until add() brings in a group with items, so the check avoids dividing by
    // zero. With 1 of 2 items done this gives 50.
    double progressPercentage() const override { return total ? 100.0 * static_cast<double>(completed) / static_cast<double>(total) : 0; }
    bool abortBuildOnFirstError() const override { return abortOnError; }
    bool wasCancelled() const override { return cancelled; }
    // Hands out each group once, in the order of add(), and then null, which the runner takes as
    // the end of the build. `next` moves on with the call, so asking twice skips a group.
    std::shared_ptr<BuildTaskGroup> nextTaskGroupToProcess() override {
        return next < groups.size() ? groups[next++] : nullptr;
    }
    // The build must already be owned by a shared_ptr, because shared_from_this() needs an owner.
    // The total is summed here, so all groups have to be added before the first one begins or the
    // progress would be measured against too small a number.
    void add(const std::shared_ptr<BuildTaskGroup>& group) {
        group->setParentBuild(shared_from_this());
        group->setSkipBrowserRefresh(true);
        total += group->numberOfItemsTotal();
        groups.push_back(group);
    }
    std::shared_ptr<SpinnerItem> item = SpinnerItem::make();
    std::vector<std::shared_ptr<BuildTaskGroup>> groups;
    std::size_t next = 0;
    std::int64_t total = 0, completed = 0;
    bool abortOnError = false, cancelled = false;
};

// Runs that the test ends by hand; everything the runner reports.
class TaskGroupRunnerTest : public ::testing::Test {
  protected:
    // Keeps the group and the result alive while the run is open. The file is a bare pointer and
    // may outlive its object, as in the test that deletes a file in mid-run, so code that ends a
    // run passes it on without reading it.
    struct Run {
        std::shared_ptr<BuildTaskGroup> group;
        LPFile* file;
        std::shared_ptr<StandardResult> result;
    };

    // The hooks are made while the fixture is still being constructed. Their lambdas hold `this`
    // and touch the fields only when called, and `runner` is the last member, so everything they
    // use exists by then. A budget of 8 leaves room for two heavy runs of 4 units each.
    TaskGroupRunnerTest() : scheduler(8), runner(scheduler, hooks()) {}

    TaskGroupRunner::Hooks hooks() {
        TaskGroupRunner::Hooks h;
        h.startFileRun = [this](BuildTaskGroup& g, LPFile* f, const std::shared_ptr<StandardResult>& r) {
            // Refusing before a step begins leaves no reservation behind, so a file that cannot be
            // planned costs no capacity and appears in no run.
            if (unplannable.count(f)) return false;
            // The reservation has to be in the result before this hook returns, since the runner
            // ends it through the result. Without it the cost would never rise and every file of a
            // group would start at once.
            r->setReservationToken(scheduler.beginStep(BuildScheduler::WorkCost::heavy));
            runs.push_back({g.shared_from_this(), f, r});
            return true;
        };
        // Only notes the group. It stays unfinished until the test reports the script's end with
        // didFinishRunningUserScript().
        h.runBuildStep = [this](BuildTaskGroup& g) { scripts.push_back(g.shared_from_this()); };
        h.processedFile = [this](BuildTaskGroup&, const std::shared_ptr<StandardResult>& r) {
            processed.push_back(r);
        };
        h.finishedProcessingTaskGroup = [this](BuildTaskGroup& g) {
            // The message is stored as it reads during the call, so a test sees the final activity
            // text even if the entry changes or goes later.
            finished.push_back({g.shared_from_this(), g.spinnerItem()->message()});
        };
        h.buildAborted = [this](TaskGroupParentBuild&) { ++buildsAborted; };
        h.buildFinished = [this](TaskGroupParentBuild&) { ++buildsFinished; };
        h.buildEnded = [this](TaskGroupParentBuild&) { ++buildsEnded; };
        h.pushSpinnerItem = [this](const std::shared_ptr<SpinnerItem>& item) { pushed.push_back(item); };
        h.popSpinnerItem = [this](const std::shared_ptr<SpinnerItem>& item, bool) { popped.push_back(item); };
        h.logAppMessage = [this](std::shared_ptr<AppMessageEntry> e, bool, bool) { logged.push_back(std::move(e)); };
        return h;
    }

    // Ends the oldest run still going, with the severity.
    void endRun(LPCompilerResultType type = LPCompilerResultType::success) {
        // A failed ASSERT leaves this helper but not the test that called it, so the test's later
        // checks still run.
        ASSERT_FALSE(runs.empty());
        // The run is copied and taken off the list before the runner hears of its end.
        // finishedCompilingFile() can start the next file within the call, which pushes onto
        // `runs` and would invalidate a reference into it.
        Run run = runs.front();
        runs.erase(runs.begin());
        // The severity must be set first, because the runner decides from it whether a build goes
        // on.
        run.result->setResultType(type);
        runner.finishedCompilingFile(run.file, run.group, run.result);
    }
    // Makes files named by prefix and index: scripts_(2, "a") gives a0.js and a1.js with the
    // outputs a0.min.js and a1.min.js. Groups alive at the same time need different prefixes, or
    // their output marks would fall on the same paths.
    std::vector<LPFilesystemItem*> scripts_(int n, const std::string& prefix = "f") {
        std::vector<LPFilesystemItem*> items;
        items.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            items.push_back(m.file(prefix + std::to_string(i) + ".js", LPFileTypeJavaScript,
                                   prefix + std::to_string(i) + ".min.js"));
        return items;
    }

    TaskGroupTestModel m;
    BuildScheduler scheduler;
    std::vector<Run> runs;
    std::set<LPFile*> unplannable;
    std::vector<std::shared_ptr<BuildTaskGroup>> scripts;
    std::vector<std::shared_ptr<StandardResult>> processed;
    std::vector<std::pair<std::shared_ptr<BuildTaskGroup>, std::string>> finished;
    std::vector<std::shared_ptr<SpinnerItem>> pushed, popped;
    std::vector<std::shared_ptr<AppMessageEntry>> logged;
    int buildsAborted = 0, buildsFinished = 0, buildsEnded = 0;
    // Declared last so that it is destroyed first: it holds a reference to the scheduler, and its
    // hooks write to the lists above.
    TaskGroupRunner runner;
};

TEST_F(TaskGroupRunnerTest, AGroupOfThreeFilesRunsReportsAndLeaves) {
    EXPECT_FALSE(runner.makeAndExecuteTaskGroup(BuildTaskGroupType::processFiles, {}));
    EXPECT_TRUE(pushed.empty());

    auto group = runner.makeAndExecuteTaskGroup(BuildTaskGroupType::processFiles, scripts_(3));
    ASSERT_TRUE(group);
    // One entry for the whole group, not one for each file.
    EXPECT_EQ(pushed, (std::vector<std::shared_ptr<SpinnerItem>>{group->ownSpinnerItem()}));
    EXPECT_EQ(runs.size(), 2u);  // two heavy runs fill the budget of 8
    EXPECT_EQ(runner.activeTaskGroupsCount().get(), 1);
    EXPECT_TRUE(runner.hasRunningTaskGroups("/work/site"));
    EXPECT_FALSE(runner.hasRunningTaskGroups("/work/other"));
    EXPECT_TRUE(runner.isActiveOutputPath("/work/site/f1.min.js"));
    EXPECT_TRUE(runner.isOutputPathOfRunningGroup("/work/site/f1.min.js"));
    EXPECT_FALSE(runner.isOutputPathOfRunningGroup("/work/site/other.min.js"));
    // Three heavy files need 12 units against a budget of 8, so one is waiting. Ending a run gives
    // back 4 units, the third file starts within this call, and the number of open runs is 2
    // again.
    endRun();
    EXPECT_EQ(runs.size(), 2u);  // the third starts as the first ends
    endRun();
    // One run is still open, so the group must not be reported yet even though no file is left to
    // start.
    EXPECT_TRUE(finished.empty());
    endRun();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].second, "Finished Compiling");
    EXPECT_EQ(processed.size(), 3u);
    // The entry that was pushed is popped exactly once.
    EXPECT_EQ(popped, pushed);
    EXPECT_TRUE(group->ownSpinnerItem()->isFinished());
    // Each finished file must give back its reservation; a leftover cost would hold up later
    // groups for good.
    EXPECT_EQ(scheduler.activeCost(), 0);
    EXPECT_EQ(group->end(), TaskGroupEnd::completed);
    // Idle at once; the group and its output marks go 1.5 seconds later.
    EXPECT_EQ(runner.activeTaskGroupsCount().get(), 0);
    EXPECT_TRUE(runner.hasActiveTaskGroups());
    EXPECT_FALSE(runner.hasRunningTaskGroups());
    EXPECT_FALSE(runner.hasRunningTaskGroups("/work/site"));
    // A file saved now is built at once: the group writes nothing more.
    EXPECT_TRUE(runner.isActiveOutputPath("/work/site/f1.min.js"));
    EXPECT_FALSE(runner.isOutputPathOfRunningGroup("/work/site/f1.min.js"));
    // Removal waits for a timer on the main loop, so the loop has to run. Ten seconds is just a
    // generous limit for a delay of 1.5.
    EXPECT_TRUE(runLoopUntil([&] { return !runner.hasActiveTaskGroups(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(runner.isActiveOutputPath("/work/site/f1.min.js"));
}

// A file a running group's page had built for it: its output counts as the
// group's own for as long as the group stays, and no longer; another
// group's mark of the same path is left alone.
TEST_F(TaskGroupRunnerTest, AnOutputPathAddedToARunningGroupLeavesWithIt) {
    auto first = runner.makeAndExecuteTaskGroup(BuildTaskGroupType::processFiles, scripts_(1, "a"));
    auto second = runner.makeAndExecuteTaskGroup(BuildTaskGroupType::processFiles, scripts_(1, "b"));
    ASSERT_TRUE(first && second);
    // This path is already the second group's own output, so the path is now marked twice, once by
    // each group.
    runner.addOutputPath(*first, "/work/site/b0.min.js");
    runner.addOutputPath(*first, "/work/site/extra.html");
    // The repeated path must count once for the group. A second mark would stay behind when the
    // group leaves and fail the check for extra.html further down.
    runner.addOutputPath(*first, "/work/site/extra.html");
    EXPECT_TRUE(runner.isActiveOutputPath("/work/site/extra.html"));
    EXPECT_EQ(runner.activeOutputPaths().count("/work/site/b0.min.js"), 2u);
    // What the group's own steps add (a source map beside an output, the
    // place an output was moved to) counts the same.
    first->addAssociatedOutputPath("/work/site/a0.min.js.map");
    // The move is recorded on the group itself under the file's input path, without going through
    // the runner, and still has to show among the runner's active paths.
    first->setPlannedOutputPath("/work/site/a0.js", "/work/site/moved/a0.min.js");
    for (const char* path : {"/work/site/a0.min.js.map", "/work/site/moved/a0.min.js"})
        EXPECT_TRUE(runner.isActiveOutputPath(path)) << path;

    // Both groups got their one file started, 4 units each, in the order they were made, so the
    // oldest run belongs to the first group. The steps below rely on endRun() ending that one.
    ASSERT_EQ(runs.front().group, first);
    endRun();
    // The second group's run is still open, so a count of 1 means that the first group, and not
    // the other, has gone.
    EXPECT_TRUE(runLoopUntil([&] { return runner.activeTaskGroups().size() == 1; }, std::chrono::seconds(10)));
    EXPECT_FALSE(runner.isActiveOutputPath("/work/site/extra.html"));
    for (const char* path : {"/work/site/a0.min.js.map", "/work/site/moved/a0.min.js"})
        EXPECT_FALSE(runner.isActiveOutputPath(path)) << path;
    // The count went from 2 to 1: the leaving group takes away its own mark and leaves the second
    // group's in place.
    EXPECT_TRUE(runner.isActiveOutputPath("/work/site/b0.min.js"));
    endRun();
    EXPECT_TRUE(runLoopUntil([&] { return !runner.hasActiveTaskGroups(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(runner.isActiveOutputPath("/work/site/b0.min.js"));
}

// A file deleted from the model (and the deletion saved, so the object is
// gone) while its run goes on: the run's end finishes the group as usual and
// reads nothing of the file.
TEST_F(TaskGroupRunnerTest, AFileDeletedWhileItsRunGoesOnEndsItsGroupUnread) {
    std::vector<std::string> left;
    // The hook refers to a local variable, so both runs must end before the test body returns.
    runner.hooks().leftOutputs = [&](const std::vector<std::string>& paths) {
        left.insert(left.end(), paths.begin(), paths.end());
    };
    auto group = runner.makeAndExecuteTaskGroup(BuildTaskGroupType::processFiles, scripts_(2));
    ASSERT_TRUE(group);
    ASSERT_EQ(runs.size(), 2u);
    // After the save, the pointer in the oldest run no longer leads to an object. endRun() still
    // passes it to the runner, which may not follow it.
    m.context->deleteObject(runs.front().file);
    ASSERT_TRUE(m.context->save());
    endRun();
    endRun();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].second, "Finished Compiling");
    EXPECT_EQ(processed.size(), 2u);
    // Just the surviving file's output is listed. The place of f0's output would have to be asked
    // of the deleted file, so nothing is reported for it, although its result still reaches the
    // listener.
    EXPECT_EQ(left, (std::vector<std::string>{"/work/site/f1.min.js"}));
}

// Leading files run first, alone however much room the scheduler has: the
// rest start when the last of them ends, well or not.
TEST_F(TaskGroupRunnerTest, LeadingFilesRunBeforeTheRestStart) {
    struct Case {
        std::size_t leading;
        LPCompilerResultType leadingEnd;
        std::vector<std::size_t> runningAtEachEnd;  // runs going before each endRun()
    };
    // Four files, at most two at a time. With one leading file: 1 runs alone, its end lets two
    // start (2), the next end lets the fourth start (2), and 1 is left. With two leading files the
    // first end brings the count down to 1, because the other files wait for the second leading
    // file too, even though there is room for one of them.
    const std::vector<Case> cases = {
        {0, LPCompilerResultType::success, {2, 2, 2, 1}},
        {1, LPCompilerResultType::success, {1, 2, 2, 1}},
        {2, LPCompilerResultType::error, {2, 1, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leading);
        runs.clear();
        finished.clear();
        // The main loop does not run between the cases, so the groups of earlier cases are still
        // listed with their paths marked. The leading count in the prefix keeps the file names
        // apart.
        auto items = scripts_(4, "lead" + std::to_string(c.leading) + "-");
        auto group = runner.makeAndExecuteTaskGroup(BuildTaskGroupType::processFiles, items, c.leading);
        ASSERT_TRUE(group);
        std::vector<std::size_t> running;
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Counted before the run is ended, since endRun() may already start the next files.
            running.push_back(runs.size());
            ASSERT_FALSE(runs.empty());
            endRun(i < c.leading ? c.leadingEnd : LPCompilerResultType::success);
        }
        EXPECT_EQ(running, c.runningAtEachEnd);
        EXPECT_EQ(finished.size(), 1u);
    }
}

TEST_F(TaskGroupRunnerTest, ActivityTexts) {
    auto one = scripts_(1, "one");
    auto two = scripts_(2, "two");
    EXPECT_EQ(TaskGroupRunner::startMessage(BuildTaskGroupType::processFiles, one),
              "Processing \"one0.js\"...");
    EXPECT_EQ(TaskGroupRunner::startMessage(BuildTaskGroupType::processFiles, two), "Processing 2 Items...");
    EXPECT_EQ(TaskGroupRunner::startMessage(BuildTaskGroupType::optimizeImages, two),
              "Optimizing 2 Images...");
    EXPECT_EQ(TaskGroupRunner::startMessage(BuildTaskGroupType::checkSyntax, two),
              "Checking Syntax in 2 Files...");
    EXPECT_EQ(TaskGroupRunner::startMessage(BuildTaskGroupType::packageInstall, two), "");
    // A file without a name still needs a readable text, so the group type's general wording steps
    // in where the name would be.
    one[0]->setInputFilename(std::nullopt);
    EXPECT_EQ(TaskGroupRunner::startMessage(BuildTaskGroupType::optimizeImages, one),
              "Optimizing \"Unknown Image\"...");
}

TEST_F(TaskGroupRunnerTest, AGroupWaitsForCapacityAndGoesOnWhenAnotherFileEnds) {
    auto first = runner.makeAndExecuteTaskGroup(BuildTaskGroupType::processFiles, scripts_(2, "a"));
    EXPECT_EQ(runs.size(), 2u);  // 4 + 4 units: the budget of 8 is used up
    auto second = runner.makeAndExecuteTaskGroup(BuildTaskGroupType::processFiles, scripts_(2, "b"));
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_EQ(pushed.size(), 2u);  // shown, but waiting
    // The first group has both its files started and none waiting, so the freed units have to go
    // to the other group. One run of each group is then open, which keeps the count at 2.
    endRun();                      // frees 4 units: the waiting group starts one file
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs.back().group, second);
}

TEST_F(TaskGroupRunnerTest, AnAbortedGroupLetsRunsFinishAndStartsNothingMore) {
    auto group = runner.makeAndExecuteTaskGroup(BuildTaskGroupType::processFiles, scripts_(5));
    EXPECT_EQ(runs.size(), 2u);
    // The flag does not end the two open runs. It keeps new files from starting, and the group
    // finishes when the last open run has come back.
    group->setAbortProcessing(true);
    endRun();
    EXPECT_EQ(runs.size(), 1u);  // nothing new started
    EXPECT_TRUE(finished.empty());
    endRun();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_TRUE(group->skipBrowserRefresh());
    EXPECT_EQ(group->end(), TaskGroupEnd::aborted);
    EXPECT_EQ(processed.size(), 2u);
    // Two of the five files were taken out to run; the three that never started stay in the list
    // after the abort.
    EXPECT_EQ(group->filesToProcess().size(), 3u);
}

TEST_F(TaskGroupRunnerTest, FilesThatCannotBePlannedOrHaveNoResultFinishAtOnce) {
    auto items = scripts_(3);
    // The cast holds because scripts_() makes nothing but files.
    for (auto* item : items) unplannable.insert(static_cast<LPFile*>(item));
    // This file fails earlier than its neighbours: without an input path there is no result to
    // report, so it shows up in the log instead of going to the listener. That is why 3 files are
    // completed, 2 processed and 1 logged.
    items[1]->setInputFullPath(std::nullopt);  // no result can be made
    auto group = runner.makeAndExecuteTaskGroup(BuildTaskGroupType::processFiles, items);
    // No file leaves a run open, so the whole group finishes before makeAndExecuteTaskGroup()
    // returns. The runner has to cope with a group that ends while it is still being started.
    ASSERT_EQ(finished.size(), 1u);  // within its own begin
    EXPECT_EQ(group->numberOfItemsCompleted(), 3);
    EXPECT_EQ(processed.size(), 2u);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0]->message().find("critical information about it is missing"), std::string::npos);
}

TEST_F(TaskGroupRunnerTest, CopyOnlyGroupCopiesInOneBatchThenFinishes) {
    pelorin::testing::TempFolder tempFolder("pelorin-runner-copy");
    const fs::path& root = tempFolder.path();
    fs::create_directories(root);
    // The copies are real, so the model is rooted in the temporary folder and not in the fixture's
    // /work/site.
    TaskGroupTestModel model(root.string());
    std::vector<LPFilesystemItem*> items;
    for (int i = 0; i < 3; ++i) {
        std::ofstream(root / ("in" + std::to_string(i))) << i;
        items.push_back(
            model.file("in" + std::to_string(i), LPFileTypeOther, "out/o" + std::to_string(i), 2));
    }
    auto group = runner.makeAndExecuteTaskGroup(BuildTaskGroupType::processFiles, items);
    EXPECT_TRUE(runs.empty());
    // Three files cost 1 unit together. They go through the runner's default copier, as the
    // fixture sets no copyBatch hook, and they never reach startFileRun.
    EXPECT_EQ(scheduler.activeCost(), 1);  // one light reservation for the batch
    // The copying happens off the main thread and its end arrives through the main loop; nothing
    // is finished before the loop runs.
    EXPECT_TRUE(runLoopUntil([&] { return !finished.empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(processed.size(), 3u);
    for (const auto& r : processed) EXPECT_EQ(r->resultType(), LPCompilerResultType::success);
    // The test never makes the "out" folder, so the copy has to create missing parent folders.
    EXPECT_TRUE(fs::exists(root / "out/o2"));
    EXPECT_EQ(scheduler.activeCost(), 0);
}

TEST_F(TaskGroupRunnerTest, ABuildRunsItsGroupsInOrderAndStopsAtTheFirstErrorWhenAsked) {
    for (bool abortOnError : {false, true}) {
        auto build = std::make_shared<ListBuild>();
        build->abortOnError = abortOnError;
        auto g1 = BuildTaskGroup::make(BuildTaskGroupType::processFiles, scripts_(1, "x"), {});
        auto step = BuildTaskGroup::makeForProject(BuildTaskGroupType::runBuildStep, m.project, {});
        auto g2 = BuildTaskGroup::make(BuildTaskGroupType::processFiles, scripts_(1, "y"), {});
        build->add(g1);
        build->add(step);
        build->add(g2);
        // Both passes share the fixture, so the counters and the script list must start empty in
        // each.
        buildsAborted = buildsFinished = buildsEnded = 0;
        scripts.clear();
        // The test fetches the first group itself. From then on the runner asks the build for the
        // next one whenever a group ends.
        runner.beginExecutingTaskGroup(build->nextTaskGroupToProcess());
        // The same error has two outcomes: with abortOnError the build stops here; without it the
        // build goes on to the script step as if the file had succeeded.
        endRun(LPCompilerResultType::error);
        if (abortOnError) {
            EXPECT_EQ(buildsAborted, 1);
            EXPECT_EQ(build->item->message(), "Build Aborted");
            EXPECT_TRUE(scripts.empty());  // what follows never runs
            EXPECT_TRUE(runs.empty());
            EXPECT_EQ(g1->end(), TaskGroupEnd::aborted);
        } else {
            ASSERT_EQ(scripts.size(), 1u);
            auto entry = makeLogNode<AppMessageEntry>("Script", "ran", "");
            // The script's end finishes the step group and begins the next one within this call,
            // so the run of y0.js is open right afterwards.
            runner.didFinishRunningUserScript(step, entry);
            ASSERT_EQ(runs.size(), 1u);
            endRun();
            EXPECT_EQ(buildsFinished, 1);
            EXPECT_EQ(build->item->message(), "Build Complete");
            // The two files count one each. The step group between them adds nothing to the
            // completed items.
            EXPECT_EQ(build->completed, 2);
        }
        // The end is reported once on either path, after an abort as well as after a complete
        // build.
        EXPECT_EQ(buildsEnded, 1);
        EXPECT_FALSE(runner.hasActiveTaskGroups());  // groups of a build leave at once
    }
}

TEST_F(TaskGroupRunnerTest, ACancelledBuildRunsNoFurtherStepAndEndsAborted) {
    auto build = std::make_shared<ListBuild>();
    auto g1 = BuildTaskGroup::make(BuildTaskGroupType::processFiles, scripts_(3, "x"), {});
    auto step = BuildTaskGroup::makeForProject(BuildTaskGroupType::runBuildStep, m.project, {});
    build->add(g1);
    build->add(step);
    runner.beginExecutingTaskGroup(build->nextTaskGroupToProcess());
    ASSERT_EQ(runs.size(), 2u);
    // The cancel button: every group of the build stops.
    build->cancelled = true;
    // Setting the build's own flag is not enough to hold back files: each group goes by its own
    // abort flag, so all of them get it, including the step that has not begun.
    for (auto& g : build->groups) g->setAbortProcessing(true);
    endRun();
    endRun();
    // The third file of the group was still waiting and must not start in the room the ended runs
    // left.
    EXPECT_TRUE(runs.empty());
    EXPECT_TRUE(scripts.empty());
    // The abort is reported once, although two runs ended after the cancel, and the build does not
    // also count as finished.
    EXPECT_EQ(buildsAborted, 1);
    EXPECT_EQ(buildsFinished, 0);
    EXPECT_EQ(build->item->message(), "Build Aborted");
    EXPECT_EQ(g1->end(), TaskGroupEnd::aborted);
}

// Stands for a caller that waits for a partial build. The pointers lead to the test's locals,
// which must live until the coroutine has resumed.
Task<void> compileStatement(TaskGroupRunner& runner, LPFile* file, std::shared_ptr<BuildTaskGroup>* out,
                            int* resumed) {
    // The task is kept in a named variable so that it lives in the coroutine's frame for as long
    // as the caller is suspended.
    auto task = runner.makeAndExecutePartialBuildTaskGroup(file);
    *out = co_await task;
    ++*resumed;
}

TEST_F(TaskGroupRunnerTest, AKitCompileGroupIgnoresTheBudgetAndResumesItsCallerOnce) {
    runner.makeAndExecuteTaskGroup(BuildTaskGroupType::processFiles, scripts_(2, "busy"));
    ASSERT_FALSE(scheduler.hasCapacity());
    const auto pushedBefore = pushed.size();
    auto* file = static_cast<LPFile*>(scripts_(1, "kit")[0]);
    std::shared_ptr<BuildTaskGroup> group;
    int resumed = 0;
    auto task = compileStatement(runner, file, &group, &resumed);
    task.start();
    // Two busy runs already hold all 8 units, and the third starts regardless. If it waited for
    // room, a page whose compile depends on it could hold its own units and wait for ever.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(pushed.size(), pushedBefore);  // never shown
    // The abort flag must not matter either: the caller is suspended until the group ends and has
    // to get the group back.
    runs.back().group->setAbortProcessing(true);
    // endRun() takes the oldest run, which belongs to the busy group, so the newest one is ended
    // by hand here.
    Run run = runs.back();
    runs.pop_back();
    run.result->setResultType(LPCompilerResultType::success);
    runner.finishedCompilingFile(run.file, run.group, run.result);
    // The caller resumes through the main loop and not within finishedCompilingFile().
    EXPECT_TRUE(runLoopUntil([&] { return resumed == 1; }));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->groupType(), BuildTaskGroupType::kitCompileStatement);
    EXPECT_EQ(group->associatedResultNodes().size(), 1u);
    EXPECT_EQ(processed.size(), 0u);  // nothing to the listener
    // Lets the loop run on for a moment, so that a second resumption would be noticed.
    testing::runLoopFor(std::chrono::milliseconds(20));
    EXPECT_EQ(resumed, 1);
}

TEST_F(TaskGroupRunnerTest, CleaningTheBuildFolder) {
    pelorin::testing::TempFolder tempFolder("pelorin-runner-clean");
    const fs::path& root = tempFolder.path();
    fs::create_directories(root / "build/old");
    std::ofstream(root / "build/old/x.css") << "x";
    TaskGroupTestModel model(root.string());
    model.settings->setBuildFolderActive(true);
    model.settings->setBuildFolderName(std::string("build"));
    model.settings->setGitIgnoreBuildFolder(true);
    auto group = BuildTaskGroup::makeForProject(BuildTaskGroupType::cleanBuildFolder, model.project, {});
    // Cleaning is finished when this call returns, which is why the checks follow without running
    // the loop.
    runner.beginExecutingTaskGroup(group);
    EXPECT_FALSE(fs::exists(root / "build/old"));
    // What came out waits in the trash (the test program's own data folder).
    const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
    EXPECT_TRUE(fs::exists(trash / "files/build/old/x.css"));
    EXPECT_TRUE(fs::exists(trash / "info/build.trashinfo"));
    std::ifstream in(root / "build/.gitignore");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The first line ignores everything in the folder; the second makes an exception for the
    // .gitignore itself, so that it can be committed.
    EXPECT_EQ(text, "*\n!.gitignore");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]->title(), "Cleaned Build Folder");
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].second, "Finished Cleaning Build Folder");

    // A build folder not there yet is made.
    fs::remove_all(root / "build");
    auto again = BuildTaskGroup::makeForProject(BuildTaskGroupType::cleanBuildFolder, model.project, {});
    runner.beginExecutingTaskGroup(again);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[1]->title(), "Cleaned Build Folder") << logged[1]->message();
    EXPECT_TRUE(fs::exists(root / "build/.gitignore"));
}

// Without a trash on the build folder's file system nothing is removed; on
// another file system than the home trash, the trash at its top is used.
TEST_F(TaskGroupRunnerTest, CleaningRemovesNothingItCannotPutInATrash) {
    // Runs one cleaning for the folder and gives "title: message" of its first log entry, or an
    // empty text when nothing was logged. The log is emptied first so that an entry from an
    // earlier call is not taken for this one's.
    const auto clean = [&](const fs::path& root) {
        TaskGroupTestModel model(root.string());
        model.settings->setBuildFolderActive(true);
        model.settings->setBuildFolderName(std::string("build"));
        model.settings->setGitIgnoreBuildFolder(false);
        logged.clear();
        runner.beginExecutingTaskGroup(
            BuildTaskGroup::makeForProject(BuildTaskGroupType::cleanBuildFolder, model.project, {}));
        return logged.empty() ? std::string() : logged[0]->title() + ": " + logged[0]->message();
    };
    const fs::path homeTrash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
    {
        // The home trash is a file, and the file system's top folder is not
        // this user's to write in.
        pelorin::testing::TempFolder tempFolder("pelorin-runner-clean-no-trash");
        fs::create_directories(tempFolder.path() / "build");
        std::ofstream(tempFolder.path() / "build/hand.txt") << "mine";
        // Removes the trash below XDG_DATA_HOME with all it holds, so that variable must point to
        // a folder of the test program's own. The plain file put in its place keeps a trash folder
        // from being made there.
        fs::remove_all(homeTrash);
        std::ofstream(homeTrash) << "not a folder";
        // Root may write to the top folder of the file system, where a trash could then be made
        // and the cleaning would succeed, so the check makes sense for other users only.
        if (::geteuid() != 0) {
            EXPECT_THAT(clean(tempFolder.path()), ::testing::StartsWith("Cleaning Failed"));
            EXPECT_TRUE(fs::exists(tempFolder.path() / "build/hand.txt"));
        }
        // The blocking file has to go, or later tests that look into the home trash could not get
        // one.
        fs::remove(homeTrash);
    }
    struct stat shm {
    }, data{};
    const fs::path shared = "/dev/shm";
    // The second half needs a writable /dev/shm on a different device than the home trash. Where
    // st_dev is the same or the folder is missing, the test ends here without a failure.
    if (::stat(shared.c_str(), &shm) != 0 || ::stat(std::getenv("XDG_DATA_HOME"), &data) != 0 ||
        shm.st_dev == data.st_dev || ::access(shared.c_str(), W_OK) != 0)
        return;
    // mkdtemp() writes the folder's real name over the six X, so this must be a writable array and
    // not a pointer to a literal.
    char name[] = "/dev/shm/pelorin-runner-clean-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const fs::path elsewhere = name;
    fs::create_directories(elsewhere / "build");
    std::ofstream(elsewhere / "build/hand.txt") << "mine";
    EXPECT_THAT(clean(elsewhere), ::testing::StartsWith("Cleaned Build Folder"));
    const fs::path topTrash = shared / (".Trash-" + std::to_string(::getuid()));
    // The path expected in the info file leaves out the mount point: for
    // /dev/shm/pelorin-runner-clean-abc123/build it is pelorin-runner-clean-abc123/build.
    const std::string item = elsewhere.filename().string() + "/build";
    std::string info;
    // This trash is shared with whatever else the user removed on that file system, and the item's
    // name there may carry a number. The item is therefore found by the hand.txt in it, and only
    // matching entries are deleted.
    for (const auto& entry : fs::directory_iterator(topTrash / "files")) {
        if (!fs::exists(entry.path() / "hand.txt")) continue;
        std::ifstream in(topTrash / "info" / (entry.path().filename().string() + ".trashinfo"));
        info.assign(std::istreambuf_iterator<char>(in), {});
        EXPECT_NE(info.find("\nPath=" + item + "\n"), std::string::npos) << info;  // relative to the top
        fs::remove_all(entry.path());
        fs::remove(topTrash / "info" / (entry.path().filename().string() + ".trashinfo"));
    }
    // The path check sits inside the loop and would be passed over if no item matched; a text that
    // was read proves that one did.
    EXPECT_FALSE(info.empty());
    EXPECT_FALSE(fs::exists(elsewhere / "build/hand.txt"));
    fs::remove_all(elsewhere);
}

// Folders that are not the build folder in use keep what they hold: the
// group empties nothing, and says why when the settings name a folder it
// must not empty.
TEST_F(TaskGroupRunnerTest, CleaningLeavesEveryFolderButTheBuildFolderInUseAlone) {
    pelorin::testing::TempFolder tempFolder("pelorin-runner-clean-refused");
    // The project lies one level down, so that "elsewhere" can be its neighbour: a real folder
    // outside the project that a wrong cleaning would reach.
    const fs::path root = tempFolder.path() / "site";
    const fs::path outside = tempFolder.path() / "elsewhere";
    fs::create_directories(root / "src/sub");
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, root / "linked");
    fs::create_directory_symlink(root / "src/sub", root / "inner");
    struct Case {
        const char* what;
        bool active;
        std::string folderName;
        std::string sourceFolderName;
        const char* logged;  // nothing: the group logs nothing
        fs::path kept;
    };
    // The names are judged by where they lead, not by how they look. "../site/.." goes up, back
    // into the project and up again, so it means the temporary folder with "elsewhere" in it;
    // "src/.." means the project itself; "./.git/refs" is still inside .git.
    const Case cases[] = {
        {"the build folder is off", false, "src", "", nullptr, root / "src/sub/keep.html"},
        {"a name leading out of the project", true, "../site/..", "", "Cleaning Failed",
         outside / "keep.html"},
        {"a link leading out of the project", true, "linked", "", "Cleaning Failed", outside / "keep.html"},
        {"the source folder inside it", true, "src", "src/sub", "Cleaning Failed",
         root / "src/sub/keep.html"},
        {"the source folder itself", true, "src", "src", "Cleaning Failed", root / "src/sub/keep.html"},
        {"the version-control folder", true, ".git", "", "Cleaning Failed", root / ".git/HEAD"},
        {"a folder inside it", true, "./.git/refs", "", "Cleaning Failed", root / ".git/refs/stash"},
        {"the packages' folder", true, "node_modules", "", "Cleaning Failed",
         root / "node_modules/a/index.js"},
        {"the project's own folder", true, "src/..", "", "Cleaning Failed", root / "src/sub/keep.html"},
        {"an absolute name", true, (outside / "out").string(), "", "Cleaning Failed",
         outside / "out/keep.html"},
        {"a file at its name", true, "index.html", "", "Cleaning Failed", root / "index.html"},
        {"a file at its name further down", true, "pages/about.html", "", "Cleaning Failed",
         root / "pages/about.html"},
        {"a link at its name to a folder inside", true, "inner", "", "Cleaning Failed",
         root / "src/sub/keep.html"},
    };
    TaskGroupTestModel model(root.string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Writes the file that must survive. For the two "a file at its name" cases this is itself
        // what the build folder's name points to, so a file stands where a folder is expected.
        fs::create_directories(c.kept.parent_path());
        std::ofstream(c.kept) << "mine";
        // One model serves all cases, so each case sets all three settings and nothing carries
        // over from the one before.
        model.settings->setBuildFolderActive(c.active);
        model.settings->setBuildFolderName(c.folderName);
        model.settings->setSourceFolderName(c.sourceFolderName);
        const std::size_t loggedBefore = logged.size();
        auto group = BuildTaskGroup::makeForProject(BuildTaskGroupType::cleanBuildFolder, model.project, {});
        runner.beginExecutingTaskGroup(group);
        EXPECT_TRUE(fs::exists(c.kept));
        // The links must stay as well; removing one would leave its target unharmed but still take
        // something from the project.
        EXPECT_TRUE(fs::is_symlink(root / "linked"));
        EXPECT_TRUE(fs::is_symlink(root / "inner"));
        if (c.logged) {
            ASSERT_EQ(logged.size(), loggedBefore + 1);
            EXPECT_EQ(logged.back()->title(), c.logged);
            // A refusal counts as a failure and sets the abort flag, so that a build does not go
            // on with a folder that was not cleaned. A build folder that is switched off is no
            // failure: nothing is logged and the flag stays clear.
            EXPECT_TRUE(group->abortProcessing());
        } else {
            EXPECT_EQ(logged.size(), loggedBefore);
            EXPECT_FALSE(group->abortProcessing());
        }
    }
}

// Cleaning empties the build folder but never removes what version control
// keeps there (a deployment clone, a worktree's ".git" file) nor a
// configuration file; a folder inside that holds one (a nested clone) stays
// whole. A link inside goes as a link, and what it led to stays.
TEST_F(TaskGroupRunnerTest, CleaningKeepsVersionControlAndConfigurationFiles) {
    const auto readText = [](const fs::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    pelorin::testing::TempFolder tempFolder("pelorin-runner-clean-keeps");
    const fs::path root = tempFolder.path() / "site";
    const fs::path outside = tempFolder.path() / "elsewhere";
    fs::create_directories(outside / "kept");
    std::ofstream(outside / "kept/mine.txt") << "mine";
    const auto put = [&](const fs::path& relative) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << "x";
    };
    // Each entry is a case. "dist" itself holds .git, yet old.css beside it goes; "dist/sub" holds
    // .hg, so its stale.js stays too; "dist/wt/.git" is a file and not a folder; "dist/nested" is
    // kept for its configuration file; "pages" and "gone" hold nothing worth keeping and go whole.
    for (const char* file :
         {"dist/.git/HEAD", "dist/old.css", "dist/pages/old.html", "dist/sub/.hg/store", "dist/sub/stale.js",
          "dist/wt/.git", "dist/nested/config.pelorin3", "dist/gone/a.js"})
        put(file);
    fs::create_directory_symlink(outside / "kept", root / "dist/out-link");
    TaskGroupTestModel model(root.string());
    model.settings->setBuildFolderActive(true);
    model.settings->setBuildFolderName(std::string("dist"));
    // With the setting on, cleaning would write a .gitignore into "dist", which would then turn up
    // in the list of what is left.
    model.settings->setGitIgnoreBuildFolder(false);
    auto group = BuildTaskGroup::makeForProject(BuildTaskGroupType::cleanBuildFolder, model.project, {});
    runner.beginExecutingTaskGroup(group);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]->title(), "Cleaned Build Folder") << logged[0]->message();
    // Lists files and folders relative to "dist". The iterator gives no fixed order, so the list
    // is sorted before it is compared.
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(root / "dist"))
        left.push_back(entry.path().lexically_relative(root / "dist").string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".git", ".git/HEAD", "nested", "nested/config.pelorin3", "sub",
                                              "sub/.hg", "sub/.hg/store", "sub/stale.js", "wt", "wt/.git"}));
    EXPECT_EQ(readText(outside / "kept/mine.txt"), "mine");
    // What went is in the trash as it lay, the link as a link; nothing of
    // what stays is there.
    const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash/files";
    // If the trash already holds an item named "dist", the new one lies there as "dist.2"; that
    // one is taken when it exists.
    const std::string item = fs::exists(trash / "dist.2") ? "dist.2" : "dist";
    std::vector<std::string> trashed;
    // The iterator does not go into linked folders by default, so "out-link" appears as a single
    // entry without the mine.txt behind it.
    for (const auto& entry : fs::recursive_directory_iterator(trash / item))
        trashed.push_back(entry.path().lexically_relative(trash / item).string());
    std::sort(trashed.begin(), trashed.end());
    EXPECT_EQ(trashed, (std::vector<std::string>{"gone", "gone/a.js", "old.css", "out-link", "pages",
                                                 "pages/old.html"}));
    EXPECT_TRUE(fs::is_symlink(trash / item / "out-link"));
}

}  // namespace
}  // namespace pelorin
