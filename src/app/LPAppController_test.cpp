/*
 * Checks the controller without a window or a running agent server: its state right after make(),
 * and what a command gets once the controller is destroyed. Each test has its own UserDefaults,
 * declared first because the controller keeps a reference to it.
 */
#include "app/LPAppController.h"

#include <gtest/gtest.h>

#include "agent/AgentCommandExecutor.h"
#include "log/agentlog/AgentLogRing.h"
#include "platform/UserDefaults.h"
#include "platform/testing/LoopTesting.h"

namespace pelorin {
namespace {

TEST(LPAppController, StartsWithAnEmptyLogRingOfTwentyThousandSlots) {
    UserDefaults defaults;
    std::shared_ptr<LPAppController> controller = LPAppController::make({}, defaults);
    EXPECT_EQ(controller->agentLogRing().capacity(), 20000u);
    EXPECT_EQ(controller->agentLogRing().newestCursor(), 0u);
    EXPECT_FALSE(controller->isFileWatchingPaused());
    // Two calls must give the same address: the monitor is made once and then reused.
    EXPECT_EQ(&controller->agentActivityMonitor(), &controller->agentActivityMonitor());
}

TEST(LPAppController, CommandsAfterTheControllerIsGoneAreAnsweredNotRunning) {
    UserDefaults defaults;
    std::shared_ptr<LPAppController> controller = LPAppController::make({}, defaults);
    std::shared_ptr<AgentCommandExecutor> executor = controller->makeAgentCommandExecutor();
    // This must be the last strong reference. If the executor held another, the command would
    // reach the broker and not get the 503 expected below.
    controller.reset();
    std::optional<AgentReply> reply;
    executor->execute(AgentCommand{}, [&](AgentReply r) { reply = std::move(r); });
    // The reply may come only when the main loop runs, so the loop is turned until it is there.
    ASSERT_TRUE(testing::runLoopUntil([&] { return reply.has_value(); }));
    EXPECT_EQ(reply->statusCode, 503);
    EXPECT_NE(reply->body.find("\"notRunning\""), std::string::npos) << reply->body;
    EXPECT_NE(reply->body.find("Pelorin is shutting down."), std::string::npos);
}

}  // namespace
}  // namespace pelorin
