#include "agent/answers/AgentActivityMonitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "agent/answers/AgentAppOperations.h"
#include "platform/MainLoop.h"
#include "platform/testing/LoopTesting.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using testing::runLoopUntil;

// Waiters for something the application is in the middle of: each goes
// on in a later turn of the main loop, at once when it is not under way,
// else once it opens.
struct Gate {
    std::vector<std::function<void()>> waiters;

    void whenOpen(bool isOpen, std::function<void()> then) {
        if (isOpen)
            MainLoop::post(std::move(then));
        else
            waiters.push_back(std::move(then));
    }
    void open() {
        for (auto& w : std::exchange(waiters, {})) MainLoop::post(w);
    }
};

// What the application reports, set by each test.
class ScriptedSource : public AgentActivitySource {
public:
    bool busy = false;
    bool queued = false;
    std::optional<AgentActiveBuild> build;
    std::set<std::string> compiling;
    Gate idle;
    mutable int compilingChecks = 0;
    // Files whose work is under way, and the marks the last question gave.
    std::set<std::string> workingOn;
    mutable std::pair<std::uint64_t, std::uint64_t> marksAsked{0, 0};

    bool isModelBusy() const override { return busy; }
    std::optional<AgentActiveBuild> activeBuild() const override { return build; }
    bool isCompiling(const std::string& path) const override { return compiling.count(path) > 0; }
    bool isCompilingAnything() const override {
        ++compilingChecks;
        return !compiling.empty();
    }
    bool hasQueuedWork() const override { return queued; }
    bool isWorkingOnFiles(const std::vector<std::string>& paths, std::uint64_t from,
                          std::uint64_t until) const override {
        marksAsked = {from, until};
        for (const std::string& path : paths)
            if (workingOn.count(path)) return true;
        return false;
    }
    void whenModelIdle(std::function<void()> then) override {
        idle.whenOpen(!busy && !queued, std::move(then));
    }
    void becomeIdle() {
        busy = queued = false;
        idle.open();
    }
    bool startRefreshPending = false;
    Gate startRefresh;
    bool isStartRefreshPending() const override { return startRefreshPending; }
    void whenStartRefreshBegun(std::function<void()> then) override {
        startRefresh.whenOpen(!startRefreshPending, std::move(then));
    }
    // The refresh after the start begins: the model is busy with it.
    void beginStartRefresh() {
        startRefreshPending = false;
        busy = true;
        startRefresh.open();
    }
    bool settingUpWatches = false;
    Gate watches;
    bool isSettingUpWatches() const override { return settingUpWatches; }
    void whenWatchesSetUp(std::function<void()> then) override {
        watches.whenOpen(!settingUpWatches, std::move(then));
    }
    void finishSettingUpWatches() {
        settingUpWatches = false;
        watches.open();
    }
};

AgentActiveBuild buildOf(const std::string& id, const std::string& path) {
    AgentActiveBuild b;
    b.identifier = id;
    b.projectPath = path;
    return b;
}

template <class T>
struct Outcome {
    std::optional<T> value;
};

template <class T>
std::shared_ptr<Outcome<T>> launch(Task<T> task) {
    auto outcome = std::make_shared<Outcome<T>>();
    task.start([outcome](T v) { outcome->value = v; });
    return outcome;
}

class AgentActivityMonitorTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedSource> source = std::make_shared<ScriptedSource>();
    AgentActivityMonitor monitor{source};
};

TEST_F(AgentActivityMonitorTest, EachBuildWaiterTimesOutOnItsOwnDeadline) {
    auto shortWait = launch(monitor.wait("B1", 0.05));
    auto longWait = launch(monitor.wait("B1", 30));
    ASSERT_TRUE(runLoopUntil([&] { return shortWait->value.has_value(); }));
    EXPECT_EQ(*shortWait->value, AgentBuildResolution::timedOut);
    EXPECT_FALSE(longWait->value.has_value());
    EXPECT_EQ(monitor.waiterCount("B1"), 1u);

    monitor.noteBuildFinished("B1");
    ASSERT_TRUE(runLoopUntil([&] { return longWait->value.has_value(); }));
    EXPECT_EQ(*longWait->value, AgentBuildResolution::finished);
    EXPECT_EQ(monitor.waiterCount("B1"), 0u);
}

