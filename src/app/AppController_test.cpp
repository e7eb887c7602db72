/*
 * Tests the controller from AppController::make() to its release: its first state, a command
 * executed after it is gone, and projects added by two controllers in turn. Answers come through
 * callbacks, so the tests run the main loop until a captured flag or value is set. The
 * UserDefaults are declared before the controller in each test and so outlive it.
 */
#include "app/AppController.h"

#include <gtest/gtest.h>

#include <fstream>

#include "agent/AgentCommandExecutor.h"
#include "agent/answers/AgentCommandBroker.h"
#include "agent/wire/AgentStatusRecords.h"
#include "log/agentlog/AgentLogRing.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelController.h"
#include "platform/UserDefaults.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

TEST(AppController, StartsWithAnEmptyLogRingOfTwentyThousandSlots) {
    UserDefaults defaults;
    std::shared_ptr<AppController> controller = AppController::make({}, defaults);
    EXPECT_EQ(controller->agentLogRing().capacity(), 20000u);
    EXPECT_EQ(controller->agentLogRing().newestCursor(), 0u);
    EXPECT_FALSE(controller->isFileWatchingPaused());
    // Two calls must give the same address: the monitor is one object, not made anew for a caller.
    EXPECT_EQ(&controller->agentActivityMonitor(), &controller->agentActivityMonitor());
}

TEST(AppController, CommandsAfterTheControllerIsGoneAreAnsweredNotRunning) {
    UserDefaults defaults;
    std::shared_ptr<AppController> controller = AppController::make({}, defaults);
    std::shared_ptr<AgentCommandExecutor> executor = controller->makeAgentCommandExecutor();
    // The executor is kept while the controller goes, so the command below finds no controller and
    // must still be answered.
    controller.reset();
    std::optional<AgentReply> reply;
    executor->execute(AgentCommand{}, [&](AgentReply r) { reply = std::move(r); });
    // An assertion, as the lines below read the reply and must not run without one.
    ASSERT_TRUE(testing::runLoopUntil([&] { return reply.has_value(); }));
    EXPECT_EQ(reply->statusCode, 503);
    EXPECT_NE(reply->body.find("\"notRunning\""), std::string::npos) << reply->body;
    EXPECT_NE(reply->body.find("Pelorin is shutting down."), std::string::npos);
}

// A controller whose command broker was made is let go like any other, and
// the next controller in the same process adds its project as the first did.
TEST(AppController, ControllersMadeOneAfterAnotherEachAddTheirProjectAndAreLetGo) {
    using namespace std::chrono_literals;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("controller " + std::to_string(round + 1));
        testing::TempFolder folder{"pelorin-controller"};
        std::ofstream(folder.path() / "style.scss") << "a { b: c; }";
        UserDefaults defaults;
        std::shared_ptr<AppController> controller = AppController::make({}, defaults);
        Task<AgentProjectSummary> adding = controller->agentCommandBroker().addProject(folder.path().string(), false, 60);
        std::optional<AgentProjectSummary> added;
        std::string failure;
        bool ended = false;
        adding.start(
            [&](const AgentProjectSummary& s) {
                added = s;
                ended = true;
            },
            [&](const std::exception_ptr& e) {
                // A failure ends the wait as success does, so the test stops with the error's
                // message instead of waiting out the 90 seconds.
                ended = true;
                try {
                    std::rethrow_exception(e);
                } catch (const std::exception& error) {
                    failure = error.what();
                }
            });
        ASSERT_TRUE(testing::runLoopUntil([&] { return ended; }, 90s)) << "adding the project never ended";
        ASSERT_TRUE(added) << failure;
        EXPECT_TRUE(controller->modelController().queue().isIdle());

        // Taken before the reset, so that it can tell whether a forgotten callback still owns the
        // controller. The finished task is still in scope here, so a strong pointer kept by it
        // would show too.
        std::weak_ptr<AppController> gone = controller;
        controller.reset();
        EXPECT_TRUE(gone.expired()) << "something still holds the controller";
    }
}

}  // namespace
}  // namespace pelorin
