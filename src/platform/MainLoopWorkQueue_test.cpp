#include "platform/MainLoopWorkQueue.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/MainLoop.h"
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
