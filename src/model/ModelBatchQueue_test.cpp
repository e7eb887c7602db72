// The busy rule, the work queue and idle waiting, with a batch runner whose
// batches end a little later on the main loop, as real ones do.
#include "model/ModelBatchQueue.h"
#include "model/ConfigFileSync.h"

#include <gtest/gtest.h>

#include "model/ControllerTestFixture.h"
#include "model/ModelBatchRunner.h"
#include "platform/Task.h"
#include "platform/testing/LoopTesting.h"

namespace pelorin::testing {
namespace {

using namespace std::chrono_literals;

// Writes each request down as a line of text and opens a batch for it that does no work, so a test
// can compare the order in which the queue handed requests out.
class RecordingRunner : public ModelBatchRunner {
public:
    explicit RecordingRunner(ModelController& c) : c_(c) {}
    // A test may end before its last batch does. The pending callback uses this runner and the
    // controller, so it must not fire once the runner is gone.
    ~RecordingRunner() override {
        for (MainLoop::TimerId id : timers_) MainLoop::cancel(id);
    }
    std::vector<std::string> calls;

    void addNewProjects(const std::vector<std::string>& paths, const std::optional<std::string>& note) override {
        // Folders are joined by commas and the notification name follows a space: /p and /q with
        // the name done give "add /p,/q done".
        run("add " + join(paths) + (note ? " " + *note : ""));
    }
    void addNewFrameworks(const std::vector<std::string>& paths) override { run("frameworks " + join(paths)); }
    void refreshProjectsOrFrameworks(const std::vector<LPProject*>& projects) override {
        std::vector<std::string> names;
        names.reserve(projects.size());
        // Projects are kept as names, not pointers, so the record stays readable after a project
        // is deleted.
        for (LPProject* p : projects) names.push_back(p->displayValue().value_or("?"));
        run("refresh " + join(names));
    }
    void refreshAllProjectsAndFrameworks(const void*) override { run("everything"); }

private:
    static std::string join(const std::vector<std::string>& v) {
        std::string s;
        for (auto& x : v) s += (s.empty() ? "" : ",") + x;
        return s;
    }
    // The batch begins before this returns, so the caller sees the controller busy at once. It
    // ends 30 ms later on the main loop, where finishBatch() serves the queue and may come
    // straight back here with the next request.
    void run(std::string call) {
        calls.push_back(std::move(call));
        c_.queue().beginBatch();
        timers_.push_back(MainLoop::after(30ms, [this] { c_.queue().finishBatch(); }));
    }
    ModelController& c_;
    std::vector<MainLoop::TimerId> timers_;
};

class ModelQueue : public ControllerTest {
protected:
    ModelController& startWithRunner() {
        ModelController& c = start();
        // The fixture shares ownership with the controller so that tests can read the recorded
        // calls.
        runner_ = std::make_shared<RecordingRunner>(c);
        c.setBatchRunner(runner_);
        return c;
    }
    std::shared_ptr<RecordingRunner> runner_;
};

// Copies the calls at the moment the waiter runs, which shows what had been handed out by then.
// The arguments are captured by reference and must outlive the wait.
void awaitIdle(ModelController& c, std::vector<std::string>& calls, std::vector<std::string>& seenAtResume,
               bool& done) {
    c.queue().whenIdle([&c, &calls, &seenAtResume, &done] {
        EXPECT_TRUE(c.queue().isIdle());
        seenAtResume = calls;
        done = true;
    });
}

TEST_F(ModelQueue, WaitUntilIdleResumesAfterTheBatchAndTheQueuedWork) {
    ModelController& c = startWithRunner();
    c.queue().addNewProjects({"/p"});
    EXPECT_TRUE(c.queue().isBusy());
    c.queue().addNewProjects({"/q"});
    c.queue().addNewFrameworks({"/f"});
    // The first addition went straight to the runner, so only /q and /f are waiting.
    EXPECT_EQ(c.queue().queue().size(), 2u);

    bool done = false;
    std::vector<std::string> seen;
    awaitIdle(c, runner_->calls, seen, done);
    EXPECT_FALSE(done);
    ASSERT_TRUE(runLoopUntil([&] { return done; }));
    // Each finishBatch() starts one queued request, and the third finds the queue empty and runs
    // the waiter. Three entries here mean the waiter did not slip in between batches.
    EXPECT_EQ(seen, (std::vector<std::string>{"add /p", "add /q", "frameworks /f"}));
    EXPECT_TRUE(c.queue().isIdle());
}

TEST_F(ModelQueue, WhenIdleRunsAtOnceWhenIdle) {
    ModelController& c = startWithRunner();
    bool ran = false;
    c.queue().whenIdle([&] { ran = true; });
    EXPECT_TRUE(ran);

    bool awaited = false;
    std::vector<std::string> seen;
    awaitIdle(c, runner_->calls, seen, awaited);
    // No loop turn has run: on an idle controller the waiter is called inside whenIdle() itself.
    EXPECT_TRUE(awaited);
}

TEST_F(ModelQueue, RequestsWithNothingToDoNeverHoldBackWaiters) {
    ModelController& c = startWithRunner();
    c.queue().beginBatch();
    // Empty lists return before the busy check, so neither call leaves an item in the queue.
    c.queue().addNewProjects({});               // an addition without folders
    c.queue().refreshProjectsOrFrameworks({});  // a refresh without projects
    int ran = 0;
    c.queue().whenIdle([&] { ++ran; });
    c.queue().finishBatch();
    // The waiter runs within finishBatch(), so the count is right without turning the loop.
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(c.queue().isIdle());
    EXPECT_TRUE(runner_->calls.empty());
}

TEST_F(ModelQueue, QueuedRefreshOfRemovedProjectsMovesOn) {
    ModelController& c = startWithRunner();
    LPProject* gone = addProject("gone");
    c.queue().beginBatch();
    // While busy, the request is stored as the project's root path, so deleting the project leaves
    // no stale pointer in the queue.
    c.queue().refreshProjectsOrFrameworks({gone});
    main().deleteObject(gone);
    main().processPendingChanges();
    int ran = 0;
    c.queue().whenIdle([&] { ++ran; });
    c.queue().finishBatch();
    // The queued path no longer leads to a project, so processBusyQueue() calls itself again,
    // finds nothing left and runs the waiter.
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(runner_->calls.empty());
}

TEST_F(ModelQueue, QueuedRefreshMatchesOnlyTheLiteralPath) {
    ModelController& c = startWithRunner();
    addProject("a*");
    addProject("ab");
    addProject("a?");
    c.queue().beginBatch();
    // Read as a pattern, this path would match all three projects; a literal comparison finds just
    // the first.
    c.queue().enqueue(ModelQueueItem(ModelQueueAction::refreshProjects, {(root_ / "a*").string()}));
    c.queue().finishBatch();
    EXPECT_EQ(runner_->calls, std::vector<std::string>{"refresh a*"});
}

TEST_F(ModelQueue, RefreshOfEverythingWhileBusyIsKeptOnlyFromTheController) {
    ModelController& c = startWithRunner();
    c.queue().beginBatch();
    int menu = 0;
    // The sender is compared by address with the controller, so the address of a local variable
    // counts as someone else and the request is dropped.
    c.queue().refreshAllProjectsAndFrameworks(&menu);
    EXPECT_TRUE(c.queue().queue().empty());
    c.queue().refreshAllProjectsAndFrameworks(&c);
    ASSERT_EQ(c.queue().queue().size(), 1u);
    EXPECT_EQ(c.queue().queue().front().action(), ModelQueueAction::refreshEverything);
}

TEST_F(ModelQueue, GuardedExportIsRefusedWhileBusyAndWorksOnceIdle) {
    ModelController& c = startWithRunner();
    LPProject* p = addProject("site");
    c.queue().addNewProjects({"/p"});
    // Adding /p has made the controller busy, so the export is refused; the waiter below repeats
    // it once that batch is over.
    EXPECT_FALSE(c.configFiles().exportNewConfigFile(p));
    bool exported = false;
    c.queue().whenIdle([&] { exported = c.configFiles().exportNewConfigFile(p); });
    ASSERT_TRUE(runLoopUntil([&] { return exported; }));
    EXPECT_TRUE(std::filesystem::exists(root_ / "site" / "config.pelorin3"));
    EXPECT_FALSE(c.queue().isBusy());
}

// Busy ends without a batch (a guarded edit, the window's own busy span):
// a request queued and a waiter registered meanwhile are served all the same.
TEST_F(ModelQueue, WhatCameInWhileBusyWithoutABatchIsServedWhenBusyEnds) {
    ModelController& c = startWithRunner();
    c.queue().setBusy(true);
    c.queue().addNewProjects({"/p"});
    ASSERT_EQ(c.queue().queue().size(), 1u);
    bool idle = false;
    c.queue().whenIdle([&] { idle = true; });
    c.queue().setBusy(false);
    // setBusy(false) only posts the serving of the queue, so the loop has to turn: the addition
    // runs first as a batch, and the end of that batch releases the waiter.
    ASSERT_TRUE(runLoopUntil([&] { return idle; })) << "the queued addition and the waiter were stranded";
    EXPECT_EQ(runner_->calls, std::vector<std::string>{"add /p"});
    EXPECT_TRUE(c.queue().isIdle());

    // A waiter alone.
    c.queue().setBusy(true);
    // With an empty queue, the posted turn runs the waiter directly, with no batch in between.
    idle = false;
    c.queue().whenIdle([&] { idle = true; });
    c.queue().setBusy(false);
    EXPECT_TRUE(runLoopUntil([&] { return idle; }));
}

TEST_F(ModelQueue, CancellationTestOutlivesTheController) {
    ModelController& c = start();
    std::function<bool()> cancelled = c.queue().cancellationTest();
    EXPECT_FALSE(cancelled());
    c.queue().setShouldAbortQueue(true);
    EXPECT_TRUE(cancelled());
    // The flag is lowered first, so the last true can only come from the abort state having gone
    // with the controller: the test holds it weakly and answers true once it is gone.
    c.queue().setShouldAbortQueue(false);
    controller_.reset();
    EXPECT_TRUE(cancelled());
}

}  // namespace
}  // namespace pelorin::testing
