/*
 * Tests the centre through its public calls: filtering, the contents of a delivered notification,
 * removal before and during delivery, subscription handles and the delivering thread. Callbacks
 * record what they hear in local variables, which the tests then compare. Most tests make their
 * own centre; the thread test uses the shared one and ends its observation with a local handle.
 */
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace pelorin {
namespace {

const char* const kRefreshed = "LPModelControllerFinishedRefreshingNotification";
const char* const kSelection = "LPProjectsTreeSelectionAttributesDidChange";

TEST(NotificationCenter, FiltersByNameAndSender) {
    int controller = 0, other = 0;
    struct Case {
        const char* label;
        std::string name;
        const void* sender;
        int expected;  // deliveries of the four posts below
    };
    // The posts below are refreshed by controller, refreshed by other, selection by controller and
    // selection by nobody. A filter on the refreshed name alone hears the first two; a filter on
    // controller alone hears the first and third.
    const std::vector<Case> cases = {
        {"name and sender", kRefreshed, &controller, 1},
        {"name, any sender", kRefreshed, nullptr, 2},
        {"any name, sender", "", &controller, 2},
        {"everything", "", nullptr, 4},
        {"unknown name", "LPNothing", nullptr, 0},
    };
    for (const auto& c : cases) {
        // A new centre for each case keeps observers of earlier cases from hearing these posts.
        NotificationCenter center;
        int heard = 0;
        center.addObserver(c.name, c.sender, [&](const Notification&) { ++heard; });
        center.post(kRefreshed, &controller);
        center.post(kRefreshed, &other);
        center.post(kSelection, &controller);
        center.post(kSelection, nullptr);
        EXPECT_EQ(heard, c.expected) << c.label;
    }
}

TEST(NotificationCenter, DeliversNameSenderAndUserInfo) {
    NotificationCenter center;
    int controller = 0;
    std::string project;
    const void* sender = nullptr;
    std::string name;
    bool wrongKindIsNull = false;
    center.addObserver(kRefreshed, nullptr, [&](const Notification& n) {
        name = n.name;
        sender = n.sender;
        // The pointer leads into the notification's own map, so the text is copied out before the
        // callback returns.
        if (auto p = n.get<std::string>("project")) project = *p;
        wrongKindIsNull = n.get<int>("project") == nullptr && n.get<int>("missing") == nullptr;
    });
    // The explicit std::string matters: a bare literal would be stored in the std::any as a const
    // char*, and get<std::string> would return nullptr.
    center.post(kRefreshed, &controller, {{"project", std::string("site")}});
    EXPECT_EQ(name, kRefreshed);
    EXPECT_EQ(sender, &controller);
    EXPECT_EQ(project, "site");
    EXPECT_TRUE(wrongKindIsNull);
}

TEST(NotificationCenter, RemovedObserverHearsNothingMore) {
    NotificationCenter center;
    int heard = 0;
    const auto token = center.addObserver(kRefreshed, nullptr, [&](const Notification&) { ++heard; });
    center.post(kRefreshed);
    center.removeObserver(token);
    center.removeObserver(token);  // twice is harmless
    center.post(kRefreshed);
    EXPECT_EQ(heard, 1);
}

TEST(NotificationCenter, ObserversMayRemoveThemselvesAndOthersDuringDelivery) {
    NotificationCenter center;
    std::vector<std::string> calls;
    // Captured by reference because the tokens are assigned after the lambdas are made; the first
    // callback reads the value that third holds at delivery.
    NotificationCenter::Token first = 0, second = 0, third = 0;
    first = center.addObserver(kRefreshed, nullptr, [&](const Notification&) {
        calls.push_back("first");
        center.removeObserver(first);
        // The third observer is already in the running post's snapshot, so this checks that
        // delivery looks at the live flag and not just at the list.
        center.removeObserver(third);
    });
    second = center.addObserver(kRefreshed, nullptr, [&](const Notification&) {
        calls.push_back("second");
        // Added during delivery: first hears the next post.
        center.addObserver(kRefreshed, nullptr, [&](const Notification&) { calls.push_back("late"); });
    });
    third = center.addObserver(kRefreshed, nullptr, [&](const Notification&) { calls.push_back("third"); });
    center.post(kRefreshed);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    calls.clear();
    center.removeObserver(second);
    center.post(kRefreshed);
    // One "late" is right: the second observer ran once, in the first post, and was removed before
    // this one, so it added a single late observer.
    EXPECT_EQ(calls, (std::vector<std::string>{"late"}));
}

TEST(NotificationCenter, SubscriptionEndsTheObservationAndMayOutliveTheCentre) {
    int heard = 0;
    Subscription survivor;
    {
        NotificationCenter center;
        {
            auto sub = center.observe(kRefreshed, nullptr, [&](const Notification&) { ++heard; });
            // Heard, as the handle is still in scope. The next post comes after its block has
            // ended, so the count stays at 1.
            center.post(kRefreshed);
        }
        center.post(kRefreshed);
        EXPECT_EQ(heard, 1);
        survivor = center.observe("", nullptr, [&](const Notification&) { ++heard; });
    }
    survivor.cancel();  // the centre is gone; nothing to do, nothing to crash
    EXPECT_FALSE(survivor.active());
}

TEST(NotificationCenter, DeliversOnThePostingThread) {
    auto& center = NotificationCenter::defaultCenter();
    // A default-constructed id matches no running thread, so the comparison below also fails if
    // nothing was delivered. The join orders both writes before that read.
    std::thread::id deliveredOn;
    auto sub = center.observe("LPTestThreadNotification", nullptr,
                              [&](const Notification&) { deliveredOn = std::this_thread::get_id(); });
    std::thread::id poster;
    std::thread([&] {
        poster = std::this_thread::get_id();
        center.post("LPTestThreadNotification");
    }).join();
    EXPECT_EQ(deliveredOn, poster);
}

}  // namespace
}  // namespace pelorin
