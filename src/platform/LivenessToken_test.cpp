#include "platform/LivenessToken.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace pelorin {
namespace {

TEST(LivenessToken, WatchesSeeTheHolderEndEitherWay) {
    LivenessToken::Watch unset;
    EXPECT_FALSE(unset);

    std::optional<LivenessToken> destroyed(std::in_place);
    LivenessToken ended;
    const LivenessToken::Watch watches[] = {destroyed->watch(), ended.watch()};
    const LivenessToken::Watch copy = watches[0];
    for (const auto& watch : watches) EXPECT_TRUE(watch);
    EXPECT_TRUE(copy);

    destroyed.reset();
    ended.end();
    ended.end();
    for (const auto& watch : watches) EXPECT_FALSE(watch.isAlive());
    EXPECT_FALSE(copy);
    // A watch taken after the end is never alive.
    EXPECT_FALSE(ended.watch());
}

// A watch held elsewhere keeps nothing alive, and is checked off the
// holder's thread while the holder ends.
TEST(LivenessToken, AWatchCheckedOnAnotherThreadSeesTheEnd) {
    std::optional<LivenessToken> token(std::in_place);
    LivenessToken::Watch watch = token->watch();
    std::thread checker([watch] {
        while (watch) std::this_thread::yield();
    });
    token.reset();
    checker.join();
    EXPECT_FALSE(watch);
}

}  // namespace
}  // namespace pelorin