TEST_F(AgentActivityMonitorTest, RemembersTheLatestSixtyFourOutcomes) {
    for (int i = 0; i < 65; ++i) monitor.noteBuildAborted("B" + std::to_string(i));
    monitor.noteBuildFinished("B64");  // a repeated note keeps its place

    auto recent = launch(monitor.wait("B1", 30));
    ASSERT_TRUE(runLoopUntil([&] { return recent->value.has_value(); }));
    EXPECT_EQ(*recent->value, AgentBuildResolution::aborted);
    auto latest = launch(monitor.wait("B64", 30));
    ASSERT_TRUE(runLoopUntil([&] { return latest->value.has_value(); }));
    EXPECT_EQ(*latest->value, AgentBuildResolution::finished);

    auto forgotten = launch(monitor.wait("B0", 0.05));
    ASSERT_TRUE(runLoopUntil([&] { return forgotten->value.has_value(); }));
    EXPECT_EQ(*forgotten->value, AgentBuildResolution::timedOut);
}

TEST_F(AgentActivityMonitorTest, ABuildThatEndsAfterItsWaitersTimedOutIsStillRemembered) {
    auto waiter = launch(monitor.wait("B", 0.01));
    ASSERT_TRUE(runLoopUntil([&] { return waiter->value.has_value(); }));
    monitor.noteBuildFinished("B");
    auto again = launch(monitor.wait("B", 30));
    ASSERT_TRUE(runLoopUntil([&] { return again->value.has_value(); }));
    EXPECT_EQ(*again->value, AgentBuildResolution::finished);
}

TEST_F(AgentActivityMonitorTest, QuietWaits) {
    // A time-out of 0 is never quiet, however idle the application is.
    auto zero = launch(monitor.waitUntilQuiet(std::nullopt, 1, 0));
    ASSERT_TRUE(runLoopUntil([&] { return zero->value.has_value(); }));
    EXPECT_FALSE(*zero->value);

    auto idle = launch(monitor.waitUntilQuiet(std::nullopt, 0, 30));
    ASSERT_TRUE(runLoopUntil([&] { return idle->value.has_value(); }));
    EXPECT_TRUE(*idle->value);

    // Another project's build does not hold up a wait for this one.
    source->build = buildOf("B", "/work/other");
    auto thisProject = launch(monitor.waitUntilQuiet(std::string("/work/site"), 1, 30));
    ASSERT_TRUE(runLoopUntil([&] { return thisProject->value.has_value(); }));
    EXPECT_TRUE(*thisProject->value);

    // Without a project, a running build is waited through.
    auto everything = launch(monitor.waitUntilQuiet(std::nullopt, 1, 30));
    EXPECT_FALSE(runLoopUntil([&] { return everything->value.has_value(); }, 50ms));
    source->build.reset();
    monitor.noteBuildFinished("B");
    ASSERT_TRUE(runLoopUntil([&] { return everything->value.has_value(); }));
    EXPECT_TRUE(*everything->value);
}

// A wait for files ends when their work is done, whatever else compiles;
// a busy model holds it up, and the deadline ends it.
TEST_F(AgentActivityMonitorTest, FilesWaitsForTheirOwnWorkOnly) {
    source->compiling = {"/work/site"};
    source->build = buildOf("B", "/work/site");
    source->workingOn = {"/work/site/a.scss"};
    auto wait = launch(monitor.waitUntilFilesDone({"/work/site/a.scss"}, 4, 7, 1, 30));
    EXPECT_FALSE(runLoopUntil([&] { return wait->value.has_value(); }, 50ms));
    EXPECT_EQ(source->marksAsked, (std::pair<std::uint64_t, std::uint64_t>{4, 7}));
    source->busy = true;
    source->workingOn.clear();
    EXPECT_FALSE(runLoopUntil([&] { return wait->value.has_value(); }, 50ms));
    source->becomeIdle();
    ASSERT_TRUE(runLoopUntil([&] { return wait->value.has_value(); }));
    EXPECT_TRUE(*wait->value);

    source->workingOn = {"/work/site/a.scss"};
    auto expiring = launch(monitor.waitUntilFilesDone({"/work/site/a.scss"}, 0, 0, 1, 0.1));
    ASSERT_TRUE(runLoopUntil([&] { return expiring->value.has_value(); }));
    EXPECT_FALSE(*expiring->value);
}

