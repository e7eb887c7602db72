#include "pipeline/SelfRestartingBuilds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pelorin {
namespace {

constexpr std::int64_t kSecond = std::int64_t{1000} * 1000 * 1000;
constexpr std::int64_t kMs = std::int64_t{1000} * 1000;
using Verdict = SelfRestartingBuilds::Verdict;

// Each round: the file builds from `at` for `lasts`, and then what was
// written at `at + writtenAfter` (negative: before the build) asks for its
// rebuild.
struct Round {
    std::int64_t writtenAfter;
    std::int64_t gapAfter = 0;  // idle time before the next build starts
};

std::vector<Verdict> play(const std::vector<Round>& rounds, std::int64_t lasts = 200 * kMs) {
    SelfRestartingBuilds builds;
    std::vector<Verdict> verdicts;
    std::int64_t at = 1000 * kSecond;
    for (const Round& round : rounds) {
        builds.started("/p/a.less", at);
        builds.ended("/p/a.less", at + lasts);
        const std::int64_t asked = at + lasts + 10 * kMs;
        const Verdict verdict = builds.rebuild("/p/a.less", "/p/_gen.less", at + round.writtenAfter, asked);
        verdicts.push_back(verdict);
        at = asked + round.gapAfter;
        if (verdict != Verdict::build) break;
    }
    return verdicts;
}

TEST(SelfRestartingBuilds, ARunOfBuildsEachStartedByTheLastOnesWritesWaits) {
    const int most = SelfRestartingBuilds::kMostRounds;
    // Written during each build: it waits at the limit.
    std::vector<Verdict> verdicts = play(std::vector<Round>(most + 5, Round{100 * kMs}));
    ASSERT_EQ(verdicts.size(), static_cast<std::size_t>(most));
    EXPECT_EQ(verdicts.back(), Verdict::wait);
    for (std::size_t i = 0; i + 1 < verdicts.size(); ++i) EXPECT_EQ(verdicts[i], Verdict::build) << i;

    // The stamp a write gets may read a little before the build's start.
    verdicts = play(std::vector<Round>(most, Round{-20 * kMs}));
    EXPECT_EQ(verdicts.back(), Verdict::wait);

    // Saves between builds, however many and however fast, never do.
    verdicts = play(std::vector<Round>(100, Round{250 * kMs, 50 * kMs}));
    EXPECT_EQ(verdicts.size(), 100u);
    for (Verdict verdict : verdicts) EXPECT_EQ(verdict, Verdict::build);

    // One save between rounds starts the count again.
    std::vector<Round> broken(most - 1, Round{100 * kMs});
    broken.push_back(Round{300 * kMs});
    broken.insert(broken.end(), most - 1, Round{100 * kMs});
    verdicts = play(broken);
    EXPECT_EQ(verdicts.size(), broken.size());
    EXPECT_EQ(verdicts.back(), Verdict::build);
}

// Once waiting, its quiet build tells the build's own writes from saves.
TEST(SelfRestartingBuilds, TheQuietBuildStopsOnlyWhatRestartsItselfThen) {
    struct Case {
        const char* name;
        std::int64_t writtenAfter;  // from the quiet build's start
        Verdict verdict;
    };
    const std::vector<Case> cases{
        {"written while the quiet build runs", 50 * kMs, Verdict::stopNow},
        {"a late echo of the build before it", -3 * kSecond + 50 * kMs, Verdict::wait},
        {"saved after it", 2 * kSecond, Verdict::build},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelfRestartingBuilds builds;
        std::int64_t at = 1000 * kSecond;
        Verdict verdict = Verdict::build;
        for (int round = 0; round < SelfRestartingBuilds::kMostRounds; ++round, at += kSecond) {
            builds.started("/p/a.less", at);
            builds.ended("/p/a.less", at + 100 * kMs);
            verdict = builds.rebuild("/p/a.less", "/p/_gen.less", at + 50 * kMs, at + 200 * kMs);
        }
        ASSERT_EQ(verdict, Verdict::wait);
        EXPECT_FALSE(builds.quietRound("/p/b.less", at)) << "another file does not wait";
        at += 2 * kSecond;
        ASSERT_TRUE(builds.quietRound("/p/a.less", at));
        builds.started("/p/a.less", at);
        builds.ended("/p/a.less", at + 100 * kMs);
        EXPECT_EQ(builds.rebuild("/p/a.less", "/p/_gen.less", at + c.writtenAfter, at + 3 * kSecond),
                  c.verdict);
        if (c.verdict != Verdict::stopNow) continue;
        EXPECT_EQ(builds.rebuild("/p/a.less", "/p/_gen.less", at + 60 * kMs, at + 3 * kSecond),
                  Verdict::stopped);
        // A save while it is idle builds it again.
        EXPECT_EQ(builds.rebuild("/p/a.less", "/p/a.less", at + 5 * kSecond, at + 5 * kSecond),
                  Verdict::build);
    }
}

}  // namespace
}  // namespace pelorin
