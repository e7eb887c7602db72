#include "platform/FreeMemory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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

long residentKilobytes() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// A large block freed would have the allocator keep the free top of its
// pools resident up to twice that size: what a worker thread builds and
// frees (a work context over a big project) would stay with the process.
TEST(FreeMemory, WhatAWorkerFreesLeavesTheProcessAfterALargeBlockWasFreed) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator holds freed memory back on purpose";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the sanitizer's allocator holds freed memory back on purpose";
#endif
#endif
    returnFreedMemoryPromptly();
    {
        std::vector<char> large(24 << 20);
        std::memset(large.data(), 1, large.size());
    }
    const long before = residentKilobytes();
    std::thread([] {
        std::vector<void*> blocks;
        for (int i = 0; i < 40000; ++i) {
            void* block = std::malloc(1000);
            std::memset(block, 1, 1000);
            blocks.push_back(block);
        }
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
    }).join();
    EXPECT_LT(residentKilobytes() - before, 8 * 1024) << "about 40 MB were built and freed";
}

}  // namespace
}  // namespace pelorin
