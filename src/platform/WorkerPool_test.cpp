#include "platform/WorkerPool.h"

#include "platform/testing/PinnedProcessors.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace pelorin {
namespace {

using namespace std::chrono_literals;

TEST(WorkerPool, RunsBlocksConcurrently) {
    WorkerPool pool(3, "test.concurrent");
    EXPECT_EQ(pool.threadCount(), 3u);
    // Three blocks that each wait for the others: only finishes when all
    // three run at the same time.
    std::mutex m;
    std::condition_variable cv;
    int arrived = 0;
    std::atomic<int> met{0};
    for (int i = 0; i < 3; ++i) {
        pool.async([&] {
            std::unique_lock lock(m);
            ++arrived;
            cv.notify_all();
            if (cv.wait_for(lock, 5s, [&] { return arrived == 3; })) ++met;
        });
    }
    pool.waitIdle();
    EXPECT_EQ(met.load(), 3);
}

TEST(WorkerPool, SubmitGivesValueOrException) {
    WorkerPool pool(2, "test.submit");
    auto value = pool.submit([] { return std::string("done"); });
    auto failure = pool.submit([]() -> int { throw std::out_of_range("nope"); });
    auto nothing = pool.submit([] {});
    EXPECT_EQ(value.get(), "done");
    EXPECT_THROW(failure.get(), std::out_of_range);
    nothing.get();
}

TEST(WorkerPool, WaitIdleAndDestructionFinishQueuedWork) {
    std::atomic<int> ran{0};
    {
        WorkerPool pool(2, "test.drain");
        for (int i = 0; i < 40; ++i)
            pool.async([&] {
                std::this_thread::sleep_for(1ms);
                ++ran;
            });
        pool.waitIdle();
        EXPECT_EQ(ran.load(), 40);
        for (int i = 0; i < 40; ++i) pool.async([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 80);
}

TEST(WorkerPool, ABlockThatThrowsDoesNotKillItsWorker) {
    WorkerPool pool(1, "test.throw");
    pool.async([] { throw std::runtime_error("boom"); });
    auto after = pool.submit([] { return 1; });
    EXPECT_EQ(after.get(), 1);
}

TEST(WorkerPool, DefaultSizeIsTheProcessorsItMayUse) {
    // Pinned as `taskset -c 0-2` pins it, a pool of the default size has
    // three threads, not one per processor of the machine.
    testing::PinnedProcessors pinned(3);
    WorkerPool pool(0, "test.pinned");
    EXPECT_EQ(pool.threadCount(), static_cast<unsigned>(std::max(2, pinned.count())));
}

TEST(WorkerPool, SharedPoolIsUsable) {
    EXPECT_GE(WorkerPool::shared().threadCount(), 2u);
    EXPECT_EQ(WorkerPool::shared().submit([] { return 5; }).get(), 5);
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

// A pool asked for a lower priority runs its blocks at it; the shared pool
// keeps the process's.
TEST(WorkerPoolPriority, ABackgroundPoolRunsItsBlocksAtALowerPriority) {
    auto niceOfAWorker = [](WorkerPool& pool) {
        return pool.submit([] {
            errno = 0;
            return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
        }).get();
    };
    errno = 0;
    const int own = ::getpriority(PRIO_PROCESS, 0);
    if (own > 14) GTEST_SKIP() << "the process already runs at nice " << own;
    WorkerPool lowered(1, "lowered", 5);
    EXPECT_EQ(niceOfAWorker(lowered), own + 5);
    EXPECT_EQ(niceOfAWorker(WorkerPool::background()), own + 5);
    EXPECT_EQ(niceOfAWorker(WorkerPool::shared()), own);
}

}  // namespace
}  // namespace pelorin
