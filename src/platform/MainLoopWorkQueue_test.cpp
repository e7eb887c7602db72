#include "platform/MainLoopWorkQueue.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <coroutine>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/Task.h"
#include "platform/testing/LoopTesting.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using testing::runLoopUntil;

void spin(std::chrono::microseconds d) {
    const auto until = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < until) {
    }
}

// A burst of costly blocks queued at once is taken a few at a time: work
// posted after the burst runs long before the burst is over, and every
// block still runs, in order, on the main thread.
TEST(MainLoopWorkQueue, ABurstLeavesRoomForOtherWork) {
    MainLoopWorkQueue queue(3ms);
    constexpr int burst = 100;
    std::vector<int> order;
    std::atomic<bool> allOnMain{true};
    int ranBeforeOther = -1;
    std::thread producer([&] {
        for (int i = 0; i < burst; ++i)
            queue.add([&, i] {
                if (!MainLoop::isMain()) allOnMain = false;
                spin(1ms);
                order.push_back(i);
            });
        MainLoop::post([&] { ranBeforeOther = static_cast<int>(order.size()); });
    });
    producer.join();
    ASSERT_TRUE(runLoopUntil([&] { return order.size() == burst && ranBeforeOther >= 0; }, 30s));
    EXPECT_LT(ranBeforeOther, burst / 2) << "the posted block waited for the whole burst";
    for (int i = 0; i < burst; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_TRUE(allOnMain);
    EXPECT_EQ(queue.pending(), 0u);
}

TEST(MainLoopWorkQueue, BlocksLeftAtDestructionNeverRun) {
    auto ran = std::make_shared<std::atomic<int>>(0);
    {
        MainLoopWorkQueue queue;
        for (int i = 0; i < 5; ++i) queue.add([ran] { ++*ran; });
    }
    testing::runLoopFor(50ms);
    EXPECT_EQ(*ran, 0);
}

TEST(MainLoopWorkQueue, ABlockThatThrowsDoesNotStopTheQueue) {
    MainLoopWorkQueue queue;
    bool later = false;
    queue.add([] { throw std::runtime_error("boom"); });
    queue.add([&] { later = true; });
    EXPECT_TRUE(runLoopUntil([&] { return later; }));
}

// Releases every coroutine waiting on it in one call, as one event resumes
// all its waiters.
struct Gate {
    std::vector<std::coroutine_handle<>> waiting;
    struct Awaiter {
        Gate& gate;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { gate.waiting.push_back(h); }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{*this}; }
    void open() {
        for (auto h : std::exchange(waiting, {})) h.resume();
    }
};

struct TurnLog {
    int done = 0;
    int inThisTurn = 0;
    int mostInOneTurn = 0;
    int turns = 0;
};

Task<void> waitThenWork(Gate& gate, MainLoopWorkQueue& queue, TurnLog& log, bool& onMain) {
    Gate::Awaiter opened = gate.wait();
    co_await opened;
    MainLoopWorkQueue::TurnAwaiter turn = queue.nextTurn();
    co_await turn;
    if (!MainLoop::isMain()) onMain = false;
    spin(1ms);
    ++log.done;
    ++log.inThisTurn;
}

// Coroutines resumed all at once go on a few per turn of the queue, each
// turn no longer than the turn's length allows, and work posted meanwhile
// runs between turns.
TEST(MainLoopWorkQueue, CoroutinesResumedTogetherGoOnInTurns) {
    MainLoopWorkQueue queue(3ms);
    TurnLog log;
    queue.setAfterTurnForTesting([&] {
        ++log.turns;
        log.mostInOneTurn = std::max(log.mostInOneTurn, log.inThisTurn);
        log.inThisTurn = 0;
    });
    Gate gate;
    bool onMain = true;
    constexpr int burst = 60;
    std::vector<Task<void>> tasks;
    for (int i = 0; i < burst; ++i) {
        tasks.push_back(waitThenWork(gate, queue, log, onMain));
        tasks.back().start([] {}, [](const std::exception_ptr&) {});
    }
    ASSERT_EQ(gate.waiting.size(), static_cast<std::size_t>(burst));
    int doneBeforeOther = -1;
    MainLoop::post([&] {
        gate.open();
        MainLoop::post([&] { doneBeforeOther = log.done; });
    });
    ASSERT_TRUE(runLoopUntil([&] { return log.done == burst && doneBeforeOther >= 0; }, 30s));
    // 1 ms each in turns of 3 ms: at most three per turn, and the block
    // posted after the release waits for one turn at most.
    EXPECT_LE(doneBeforeOther, 3) << "the continuations ran together";
    EXPECT_LE(log.mostInOneTurn, 3);
    EXPECT_GE(log.turns, burst / 3);
    EXPECT_TRUE(onMain);
}

// A block queued during a turn waits for the next one, even with time left
// in this one: what was posted to the loop before it runs first.
TEST(MainLoopWorkQueue, WorkQueuedDuringATurnWaitsForTheNextTurn) {
    MainLoopWorkQueue queue(1s);
    std::vector<std::string> order;
    queue.add([&] {
        MainLoop::post([&] { order.push_back("posted"); });
        queue.add([&] { order.push_back("queued during the turn"); });
        order.push_back("first");
    });
    ASSERT_TRUE(runLoopUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "posted", "queued during the turn"}));
}

