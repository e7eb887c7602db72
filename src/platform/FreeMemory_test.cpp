#include "platform/FreeMemory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include "platform/testing/Eventually.h"

namespace pelorin {
namespace {

// Waits until `count` releases ran in all.
bool releasesReach(std::uint64_t count) {
    return testing::eventually([&] { return freeMemoryReleasesForTesting() >= count; });
}

// A run of calls (one per large work context gone, a burst of refreshes)
// gives the memory back once, after the run; a later run once more.
TEST(FreeMemory, ARunOfReleasesGivesMemoryBackOnceAfterIt) {
    setFreeMemoryQuietPeriodForTesting(std::chrono::milliseconds(300));
    const std::uint64_t before = freeMemoryReleasesForTesting();
    for (int i = 0; i < 5; ++i) releaseFreeMemorySoon();
    ASSERT_TRUE(releasesReach(before + 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(freeMemoryReleasesForTesting(), before + 1);

    for (int i = 0; i < 3; ++i) releaseFreeMemorySoon();
    ASSERT_TRUE(releasesReach(before + 2));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(freeMemoryReleasesForTesting(), before + 2);
    setFreeMemoryQuietPeriodForTesting(std::chrono::milliseconds(1000));
}

}  // namespace
}  // namespace pelorin
