/*
 * Exercises the main loop's posted blocks, blocking calls from workers and timers, then the
 * debounce timer built for rescheduling. The test body runs on the main thread, so nothing posted
 * or timed runs until the body turns the loop through runLoopFor or runLoopUntil. That is why
 * results are checked after such a call, and why a missing event is shown by turning the loop past
 * the time it was due. Captured locals must outlive the callbacks, so workers are joined before
 * their results are read.
 */
#include "platform/MainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/testing/LoopTesting.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::runLoopFor;
using testing::runLoopUntil;

TEST(MainLoop, IsMainOnlyOnTheLoopThread) {
    EXPECT_TRUE(MainLoop::isMain());
    bool onWorker = true;
    // The join makes the plain bool safe to read here. It starts as the opposite of the expected
    // value, so a call that never ran would fail the test.
    std::thread([&] { onWorker = MainLoop::isMain(); }).join();
    EXPECT_FALSE(onWorker);
}

// The log deletes its nodes in place when there is no loop to hand them to.
TEST(MainLoop, ExistsOnEveryThreadWhileTheApplicationObjectDoes) {
    EXPECT_TRUE(MainLoop::exists());
    bool onWorker = false;
    std::thread([&] { onWorker = MainLoop::exists(); }).join();
    EXPECT_TRUE(onWorker);
}

TEST(MainLoop, PostedBlocksRunOnMainInOrder) {
    std::vector<int> order;
    std::atomic<bool> allOnMain{true};
    // The worker is joined before the loop turns, so all 50 blocks are queued by then and must
    // come out in the order posted. The vector needs no lock because the blocks that fill it are
    // expected on the main thread, where it is also read.
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            MainLoop::post([&, i] {
                if (!MainLoop::isMain()) allOnMain = false;
                order.push_back(i);
            });
    });
    worker.join();
    ASSERT_TRUE(runLoopUntil([&] { return order.size() == 50; }));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
    EXPECT_TRUE(allOnMain);
}

TEST(MainLoop, ABlockThatThrowsDoesNotStopTheLoop) {
    bool later = false;
    MainLoop::post([] { throw std::runtime_error("boom"); });
    MainLoop::post([&] { later = true; });
    EXPECT_TRUE(runLoopUntil([&] { return later; }));
}

