/*
 * Exercises SerialQueue from outside: blocks go in through async() or sync() on the test's thread,
 * and the results are read back through plain locals captured by reference. drain(), sync() or the
 * queue's destructor serves as the point after which those locals may be read. Ordinary use comes
 * first, then the edges: nested sync(), throwing blocks, destruction with work pending, and a
 * drain with nothing submitted.
 */
#include "platform/SerialQueue.h"

#include <gtest/gtest.h>

#include "platform/testing/Eventually.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace pelorin {
namespace {

using namespace std::chrono_literals;

TEST(SerialQueue, RunsBlocksOneAtATimeInOrderOffTheCallingThread) {
    SerialQueue queue("test.order");
    // Deliberately a plain vector without a lock: only the queue's one-at-a-time promise and the
    // drain() below make it correct to fill and read.
    std::vector<int> order;
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
    std::atomic<bool> onCaller{false};
    const auto caller = std::this_thread::get_id();
    for (int i = 0; i < 500; ++i) {
        queue.async([&, i] {
            const int now = ++inside;
            // Two overlapping blocks would make the second see 2 here, which would show up as a
            // maxInside above 1.
            if (now > maxInside) maxInside = now;
            if (std::this_thread::get_id() == caller) onCaller = true;
            if (i % 100 == 0) std::this_thread::sleep_for(1ms);
            order.push_back(i);
            --inside;
        });
    }
    // The captured locals are declared after the queue and so die before it; every block must have
    // run before the test leaves its scope.
    queue.drain();
    ASSERT_EQ(order.size(), 500u);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(order[i], i);
    EXPECT_EQ(maxInside.load(), 1);
    EXPECT_FALSE(onCaller);
}

TEST(SerialQueue, SyncReturnsAfterEarlierBlocksWithValueOrException) {
    SerialQueue queue("test.sync");
    std::vector<int> seen;
    queue.async([&] {
        // The pause keeps this block unfinished when sync() is called, so a sync() that overtook
        // it would see a size of 0.
        std::this_thread::sleep_for(10ms);
        seen.push_back(1);
    });
    const auto size = queue.sync([&] { return seen.size(); });
    EXPECT_EQ(size, 1u);
    EXPECT_THROW(queue.sync([]() -> int { throw std::invalid_argument("bad"); }), std::invalid_argument);
    // The queue keeps working after a failing block.
    EXPECT_EQ(queue.sync([] { return 7; }), 7);
}

TEST(SerialQueue, SyncFromItsOwnBlockRunsInline) {
    SerialQueue queue("test.reentrant");
    const int v = queue.sync([&] {
        EXPECT_TRUE(queue.isCurrent());
        // Inner 3 plus 1 gives 4. If the inner call were queued, it would wait for the block it is
        // in and never return.
        return queue.sync([] { return 3; }) + 1;
    });
    EXPECT_EQ(v, 4);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, ABlockThatThrowsDoesNotStopTheQueue) {
    SerialQueue queue("test.throw");
    std::atomic<bool> later{false};
    queue.async([] { throw std::runtime_error("boom"); });
    queue.async([&] { later = true; });
    queue.drain();
    EXPECT_TRUE(later);
}

TEST(SerialQueue, DestructionRunsEverythingSubmitted) {
    // Declared outside the inner scope because blocks still write to it while the queue is being
    // destroyed.
    std::atomic<int> ran{0};
    {
        SerialQueue queue("test.destroy");
        for (int i = 0; i < 20; ++i)
            queue.async([&] {
                std::this_thread::sleep_for(1ms);
                ++ran;
            });
        // A block that submits more while the queue is being destroyed.
        queue.async([&] { queue.async([&] { ++ran; }); });
    }
    // 20 sleeping blocks plus the nested one make 21; the block that submits the nested one
    // doesn't count itself.
    EXPECT_EQ(ran.load(), 21);
}

TEST(SerialQueue, CanBeDestroyedByItsOwnBlock) {
    auto queue = std::make_shared<SerialQueue>("test.self");
    std::atomic<bool> done{false};
    auto* raw = queue.get();
    // Keeps the queue busy so that the next async() call can return before the block that destroys
    // the queue gets its turn.
    raw->async([&] { std::this_thread::sleep_for(5ms); });
    raw->async([q = std::move(queue), &done]() mutable {
        q.reset();  // last owner: destroys the queue from its own thread
        done = true;
    });
    EXPECT_TRUE(testing::eventually([&] { return done.load(); }));
}

TEST(SerialQueue, DrainOnAnUnusedQueueReturns) {
    SerialQueue queue("test.unused");
    std::atomic<bool> drained{false};
    std::thread waiter([&] {
        queue.drain();
        drained = true;
    });
    const bool returned = testing::eventually([&] { return drained.load(); });
    // A drain that waits for a block nobody submitted ends with the next one
    // that runs, so that the test fails instead of hanging.
    if (!returned) queue.async([] {});
    // Must come before the assertion, which leaves the test on failure: destroying a thread that
    // is still joinable ends the process.
    waiter.join();
    ASSERT_TRUE(returned) << "drain() waited with nothing submitted";

    // The queue has not been spoilt by it.
    std::atomic<int> ran{0};
    queue.async([&] { ++ran; });
    queue.drain();
    EXPECT_EQ(ran.load(), 1);
}

}  // namespace
}  // namespace pelorin
