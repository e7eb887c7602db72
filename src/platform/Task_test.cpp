/*
 * Runs small coroutines through start() and detach() on the test's own thread, which acts as the
 * main thread, and checks where they resume, what their callbacks receive and what remains alive
 * afterwards. Tests that cross a queue, a pool or a timer pump the main loop until a condition
 * holds, because the resumption is posted there. Coroutines that never leave the thread have
 * finished by the time start() returns, so their results are checked at once.
 */
#include "platform/Task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/SerialQueue.h"
#include "platform/WorkerPool.h"
#include "platform/testing/LoopTesting.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using testing::runLoopFor;
using testing::runLoopUntil;

// Counts live instances, to see that coroutine frames are freed.
struct Tracked {
    static inline int alive = 0;
    Tracked() { ++alive; }
    // Copies are counted too, since a copy's destructor also decrements.
    Tracked(const Tracked&) { ++alive; }
    ~Tracked() { --alive; }
};

Task<std::string> hopToQueueAndBack(SerialQueue& queue, std::thread::id* workThread,
                                    std::thread::id* resumedThread) {
    // A local of the body is destroyed when the body ends, before final suspension hands the value
    // to the callback.
    Tracked inFrame;
    std::string s = co_await runOn(queue, [workThread] {
        *workThread = std::this_thread::get_id();
        return std::string("from queue");
    });
    *resumedThread = std::this_thread::get_id();
    co_return s;
}

TEST(Task, RunOnHopsToTheQueueAndResumesOnMain) {
    SerialQueue queue("test.task");
    std::thread::id work, resumed;
    std::string result;
    bool finished = false;
    // start() takes the handle out of the temporary Task, so the coroutine outlives this statement
    // while it waits on the queue.
    hopToQueueAndBack(queue, &work, &resumed).start([&](std::string s) {
        result = std::move(s);
        finished = true;
    });
    ASSERT_TRUE(runLoopUntil([&] { return finished; }));
    EXPECT_EQ(result, "from queue");
    EXPECT_NE(work, std::this_thread::get_id());
    EXPECT_EQ(resumed, std::this_thread::get_id());
    EXPECT_EQ(Tracked::alive, 0);
}

Task<int> failsOnPool(WorkerPool& pool) {
    // The throw is caught on the worker, kept in the awaiter and rethrown here on the main thread;
    // it then leaves through this task's promise to whoever awaits it.
    co_await runOn(pool, [] { throw std::runtime_error("worker failed"); });
    co_return 1;
}

Task<int> throwsDirectly() {
    throw std::logic_error("direct");
    // Never reached, but it makes the function a coroutine: without it the throw would escape from
    // the call itself instead of being stored in the promise.
    co_return 0;
}

Task<std::string> awaitsFailures(WorkerPool& pool) {
    std::string seen;
    try {
        co_await failsOnPool(pool);
    } catch (const std::runtime_error& e) {
        seen += e.what();
    }
    try {
        co_await throwsDirectly();
    } catch (const std::logic_error& e) {
        seen += std::string("+") + e.what();
    }
    co_return seen;
}

TEST(Task, ExceptionsPropagateToTheAwaiter) {
    WorkerPool pool(2, "test.task");
    std::string seen;
    bool finished = false;
    awaitsFailures(pool).start([&](std::string s) {
        seen = std::move(s);
        finished = true;
    });
    ASSERT_TRUE(runLoopUntil([&] { return finished; }));
    EXPECT_EQ(seen, "worker failed+direct");
}

TEST(Task, StartReportsAnExceptionToItsErrorCallback) {
    std::string error;
    bool valueCalled = false;
    throwsDirectly().start([&](int) { valueCalled = true; },
                           [&](std::exception_ptr e) {
                               try {
                                   std::rethrow_exception(std::move(e));
                               } catch (const std::exception& ex) {
                                   error = ex.what();
                               }
                           });
    // No loop is pumped: the body throws without suspending, so onError has already run inside
    // start().
    EXPECT_FALSE(valueCalled);
    EXPECT_EQ(error, "direct");
}

Task<> waitAndCount(int* count) {
    Tracked inFrame;
    co_await MainLoop::delay(20ms);
    ++*count;
}

TEST(Task, DelayResumesLaterOnMainAndDetachedFramesAreFreed) {
    int count = 0;
    const auto start = std::chrono::steady_clock::now();
    waitAndCount(&count).detach();
    waitAndCount(&count).detach();
    // Each detach() ran its body up to the delay, so two inFrame objects exist while neither
    // increment has happened.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Tracked::alive, 2);
    ASSERT_TRUE(runLoopUntil([&] { return count == 2; }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 19ms);
    EXPECT_EQ(Tracked::alive, 0);
}

TEST(Task, ATaskNeverStartedDoesNotRunAndIsFreed) {
    int count = 0;
    {
        auto task = waitAndCount(&count);
        EXPECT_TRUE(task.valid());
    }
    // Twice the 20 ms delay, long enough for a body that had started to show up in count.
    runLoopFor(40ms);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Tracked::alive, 0);
}

Task<int> leaf(int v) { co_return v; }

Task<int> sumOfManyAwaits() {
    // Many synchronous completions in a row must not grow the stack.
    int sum = 0;
    // Awaiting jumps to the leaf by handle and its final suspension jumps back the same way, with
    // no nested resume() calls; 10000 leaves of 1 add up to 10000.
    for (int i = 0; i < 10000; ++i) sum += co_await leaf(1);
    co_return sum;
}

TEST(Task, ChainsOfImmediateResultsComplete) {
    int result = 0;
    sumOfManyAwaits().start([&](int v) { result = v; });
    EXPECT_EQ(result, 10000);
}

Task<bool> hopsBackFromAnotherThread() {
    co_await runOn(WorkerPool::shared(), [] {});
    // Asked inside the coroutine after the await, so the answer is about the thread that resumed
    // it.
    co_return MainLoop::isMain();
}

TEST(Task, ResumesOnMainAfterWorkOnAWorkerThread) {
    std::atomic<bool> onMain{false};
    std::atomic<bool> finished{false};
    // A task whose awaiting coroutine is woken from a worker thread.
    hopsBackFromAnotherThread().start([&](bool b) {
        onMain = b;
        finished = true;
    });
    ASSERT_TRUE(runLoopUntil([&] { return finished.load(); }));
    EXPECT_TRUE(onMain);
}

}  // namespace
}  // namespace pelorin
