#include "agent/AgentCommandExecutor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "agent/testing/AgentEchoExecutor.h"
#include "platform/MainLoop.h"
#include "platform/testing/LoopTesting.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

void spin(std::chrono::microseconds d) {
    const auto until = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < until) {
    }
}

AgentCommand statusCommand() {
    AgentCommand c;
    c.kind = AgentCommandKind::status;
    return c;
}

// Hundreds of commands arriving together do not hold the main loop: work
// posted after them runs before most of them, and each still gets its reply.
TEST(AgentMainLoopExecutor, ABurstOfCommandsIsTakenInTurns) {
    int handled = 0;
    auto executor = std::make_shared<AgentMainLoopExecutor>([&](const AgentCommand& command, const AgentCommandExecutor::Completion& done) {
        spin(1ms);
        ++handled;
        done(AgentEchoExecutor::replyFor(command));
    });
    constexpr int burst = 100;
    std::atomic<int> replies{0};
    int handledBeforeOther = -1;
    std::thread network([&] {
        for (int i = 0; i < burst; ++i) executor->execute(statusCommand(), [&](const AgentReply&) { ++replies; });
        MainLoop::post([&] { handledBeforeOther = handled; });
    });
    network.join();
    ASSERT_TRUE(testing::runLoopUntil([&] { return replies == burst && handledBeforeOther >= 0; }, 30s));
    EXPECT_LT(handledBeforeOther, burst / 2);
}

// What the answerer answers never reaches the main thread: the reply comes
// on the calling thread while the main loop does not turn at all.
TEST(AgentMainLoopExecutor, TheAnswererRepliesOnTheCallingThread) {
    std::atomic<int> handled{0};
    auto executor = std::make_shared<AgentMainLoopExecutor>(
        [&](const AgentCommand& command, const AgentCommandExecutor::Completion& done) {
            ++handled;
            done(AgentEchoExecutor::replyFor(command));
        },
        [](const AgentCommand& command) -> std::optional<AgentReply> {
            if (command.kind != AgentCommandKind::status) return std::nullopt;
            return AgentReply{200, "{\"ok\":true,\"result\":\"kept\"}"};
        });
    std::optional<AgentReply> reply;
    std::thread network([&] { executor->execute(statusCommand(), [&](AgentReply r) { reply = std::move(r); }); });
    network.join();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->body, "{\"ok\":true,\"result\":\"kept\"}");

    // Anything else still goes to the main thread.
    AgentCommand other;
    other.kind = AgentCommandKind::projects;
    std::atomic<bool> answered{false};
    executor->execute(other, [&](const AgentReply&) { answered = true; });
    EXPECT_TRUE(testing::runLoopUntil([&] { return answered.load(); }, 10s));
    EXPECT_EQ(handled, 1);
}

}  // namespace
}  // namespace pelorin