TEST(MainLoop, PostAndWaitFromAWorkerReturnsTheMainThreadsValue) {
    const auto mainId = std::this_thread::get_id();
    std::atomic<bool> done{false};
    std::thread::id ranOn;
    int result = 0;
    std::thread worker([&] {
        result = MainLoop::postAndWait([&] {
            ranOn = std::this_thread::get_id();
            return 42;
        });
        done = true;
    });
    // The loop has to turn while the worker waits for its answer. Joining first would hang, with
    // the main thread waiting for the worker and the worker for the main thread.
    EXPECT_TRUE(runLoopUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(result, 42);
    EXPECT_EQ(ranOn, mainId);
}

// An exception thrown by the block on the main thread must surface in the waiting worker, with its
// message intact, and not in the loop.
TEST(MainLoop, PostAndWaitRethrowsInTheCaller) {
    std::atomic<bool> done{false};
    std::string caught;
    std::thread worker([&] {
        try {
            MainLoop::postAndWait([]() -> int { throw std::runtime_error("from main"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        done = true;
    });
    EXPECT_TRUE(runLoopUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(caught, "from main");
}

TEST(MainLoop, PostAndWaitOnMainRunsInline) {
    int calls = 0;
    MainLoop::postAndWait([&] { ++calls; });
    // The count is already 1 though the loop has not turned since the call: queueing the block and
    // waiting would block the very thread that has to run it.
    EXPECT_EQ(calls, 1);
}

TEST(MainLoop, AfterFiresOnceAfterItsDelay) {
    int fired = 0;
    const auto start = Clock::now();
    Clock::time_point firedAt;
    const auto id = MainLoop::after(30ms, [&] {
        ++fired;
        firedAt = Clock::now();
    });
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(MainLoop::isScheduled(id));
    ASSERT_TRUE(runLoopUntil([&] { return fired > 0; }));
    // Twice the delay again, so that a timer that wrongly repeated would be seen.
    runLoopFor(60ms);
    EXPECT_EQ(fired, 1);
    EXPECT_GE(firedAt - start, 29ms);
    EXPECT_FALSE(MainLoop::isScheduled(id));
    // Once fired, the id is spent: it is no longer scheduled and cancelling it reports false.
    EXPECT_FALSE(MainLoop::cancel(id));
}

TEST(MainLoop, CancelledTimersNeverFire) {
    int fired = 0;
    const auto onMain = MainLoop::after(20ms, [&] { ++fired; });
    EXPECT_TRUE(MainLoop::cancel(onMain));
    EXPECT_FALSE(MainLoop::cancel(onMain));
    // Created and cancelled from another thread before the loop turns.
    std::thread([&] {
        const auto id = MainLoop::after(0ms, [&] { ++fired; });
        MainLoop::cancel(id);
    }).join();
    runLoopFor(60ms);
    EXPECT_EQ(fired, 0);
}

TEST(MainLoop, TimerCreatedOnAWorkerFiresOnMain) {
    std::atomic<bool> onMain{false};
    std::atomic<bool> fired{false};
    std::thread([&] {
        MainLoop::after(5ms, [&] {
            onMain = MainLoop::isMain();
            fired = true;
        });
    }).join();
    ASSERT_TRUE(runLoopUntil([&] { return fired.load(); }));
    EXPECT_TRUE(onMain);
}

TEST(MainLoop, EveryRepeatsUntilCancelledFromItsOwnCallback) {
    int ticks = 0;
    MainLoop::TimerId id = 0;
    // The callback reads `id` by reference, which is assigned before the loop can run the first
    // tick.
    id = MainLoop::every(5ms, [&] {
        if (++ticks == 3) MainLoop::cancel(id);
    });
    ASSERT_TRUE(runLoopUntil([&] { return ticks >= 3; }));
    runLoopFor(40ms);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(MainLoop::isScheduled(id));
}

TEST(MainLoop, RescheduleMovesThePendingFire) {
    int fired = 0;
    Clock::time_point firedAt;
    const auto id = MainLoop::after(80ms, [&] {
        ++fired;
        firedAt = Clock::now();
    });
    runLoopFor(10ms);
    const auto rescheduledAt = Clock::now();
    // Ten milliseconds in, the fire moves from 80 ms to about 110 ms after the start. Had the old
    // time been kept, it would come only about 70 ms after the reschedule and fail the 99 ms
    // check.
    ASSERT_TRUE(MainLoop::reschedule(id, 100ms));
    ASSERT_TRUE(runLoopUntil([&] { return fired > 0; }));
    EXPECT_GE(firedAt - rescheduledAt, 99ms);
    EXPECT_FALSE(MainLoop::reschedule(id, 10ms));  // gone once fired
    runLoopFor(30ms);
    EXPECT_EQ(fired, 1);
}

TEST(DebounceTimer, TenReschedulesFireOnceAfterTheLastDelay) {
    int fired = 0;
    Clock::time_point firedAt;
    DebounceTimer timer([&] {
        ++fired;
        firedAt = Clock::now();
    });
    Clock::time_point lastSchedule;
    for (int i = 0; i < 10; ++i) {
        lastSchedule = Clock::now();
        timer.schedule(150ms);
        EXPECT_TRUE(timer.isScheduled());
        runLoopFor(10ms);
    }
    // The ten rounds take about 100 ms, less than one 150 ms delay, so even the first schedule is
    // not yet due. The wait after the fire would reveal leftovers of earlier schedules.
    EXPECT_EQ(fired, 0);
    ASSERT_TRUE(runLoopUntil([&] { return fired > 0; }));
    runLoopFor(100ms);
    EXPECT_EQ(fired, 1);
    EXPECT_GE(firedAt - lastSchedule, 149ms);
    EXPECT_FALSE(timer.isScheduled());
}

TEST(DebounceTimer, CancelAndDestructionStopIt) {
    int fired = 0;
    DebounceTimer cancelled([&] { ++fired; });
    cancelled.schedule(10ms);
    cancelled.cancel();
    {
        DebounceTimer destroyed([&] { ++fired; });
        destroyed.schedule(10ms);
    }
    runLoopFor(50ms);
    EXPECT_EQ(fired, 0);
    // It can be scheduled again after firing, from its own callback too.
    int rounds = 0;
    DebounceTimer again;
    again.setCallback([&] {
        // Rounds 1 and 2 schedule the next one and round 3 does not, so the count stops at 3.
        if (++rounds < 3) again.schedule(1ms);
    });
    again.schedule(1ms);
    EXPECT_TRUE(runLoopUntil([&] { return rounds == 3; }));
    // Or destroyed by its own callback.
    auto owned = std::make_unique<DebounceTimer>();
    bool ran = false;
    owned->setCallback([&] {
        // The lambda still writes `ran` through its captures after the timer is gone, so the
        // callback has to stay alive until it returns, whatever happens to its timer.
        owned.reset();
        ran = true;
    });
    owned->schedule(1ms);
    EXPECT_TRUE(runLoopUntil([&] { return ran; }));
}

}  // namespace
}  // namespace pelorin
