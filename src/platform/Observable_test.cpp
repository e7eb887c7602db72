/*
 * Tests that assignments reach subscribers with the old and new value, that a subscription ends
 * with its handle, and that subscribers may cancel or assign during a notification. Callbacks
 * collect the values they receive, so the comparisons check order as well as content.
 */
#include "platform/Observable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pelorin {
namespace {

using Change = std::pair<std::string, std::string>;

TEST(Observable, EveryAssignmentReportsOldAndNewValues) {
    Observable<std::string> title("a");
    std::vector<Change> changes;
    auto sub = title.subscribe([&](const std::string& o, const std::string& n) { changes.emplace_back(o, n); });
    title = "b";
    title.set("b");  // same value: still an assignment
    EXPECT_EQ(title.get(), "b");
    EXPECT_EQ(changes, (std::vector<Change>{{"a", "b"}, {"b", "b"}}));
}

TEST(Observable, SubscriptionEndsWithItsHandle) {
    Observable<int> count;
    int heard = 0;
    {
        auto sub = count.subscribe([&](int, int) { ++heard; });
        count = 1;
        EXPECT_EQ(count.subscriberCount(), 1u);
    }
    count = 2;
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(count.subscriberCount(), 0u);
}

TEST(Observable, SubscribersMayUnsubscribeOrAssignDuringANotification) {
    Observable<int> value(0);
    std::vector<std::string> calls;
    Subscription first, second;
    first = value.subscribe([&](int, int n) {
        calls.push_back("first " + std::to_string(n));
        second.cancel();  // the other one is not called any more
        first.cancel();   // nor this one
    });
    second = value.subscribe([&](int, int n) { calls.push_back("second " + std::to_string(n)); });
    // Both subscribers are in the snapshot of this notification. The first cancels the second
    // before its turn, so the second is skipped; the next assignment finds no subscribers.
    value = 1;
    value = 2;
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1"}));

    // A subscriber that assigns again: later subscribers still see the value
    // of the assignment they are told about, in order.
    std::vector<std::pair<int, int>> seen;
    auto clamp = value.subscribe([&](int, int n) {
        if (n > 10) value = 10;
    });
    auto watcher = value.subscribe([&](int o, int n) { seen.emplace_back(o, n); });
    // The value goes from 2 to 50, and clamp, called first, assigns 10. That inner notification
    // runs to its end before the outer one continues, so watcher hears 50 to 10 and then 2 to 50.
    // The inner call to clamp stops there because 10 is not above 10.
    value = 50;
    EXPECT_EQ(value.get(), 10);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{50, 10}, {2, 50}}));
}

TEST(Observable, HandleMayOutliveTheObservable) {
    Subscription sub;
    {
        Observable<int> shortLived;
        sub = shortLived.subscribe([](int, int) {});
    }
    sub.cancel();
    EXPECT_FALSE(sub.active());
}

}  // namespace
}  // namespace pelorin