TEST_F(AgentActivityMonitorTest, AModelThatStaysBusyEndsTheWaitAtItsDeadline) {
    source->busy = true;
    auto wait = launch(monitor.waitUntilQuiet(std::nullopt, 1, 0.1));
    ASSERT_TRUE(runLoopUntil([&] { return wait->value.has_value(); }, 5s));
    EXPECT_FALSE(*wait->value);
}

TEST_F(AgentActivityMonitorTest, ABusyModelIsWaitedForUntilItFallsIdle) {
    struct Case {
        const char* name;
        bool busy;
        bool queued;
    };
    for (const Case& c : {Case{"indexing", true, false}, Case{"work held back", false, true}}) {
        SCOPED_TRACE(c.name);
        source->busy = c.busy;
        source->queued = c.queued;
        auto wait = launch(monitor.waitUntilQuiet(std::nullopt, 1, 30));
        EXPECT_FALSE(runLoopUntil([&] { return wait->value.has_value(); }, 50ms));
        source->becomeIdle();
        ASSERT_TRUE(runLoopUntil([&] { return wait->value.has_value(); }));
        EXPECT_TRUE(*wait->value);
    }
}

// A refresh scheduled after the start and not yet begun holds up only the
// waits that cover it: through its own model work, and at most until their
// deadline. Other waits (the model's own users) go on at once.
TEST_F(AgentActivityMonitorTest, APendingStartRefreshHoldsUpOnlyTheWaitsThatCoverIt) {
    source->startRefreshPending = true;
    auto plain = launch(monitor.waitUntilQuiet(std::nullopt, 1, 30));
    auto covering = launch(monitor.waitUntilQuiet(std::nullopt, 1, 30, true));
    auto expiring = launch(monitor.waitUntilQuiet(std::nullopt, 1, 0.1, true));
    ASSERT_TRUE(runLoopUntil([&] { return plain->value.has_value() && expiring->value.has_value(); }));
    EXPECT_TRUE(*plain->value);
    EXPECT_FALSE(*expiring->value);
    EXPECT_FALSE(covering->value.has_value());

    source->beginStartRefresh();
    EXPECT_FALSE(runLoopUntil([&] { return covering->value.has_value(); }, 50ms));
    source->becomeIdle();
    ASSERT_TRUE(runLoopUntil([&] { return covering->value.has_value(); }));
    EXPECT_TRUE(*covering->value);
}

// Watches still being set up for the folders the model read hold up the
// waits that cover the start (a change made right after they answer must be
// seen), without polling, and at most until their deadline.
TEST_F(AgentActivityMonitorTest, WatchesBeingSetUpHoldUpOnlyTheWaitsThatCoverTheStart) {
    source->settingUpWatches = true;
    auto plain = launch(monitor.waitUntilQuiet(std::nullopt, 1, 30));
    auto covering = launch(monitor.waitUntilQuiet(std::nullopt, 1, 30, true));
    auto expiring = launch(monitor.waitUntilQuiet(std::nullopt, 1, 0.1, true));
    ASSERT_TRUE(runLoopUntil([&] { return plain->value.has_value() && expiring->value.has_value(); }));
    EXPECT_TRUE(*plain->value);
    EXPECT_FALSE(*expiring->value);
    // Each wait asked once (the one that expired too): nothing polls.
    EXPECT_EQ(source->watches.waiters.size(), 2u);
    EXPECT_FALSE(runLoopUntil([&] { return covering->value.has_value(); }, 50ms));
    EXPECT_EQ(source->watches.waiters.size(), 2u);

    source->finishSettingUpWatches();
    ASSERT_TRUE(runLoopUntil([&] { return covering->value.has_value(); }));
    EXPECT_TRUE(*covering->value);
}

// The model falling idle is not enough while the watches it asked for at
// its end are still being set up.
TEST_F(AgentActivityMonitorTest, AWaitOnTheModelGoesOnToTheWatchesItsWorkAskedFor) {
    source->busy = true;
    auto covering = launch(monitor.waitUntilQuiet(std::nullopt, 1, 30, true));
    EXPECT_FALSE(runLoopUntil([&] { return covering->value.has_value(); }, 50ms));
    source->settingUpWatches = true;
    source->becomeIdle();
    EXPECT_FALSE(runLoopUntil([&] { return covering->value.has_value(); }, 50ms));
    source->finishSettingUpWatches();
    ASSERT_TRUE(runLoopUntil([&] { return covering->value.has_value(); }));
    EXPECT_TRUE(*covering->value);
}

