/*
 * Runs shell commands through AsyncProcess and checks what awaiting coroutines receive. The tests
 * start their awaiters, then turn the main loop until a local variable shows the outcome, since a
 * waiting coroutine is resumed by a call posted to that loop. The last test also covers a child
 * that is stopped and one that cannot start.
 */
#include "platform/AsyncProcess.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <string>

#include "platform/testing/Eventually.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/ProcessTesting.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

using pelorin::testing::shell;

// The termination status of a run as the awaiter sees it.
Task<void> awaitStatus(AsyncProcess& process, std::optional<int>& status) {
    ProcessResult r = co_await process.exited();
    status = r.terminationStatus;
}

TEST(AsyncProcessTest, StatusOfAnExitingProcess) {
    AsyncProcess process(shell("exit 3"));
    std::optional<int> status;
    awaitStatus(process, status).start();
    ASSERT_TRUE(testing::runLoopUntil([&] { return status.has_value(); }, 10s));
    EXPECT_EQ(*status, 3);
}

TEST(AsyncProcessTest, SeveralAwaitersResumeOnTheMainThread) {
    AsyncProcess process(shell("echo out; echo err >&2"));
    int resumed = 0;
    bool onMain = true;
    // The coroutine body reaches its captures through this closure object, so the lambda is named
    // and outlives the waiters it starts.
    auto waiter = [&]() -> Task<void> {
        ProcessResult r = co_await process.exited();
        onMain = onMain && MainLoop::isMain();
        EXPECT_EQ(r.standardOutput, "out\n");
        EXPECT_EQ(r.standardError, "err\n");
        ++resumed;
    };
    waiter().start();
    waiter().start();
    ASSERT_TRUE(testing::runLoopUntil([&] { return resumed == 2; }, 10s));
    EXPECT_TRUE(onMain);

    // Awaiting after the end resumes at once with the same result.
    waiter().start();
    // The stored result makes await_ready true, so the child is not run a second time.
    ASSERT_TRUE(testing::runLoopUntil([&] { return resumed == 3; }));
}

TEST(AsyncProcessTest, StoppedAndUnstartableProcesses) {
    // Stopped once it runs (a stop before the start would keep it from
    // starting at all).
    std::atomic<bool> running{false};
    // The echo signals that the shell is up; exec then turns that same process into sleep, leaving
    // no separate child of the shell.
    ProcessOptions sleeping = shell("echo up; exec sleep 30");
    sleeping.onStandardOutput = [&](const std::string&) { running = true; };
    AsyncProcess sleeper(sleeping);
    std::optional<int> status;
    awaitStatus(sleeper, status).start();
    ASSERT_TRUE(testing::runLoopUntil([&] { return running.load(); }, testing::eventuallyDeadline));
    sleeper.stop();
    ASSERT_TRUE(testing::runLoopUntil([&] { return status.has_value(); }, testing::eventuallyDeadline));
    // A death by signal is reported as 128 plus its number: SIGTERM is 15, giving 143.
    EXPECT_EQ(*status, 128 + SIGTERM);

    ProcessOptions missing;
    missing.executable = "/nonexistent/tool";
    AsyncProcess broken(missing);
    std::optional<int> brokenStatus;
    awaitStatus(broken, brokenStatus).start();
    ASSERT_TRUE(testing::runLoopUntil([&] { return brokenStatus.has_value(); }, 10s));
    EXPECT_EQ(*brokenStatus, -1);  // never a success
}

}  // namespace
}  // namespace pelorin
