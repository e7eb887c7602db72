// The desktop's light or dark, from a settings portal on a private bus.
#include "platform/DesktopColorScheme.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/testing/FakeDesktopPortal.h"
#include "platform/testing/LoopTesting.h"

namespace pelorin {
namespace {

using Preference = DesktopColorScheme::Preference;
using namespace std::chrono_literals;

// The callback runs from the event loop, so each step turns the loop until `heard` has grown
// instead of checking straight after the change.
TEST(DesktopColorScheme, LearnsTheSchemeAndFollowsItsChanges) {
    testing::FakeDesktopPortal portal(1);
    ASSERT_TRUE(portal.ok()) << "no dbus-daemon";
    std::vector<Preference> heard;
    DesktopColorScheme scheme([&](Preference p) { heard.push_back(p); }, portal.address());
    ASSERT_TRUE(testing::runLoopUntil([&] { return !heard.empty(); }, 20s));
    EXPECT_EQ(scheme.preference(), Preference::dark);

    portal.setColorScheme(2);
    ASSERT_TRUE(testing::runLoopUntil([&] { return heard.size() == 2; }, 20s));
    EXPECT_EQ(scheme.preference(), Preference::light);
    // The same scheme again, and then no preference.
    portal.setColorScheme(2);
    // The 0 also marks the end of the wait: once it is heard, the repeated 2 sent before it has
    // had its turn. The values 1, 2, 2, 0 must therefore give three entries, not four.
    portal.setColorScheme(0);
    ASSERT_TRUE(testing::runLoopUntil([&] { return heard.size() >= 3; }, 20s));
    EXPECT_EQ(heard, (std::vector<Preference>{Preference::dark, Preference::light, Preference::none}));
}

// Connecting to a socket path that does not exist takes the constructor's early return, so neither
// the signal nor the Read call is set up.
TEST(DesktopColorScheme, WithoutAPortalNothingIsKnown) {
    bool heard = false;
    DesktopColorScheme scheme([&](Preference) { heard = true; }, "unix:path=/nonexistent/pelorin-bus");
    testing::runLoopFor(200ms);
    EXPECT_FALSE(scheme.preference());
    EXPECT_FALSE(heard);
}

}  // namespace
}  // namespace pelorin