// The shortest settle pause on a quiet application still lets what the loop
// has pending (a watcher's batch) run before the command goes on.
TEST_F(AgentActivityMonitorTest, AShortSettleLetsPendingWorkRunFirst) {
    for (std::int64_t settle : {0, 1}) {
        SCOPED_TRACE(settle);
        bool batchHandled = false;
        MainLoop::post([&] { batchHandled = true; });
        std::optional<bool> sawBatch;
        Task<bool> wait = monitor.waitUntilQuiet(std::nullopt, settle, 30);
        wait.start([&](bool quiet) {
            EXPECT_TRUE(quiet);
            sawBatch = batchHandled;
        });
        ASSERT_TRUE(runLoopUntil([&] { return sawBatch.has_value(); }));
        EXPECT_TRUE(*sawBatch);
    }
}

// While something compiles, the wait looks again after each settle pause,
// not on every turn of the loop.
TEST_F(AgentActivityMonitorTest, ACompilingApplicationIsPolledAtTheSettlePace) {
    source->compiling = {"/work/site"};
    auto wait = launch(monitor.waitUntilQuiet(std::nullopt, 1, 30));
    EXPECT_FALSE(runLoopUntil([&] { return wait->value.has_value(); }, 100ms));
    EXPECT_LE(source->compilingChecks, 100);
    source->compiling.clear();
    ASSERT_TRUE(runLoopUntil([&] { return wait->value.has_value(); }));
    EXPECT_TRUE(*wait->value);
}

void spin(std::chrono::microseconds d) {
    const auto until = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < until) {
    }
}

// Many commands waiting for the model go on a few at a time once it falls
// idle, not all in the turn of the loop that resumed them: a block posted
// right after the release runs before most of them.
TEST_F(AgentActivityMonitorTest, WaitersResumedTogetherGoOnInTurns) {
    source->busy = true;
    constexpr int waiters = 50;
    int done = 0;
    std::vector<Task<bool>> waits;
    for (int i = 0; i < waiters; ++i) {
        waits.push_back(monitor.waitUntilQuiet(std::nullopt, 1, 30));
        waits.back().start([&](bool) {
            spin(1ms);
            ++done;
        });
    }
    ASSERT_TRUE(runLoopUntil([&] { return source->idle.waiters.size() == waiters; }));
    int doneBeforeOther = -1;
    source->becomeIdle();
    MainLoop::post([&] { doneBeforeOther = done; });
    ASSERT_TRUE(runLoopUntil([&] { return done == waiters && doneBeforeOther >= 0; }, 30s));
    EXPECT_LT(doneBeforeOther, waiters / 2);
}

TEST_F(AgentActivityMonitorTest, AdmissionStates) {
    struct Case {
        bool busy;
        std::optional<std::string> buildingPath;
        const char* asked;
        AgentAdmissionState expected;
    } cases[] = {
        {false, std::nullopt, "/w/site", AgentAdmissionState::ready},
        {false, std::string("/w/other"), "/w/site", AgentAdmissionState::ready},
        {false, std::string("/W/Site"), "/w/site", AgentAdmissionState::projectIsBuilding},
        {true, std::string("/w/site"), "/w/site", AgentAdmissionState::modelIsIndexing},
    };
    for (const Case& c : cases) {
        source->busy = c.busy;
        source->build = c.buildingPath ? std::optional(buildOf("B", *c.buildingPath)) : std::nullopt;
        EXPECT_EQ(monitor.admissionState(c.asked), c.expected) << c.asked;
    }
    std::weak_ptr<AgentActivitySource> gone;
    AgentActivityMonitor orphan(gone);
    EXPECT_EQ(orphan.admissionState("/w/site"), AgentAdmissionState::ready);
}

TEST(AgentActivityMonitorTimeout, ClampsBeforeConverting) {
    struct Case {
        double seconds;
        std::chrono::milliseconds expected;
    } cases[] = {
        {1.5, 1500ms}, {-3, 0ms}, {std::nan(""), 0ms}, {1e300, 86400000ms}, {std::numeric_limits<double>::infinity(), 86400000ms}, {-std::numeric_limits<double>::infinity(), 0ms},
    };
    for (const Case& c : cases) EXPECT_EQ(AgentActivityMonitor::clampedTimeout(c.seconds), c.expected) << c.seconds;
}

}  // namespace
}  // namespace pelorin
