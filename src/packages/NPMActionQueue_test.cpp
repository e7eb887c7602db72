/*
 * Checks the order in which NPMActionQueue runs its work, using operations that log their start
 * and end around a wait on the main loop. The log shows whether two operations overlapped: "a+",
 * "a-", "b+" means one after the other, "a+", "b+" means side by side. Each test uses a queue of
 * its own instead of the shared one and runs the loop until its results are in.
 */
#include "packages/NPMActionQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/testing/LoopTesting.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

// An operation that records its start, waits `ms` on the loop, records its
// end and gives `value`.
std::function<Task<int>()> step(std::vector<std::string>& log, const std::string& name, int ms, int value) {
    // The coroutine reads name, ms and value from the lambda object, which must therefore outlive
    // it; enqueue() holds it as its parameter until the work is done. The log is held by reference
    // and must outlive the run too.
    return [&log, name, ms, value]() -> Task<int> {
        log.push_back(name + "+");
        co_await MainLoop::delay(std::chrono::milliseconds(ms));
        log.push_back(name + "-");
        co_return value;
    };
}

TEST(NPMActionQueueTest, WorkOfOneKeyRunsInOrderOneAfterTheOther) {
    NPMActionQueue queue;
    std::vector<std::string> log;
    std::vector<int> values;
    auto take = [&values](int v) { values.push_back(v); };
    // The first operation waits 40 ms and the others 5, so if they overlapped, b and c would end
    // before a and the log would show it.
    queue.enqueue<int>("p", step(log, "a", 40, 1)).start(take);
    queue.enqueue<int>("p", step(log, "b", 5, 2)).start(take);
    queue.enqueue<int>("p", step(log, "c", 5, 3)).start(take);
    EXPECT_TRUE(queue.hasEntry("p"));
    ASSERT_TRUE(testing::runLoopUntil([&] { return values.size() == 3; }));
    EXPECT_EQ(log, (std::vector<std::string>{"a+", "a-", "b+", "b-", "c+", "c-"}));
    EXPECT_EQ(values, (std::vector<int>{1, 2, 3}));
    // The last operation found no waiters when it left, so the key itself was erased and not just
    // its list emptied.
    EXPECT_FALSE(queue.hasEntry("p"));
    EXPECT_EQ(queue.entryCount(), 0u);

    // Later work of the key starts at once.
    queue.enqueue<int>("p", step(log, "d", 1, 4)).start(take);
    // Checked before the loop runs again: with the key free, the operation starts inside start()
    // itself.
    EXPECT_EQ(log.back(), "d+");
    // Lets the operation finish while the log and values it writes to still exist.
    ASSERT_TRUE(testing::runLoopUntil([&] { return values.size() == 4; }));
}

TEST(NPMActionQueueTest, WorkOfDifferentKeysOverlaps) {
    NPMActionQueue queue;
    std::vector<std::string> log;
    int done = 0;
    queue.enqueue<int>("one", step(log, "a", 40, 1)).start([&](int) { ++done; });
    queue.enqueue<int>("two", step(log, "b", 40, 2)).start([&](int) { ++done; });
    ASSERT_TRUE(testing::runLoopUntil([&] { return done == 2; }));
    EXPECT_EQ(log[0], "a+");
    // Were the keys to share one line, "a-" would stand here, as b would wait out a's 40 ms.
    EXPECT_EQ(log[1], "b+");
}

TEST(NPMActionQueueTest, AFailingOperationLetsTheNextOneRun) {
    NPMActionQueue queue;
    bool failed = false;
    int value = 0;
    // The co_return makes this lambda a coroutine, so the exception is thrown inside its task and
    // not by the plain call of the function.
    std::function<Task<int>()> throwing = []() -> Task<int> {
        throw std::runtime_error("boom");
        co_return 0;
    };
    queue.enqueue<int>("p", throwing).start([](int) {}, [&](const std::exception_ptr&) { failed = true; });
    std::vector<std::string> log;
    // Release frees the key during unwinding as well. If "p" stayed taken after the throw, this
    // operation would wait for a turn that never comes.
    queue.enqueue<int>("p", step(log, "b", 1, 7)).start([&](int v) { value = v; });
    ASSERT_TRUE(testing::runLoopUntil([&] { return value == 7; }));
    EXPECT_TRUE(failed);
    EXPECT_FALSE(queue.hasEntry("p"));
}

}  // namespace
}  // namespace pelorin
