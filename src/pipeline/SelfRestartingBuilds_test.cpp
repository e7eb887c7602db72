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

TEST(SelfRestartingBuilds, StopsOnlyARunOfBuildsEachStartedByTheLastOnesWrites) {
    const int most = SelfRestartingBuilds::kMostRounds;
    // Written during each build: stopped at the limit, once.
    std::vector<Round> looping(most + 5, Round{100 * kMs});
    std::vector<Verdict> verdicts = play(looping);
    ASSERT_EQ(verdicts.size(), static_cast<std::size_t>(most));
    EXPECT_EQ(verdicts.back(), Verdict::stopNow);
    for (std::size_t i = 0; i + 1 < verdicts.size(); ++i) EXPECT_EQ(verdicts[i], Verdict::build) << i;

    // The stamp a write gets may read a little before the build's start.
    verdicts = play(std::vector<Round>(most, Round{-20 * kMs}));
    EXPECT_EQ(verdicts.back(), Verdict::stopNow);

    // Saves between builds, however many and however fast, never stop it.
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

TEST(SelfRestartingBuilds, AStoppedFileBuildsAgainAtItsNextSave) {
    SelfRestartingBuilds builds;
    std::int64_t at = 1000 * kSecond;
    Verdict verdict = Verdict::build;
    for (int round = 0; round < SelfRestartingBuilds::kMostRounds; ++round, at += kSecond) {
        builds.started("/p/a.less", at);
        builds.ended("/p/a.less", at + 100 * kMs);
        verdict = builds.rebuild("/p/a.less", "/p/_gen.less", at + 50 * kMs, at + 200 * kMs);
    }
    EXPECT_EQ(verdict, Verdict::stopNow);
    EXPECT_EQ(builds.keptWriting("/p/a.less"), "/p/_gen.less");
    // Its last build's late echo: still stopped.
    EXPECT_EQ(builds.rebuild("/p/a.less", "/p/_gen.less", at - kSecond + 60 * kMs, at), Verdict::stopped);
    // Another file is not.
    EXPECT_EQ(builds.rebuild("/p/b.less", "/p/_gen.less", at - kSecond + 60 * kMs, at), Verdict::build);
    // A save while it is idle.
    EXPECT_EQ(builds.rebuild("/p/a.less", "/p/a.less", at + 5 * kSecond, at + 5 * kSecond), Verdict::build);
}

}  // namespace
}  // namespace pelorin
