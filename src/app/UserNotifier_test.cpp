/*
 * Checks the event masks as plain arithmetic, then a notifier on its own, then the way from the
 * application controller to a notification service on a private bus. Preferences are changed while
 * the notifier lives, and the next call already goes by the new mask. Beeps and focus are seen
 * through hooks that run within the call, whereas notifications arrive later, so the last test
 * turns the main loop before it looks at the bus. The posts there add up over the whole test,
 * which makes the order of its steps matter.
 */
#include "app/UserNotifier.h"

#include <gtest/gtest.h>

#include "app/AppController.h"
#include "log/LogModel.h"
#include "log/StandardResult.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/TaskGroupTestModel.h"
#include "platform/DesktopNotifications.h"
#include "platform/UserDefaults.h"
#include "platform/testing/FakeNotificationBus.h"
#include "platform/testing/LoopTesting.h"
#include "shared/SpinnerItem.h"

namespace pelorin {
namespace {

using E = UserNotificationEvent;
using T = BuildTaskGroupType;
using R = LPCompilerResultType;

TEST(UserNotifierTest, EventsAndMasks) {
    EXPECT_TRUE(E::passes(E::processingSuccess, E::defaultNotifyMask));
    EXPECT_FALSE(E::passes(E::buildStart, E::defaultNotifyMask));
    EXPECT_FALSE(E::passes(E::undefined, E::defaultNotifyMask));
    EXPECT_FALSE(E::passes(E::processingSuccess, E::defaultBeepMask));
    EXPECT_TRUE(E::passes(E::processingFailure, E::defaultFocusMask));
    // One bit inside the mask is not enough: 0x3 & ~0x7FEE leaves 0x1, so the combined event is
    // held back.
    EXPECT_FALSE(E::passes(E::processingSuccess | E::undefined, E::defaultNotifyMask));
    // An event without bits has none outside the mask, so it passes even an empty one.
    EXPECT_TRUE(E::passes(0, 0));

    // No severity counts as success. The last two types give the undefined event with an error as
    // well as with a success, and its bit is in none of the default masks.
    struct Case {
        T type;
        R severity;
        E::Mask event;
    } cases[] = {
        {T::processFiles, R::none, E::processingSuccess},
        {T::checkSyntax, R::warning, E::processingWithWarnings},
        {T::kitCompileStatement, R::error, E::processingFailure},
        {T::installSusy, R::success, E::frameworkActionSuccess},
        {T::installBitters, R::error, E::frameworkActionFailure},
        {T::packagePrune, R::warning, E::packageActionWithWarnings},
        {T::packageInstall, R::none, E::packageActionSuccess},
        {T::runBuildStep, R::error, E::undefined},
        {T::cleanBuildFolder, R::success, E::undefined},
    };
    for (const auto& c : cases)
        EXPECT_EQ(E::forFinishedTaskGroup(c.type, c.severity), c.event)
            << toInt(c.type) << " " << toInt(c.severity);
}

// Each mask is read from the defaults when the notifier is made and again
// when the defaults change; a value that is not an integer leaves the mask
// as it was (the default at the start).
TEST(UserNotifierTest, MasksFollowTheDefaults) {
    testing::FakeNotificationBus bus;
    ASSERT_TRUE(bus.ok()) << "no private D-Bus";
    DesktopNotifications notifications(bus.address());
    UserDefaults defaults;
    // Set before the notifier is made, so that its first reading of the masks meets the unusable
    // value.
    defaults.set("beepEventsMask", Value(std::string("not a number")));
    int beeps = 0;
    // Only the beep is hooked up; the failure below also passes the focus mask and so runs into
    // the empty hooks.
    UserNotifier notifier(defaults, {{}, {}, [&] { ++beeps; }, {}});
    notifier.setDesktopNotifications(&notifications);

    notifier.beepAndFocusApp(E::processingFailure);  // in the default beep mask
    notifier.beepAndFocusApp(E::processingSuccess);  // not in it
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(notifier.notifyUser(E::processingWithWarnings, "Title", "Text"));  // the default notify mask
    EXPECT_FALSE(notifier.notifyUser(E::buildStart, "Title", "Text"));

    // The mask is now 0x2 alone: a success passes, while warnings leave 0x8 outside it. No loop
    // runs in between, so the change has to be taken up within set().
    defaults.set("notifyEventsMask", Value(std::int64_t{E::processingSuccess}));
    EXPECT_TRUE(notifier.notifyUser(E::processingSuccess, "Title", "Text"));
    EXPECT_FALSE(notifier.notifyUser(E::processingWithWarnings, "Title", "Text"));
    defaults.set("notifyEventsMask", Value(std::string("x")));  // kept as it was
    EXPECT_TRUE(notifier.notifyUser(E::processingSuccess, "Title", "Text"));
    // Tells a kept mask from a reset one: the default mask would let warnings through again.
    EXPECT_FALSE(notifier.notifyUser(E::processingWithWarnings, "Title", "Text"));
}

TEST(UserNotifierTest, BeepAndFocusFollowTheSeverityOfAFile) {
    UserDefaults defaults;
    std::vector<std::string> calls;
    UserNotifier notifier(defaults, {[&] { calls.push_back("log"); },
                                     [&] { calls.push_back("front"); },
                                     [&] { calls.push_back("beep"); },
                                     {}});
    testing::TaskGroupTestModel m;
    auto group = BuildTaskGroup::make(T::processFiles, {m.file("a.js", LPFileTypeJavaScript)}, {});
    auto result = StandardResult::create("/work/site/a.js", "/work/site", "Site", 0);
    result->setResultType(R::success);
    notifier.fileProcessed(*group, *result);
    EXPECT_TRUE(calls.empty());
    // The same result is reported again with another severity, which therefore has to be read at
    // each call.
    result->setResultType(R::error);
    notifier.fileProcessed(*group, *result);
    // A failure, 0x4, lies in both default masks. All hooks write to one list, so this also fixes
    // the order: the log is asked for twice, then the application comes to the front, and the beep
    // is last.
    EXPECT_EQ(calls, (std::vector<std::string>{"log", "log", "front", "beep"}));
}

// The summary of a finished group reaches the desktop's notification
// service, through the application controller.
TEST(UserNotifierTest, AFinishedGroupsSummaryReachesTheNotificationService) {
    testing::FakeNotificationBus bus;
    ASSERT_TRUE(bus.ok()) << "no private D-Bus";
    DesktopNotifications notifications(bus.address());
    UserDefaults defaults;
    auto controller = AppController::make({}, defaults);
    // Replaces the session bus's service, so that the posts land on the private bus.
    controller->userNotifier().setDesktopNotifications(&notifications);

    testing::TaskGroupTestModel m;
    auto group = BuildTaskGroup::make(
        T::processFiles, {m.file("a.scss", LPFileTypeSCSS), m.file("b.js", LPFileTypeJavaScript)}, {});
    for (auto [path, type] :
         {std::pair{"/work/site/a.scss", R::success}, std::pair{"/work/site/b.js", R::error}}) {
        auto result = StandardResult::create(path, "/work/site", "Site", 0);
        result->setResultType(type);
        // The summary is made from the group's own results, so each one is added before the group
        // is reported; one success and one error give the mixed title and the two sentences
        // expected below.
        group->appendResultNode(result);
        controller->reportProcessedFile(*group, result);
    }
    controller->reportFinishedTaskGroup(*group);
    // Posting is only asked for by the report; the loop has to turn before the bus has it. The
    // time is an upper limit, not a fixed wait.
    ASSERT_TRUE(testing::runLoopUntil([&] { return !bus.posted().empty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(bus.posted()[0].title, "Mixed Results");
    EXPECT_EQ(bus.posted()[0].body, "Compiled one file successfully. Failed to compile one file.");

    // A group of a build posts nothing of its own; a mask without the event
    // posts nothing either.
    class AnyBuild : public TaskGroupParentBuild {
      public:
        // Fixed answers are enough, since the group only needs to have a parent build.
        std::shared_ptr<SpinnerItem> spinnerItem() const override { return nullptr; }
        std::int64_t numberOfItemsTotal() const override { return 2; }
        std::int64_t numberOfItemsCompleted() const override { return 0; }
        void setNumberOfItemsCompleted(std::int64_t) override {}
        double progressPercentage() const override { return 0; }
        bool abortBuildOnFirstError() const override { return false; }
        std::shared_ptr<BuildTaskGroup> nextTaskGroupToProcess() override { return nullptr; }
    };
    auto build = std::make_shared<AnyBuild>();
    group->setParentBuild(build);
    controller->reportFinishedTaskGroup(*group);
    // Without a parent again, the next report can be held back by the mask alone.
    group->setParentBuild({});
    defaults.set("notifyEventsMask", Value(std::int64_t{E::processingSuccess}));
    controller->reportFinishedTaskGroup(*group);                       // a failure: not in the mask
    controller->userNotifier().buildFinished(std::string("Site"), 1);  // not in the mask either
    defaults.set("notifyEventsMask", Value(std::int64_t{E::buildAbort}));
    // The one event since the first post that is let through, 0x40 against a mask of 0x40.
    controller->userNotifier().buildAborted(std::nullopt);
    ASSERT_TRUE(testing::runLoopUntil([&] { return bus.posted().size() >= 2; }, std::chrono::seconds(20)));
    // Gives a surplus post time to arrive, as the wait above ends at the second one and would miss
    // a third.
    testing::runLoopFor(std::chrono::milliseconds(200));
    ASSERT_EQ(bus.posted().size(), 2u);
    EXPECT_EQ(bus.posted()[1].title, "Build Aborted");
    EXPECT_EQ(bus.posted()[1].body, "For an unknown project");
    // As many entries as files reported, although the group was reported three times.
    EXPECT_EQ(controller->log().entries().size(), 2u);
}

}  // namespace
}  // namespace pelorin
