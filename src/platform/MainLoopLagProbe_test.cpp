#include "platform/MainLoopLagProbe.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/testing/LoopTesting.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

// A block that holds the main thread shows as a delay at least as long as it
// held it; the ticks stop with stop().
TEST(MainLoopLagProbe, ReportsHowLongABlockHeldTheMainThread) {
    MainLoopLagProbe probe(5ms);
    probe.start();
    testing::runLoopUntil([&] { return probe.ticks() >= 2; }, 10s);
    bool held = false;
    MainLoop::post([&] {
        std::this_thread::sleep_for(80ms);
        held = true;
    });
    const std::uint64_t before = probe.ticks();
    ASSERT_TRUE(testing::runLoopUntil([&] { return held && probe.ticks() > before + 1; }, 10s));
    EXPECT_GE(probe.worstDelayMilliseconds(), 70.0);
    EXPECT_NE(probe.report().find("worst delay"), std::string::npos);

    probe.stop();
    const std::uint64_t stopped = probe.ticks();
    testing::runLoopFor(30ms);
    EXPECT_EQ(probe.ticks(), stopped);
}

// The delay of the work done before markLaunched() is the launch's; later
// delays are reported apart from it.
TEST(MainLoopLagProbe, KeepsTheLaunchApartFromWhatFollows) {
    MainLoopLagProbe probe(5ms);
    probe.start();
    std::this_thread::sleep_for(60ms);  // the launch, before the loop turns
    probe.markLaunched();
    testing::runLoopUntil([&] { return probe.ticks() >= 3; }, 10s);
    bool held = false;
    MainLoop::post([&] {
        std::this_thread::sleep_for(25ms);
        held = true;
    });
    const std::uint64_t before = probe.ticks();
    ASSERT_TRUE(testing::runLoopUntil([&] { return held && probe.ticks() > before + 1; }, 10s));
    EXPECT_GE(probe.launchDelayMilliseconds(), 50.0);
    EXPECT_GE(probe.worstDelayAfterLaunchMilliseconds(), 15.0);
    EXPECT_GE(probe.worstDelayMilliseconds(), probe.launchDelayMilliseconds());
    EXPECT_NE(probe.report().find("worst after launch"), std::string::npos);
}

}  // namespace
}  // namespace pelorin