// Work done a slice per turn that queued blocks wait for goes on ahead of
// them: with a backlog of 1 ms blocks queued behind it, each of its slices
// still comes in the next turn, not once the backlog is through.
Task<void> slicedWork(MainLoopWorkQueue& queue, int slices, bool ahead, int& backlogDoneWhenFinished,
                      const int& backlogDone, bool& finished) {
    for (int i = 0; i < slices; ++i) {
        spin(500us);
        MainLoopWorkQueue::TurnAwaiter turn = ahead ? queue.nextTurnAhead() : queue.nextTurn();
        co_await turn;
    }
    backlogDoneWhenFinished = backlogDone;
    finished = true;
}

TEST(MainLoopWorkQueue, SlicedWorkResumedAheadPassesTheBacklog) {
    for (const bool ahead : {true, false}) {
        SCOPED_TRACE(ahead ? "ahead" : "in order");
        MainLoopWorkQueue queue(3ms);
        constexpr int backlog = 200;
        int backlogDone = 0;
        int backlogDoneWhenFinished = -1;
        bool finished = false;
        Task<void> work = slicedWork(queue, 10, ahead, backlogDoneWhenFinished, backlogDone, finished);
        queue.add([&] { work.start([] {}, [](const std::exception_ptr&) {}); });
        for (int i = 0; i < backlog; ++i)
            queue.add([&] {
                spin(1ms);
                // Blocks the backlog queues meanwhile wait as usual.
                if (++backlogDone % 10 == 0) queue.add([] {});
            });
        // The backlog's own follow-up blocks may still be queued when its last
        // block has run: the queue has drained only once they have run too.
        ASSERT_TRUE(runLoopUntil([&] { return finished && backlogDone == backlog && queue.pending() == 0; }, 60s));
        if (ahead) {
            // Ten turns of at most three backlog blocks each.
            EXPECT_LE(backlogDoneWhenFinished, 40);
        } else {
            EXPECT_EQ(backlogDoneWhenFinished, backlog) << "each slice waits for the whole backlog";
        }
    }
}

TEST(MainLoop, TurnObserversRunAsTheLoopTurnsUntilRemoved) {
    int turns = 0;
    const MainLoop::ObserverId id = MainLoop::addTurnObserver([&] { ++turns; });
    ASSERT_NE(id, 0u);
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_GT(turns, 0);
    MainLoop::removeTurnObserver(id);
    const int before = turns;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(turns, before);
}

}  // namespace
}  // namespace pelorin
