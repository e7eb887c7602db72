/*
 * Drives the ring through its public calls: entries go in with append(), come back through page(),
 * and the tests compare cursors, the position to resume from and the truncation flag. The nth
 * append on a fresh ring gets cursor n, so the expected lists are plain numbers. The FullRing
 * fixture supplies a ring that has already wrapped, while the limit's clamping is checked on
 * queries alone. The last test appends from several threads and reads only after they have
 * finished.
 */
#include "log/agentlog/AgentLogRing.h"

#include <gtest/gtest.h>

#include <thread>

namespace pelorin {
namespace {

AgentLogEntry entryFor(std::string project, AgentLogSeverity severity = AgentLogSeverity::success) {
    AgentLogEntry entry;
    entry.title = "t";
    entry.projectPath = std::move(project);
    entry.severity = severity;
    return entry;
}

// Keeps the page's order, so comparing the result checks the ascending order as well as which
// entries came back.
std::vector<std::uint64_t> cursorsOf(const AgentLogPage& page) {
    std::vector<std::uint64_t> cursors;
    for (const auto& e : page.entries) cursors.push_back(e.cursor);
    return cursors;
}

// append() takes its entry by value, so `entry` still holds 77 at the second call; both results
// come from the ring's own counter.
TEST(AgentLogRing, CursorsStartAtOneAndRiseByOne) {
    AgentLogRing ring(10);
    AgentLogEntry entry = entryFor("/p");
    entry.cursor = 77;  // whatever the caller put there is replaced
    EXPECT_EQ(ring.append(entry), 1u);
    EXPECT_EQ(ring.append(entry), 2u);
    EXPECT_EQ(ring.newestCursor(), 2u);
    EXPECT_EQ(ring.oldestAvailableCursor(), 1u);
    EXPECT_EQ(ring.count(), 2u);
}

// With one slot the next index is (0 + 1) % 1 = 0, so the second append overwrites the first and
// only cursor 2 is left.
TEST(AgentLogRing, CapacityBelowOneBecomesOne) {
    AgentLogRing ring(0);
    EXPECT_EQ(ring.capacity(), 1u);
    ring.append(entryFor("/p"));
    ring.append(entryFor("/p"));
    EXPECT_EQ(ring.count(), 1u);
    EXPECT_EQ(cursorsOf(ring.page(AgentLogQuery(0, 10))), (std::vector<std::uint64_t>{2}));
}

TEST(AgentLogRing, EmptyRingAnswersWithSince) {
    AgentLogRing ring(3);
    AgentLogPage page = ring.page(AgentLogQuery(0, 10));
    EXPECT_TRUE(page.entries.empty());
    EXPECT_EQ(page.nextCursor, 0u);
    EXPECT_EQ(page.oldestAvailableCursor, 0u);
    EXPECT_EQ(page.newestCursor, 0u);
    EXPECT_FALSE(page.truncated);
    EXPECT_EQ(ring.oldestAvailableCursor(), 0u);
}

// A cursor above any this run gave out is an earlier run's: what came after
// it then is gone, and what this run logged is read from its first entry, so
// that a caller polling on from its last cursor misses none of it.
TEST(AgentLogRing, ACursorOfAnEarlierRunReadsThisRunFromItsStart) {
    // The ring is empty, so its newest cursor is 0 and 42 counts as an earlier run's; nextCursor
    // goes back to 0 instead of echoing 42.
    AgentLogRing ring(10);
    AgentLogPage empty = ring.page(AgentLogQuery(42, 10));
    EXPECT_TRUE(empty.entries.empty());
    EXPECT_EQ(empty.nextCursor, 0u);
    EXPECT_TRUE(empty.truncated);

    ring.append(entryFor("/p"));
    ring.append(entryFor("/p"));
    AgentLogPage page = ring.page(AgentLogQuery(42, 10));
    EXPECT_EQ(cursorsOf(page), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(page.nextCursor, 2u);
    EXPECT_TRUE(page.truncated);
    // Read on from there, as usual.
    AgentLogPage next = ring.page(AgentLogQuery(page.nextCursor, 10));
    EXPECT_TRUE(next.entries.empty());
    EXPECT_FALSE(next.truncated);
}

// A ring of capacity 3 after five appends holds cursors 3, 4 and 5.
class FullRing : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 5; ++i) ring.append(entryFor("/p"));
    }
    // Five appends leave cursors 4, 5 and 3 in slots 0, 1 and 2 with the next index at 2, so a
    // read has to start at slot 2 and wrap round.
    AgentLogRing ring{3};
};

// The oldest cursor is 5 - 3 + 1 = 3, and a page is truncated when since + 1 is below it: since 1
// gives 2 < 3, a loss, while since 2 gives 3 < 3, none.
TEST_F(FullRing, KeepsTheNewestAndReportsTruncation) {
    struct Case {
        std::uint64_t since;
        std::vector<std::uint64_t> cursors;
        std::uint64_t nextCursor;
        bool truncated;
    };
    // clang-format off
    const Case cases[] = {
        {0, {3, 4, 5}, 5, true},    // entries 1 and 2 were overwritten unread
        {1, {3, 4, 5}, 5, true},
        {2, {3, 4, 5}, 5, false},   // nothing after cursor 2 was lost
        {4, {5}, 5, false},
        {5, {}, 5, false},          // after the newest: nothing, nextCursor = since
        {900, {3, 4, 5}, 5, true},  // an earlier run's: this run's from its first
    };
    // clang-format on
    EXPECT_EQ(ring.count(), 3u);
    EXPECT_EQ(ring.oldestAvailableCursor(), 3u);
    for (const auto& c : cases) {
        // Names the failing case by its `since` in the failure message.
        SCOPED_TRACE(c.since);
        AgentLogPage page = ring.page(AgentLogQuery(c.since, 100));
        EXPECT_EQ(cursorsOf(page), c.cursors);
        EXPECT_EQ(page.nextCursor, c.nextCursor);
        EXPECT_EQ(page.truncated, c.truncated);
        EXPECT_EQ(page.oldestAvailableCursor, 3u);
        EXPECT_EQ(page.newestCursor, 5u);
    }
}

// A page cut short by the limit resumes from its last entry's cursor. The last page holds one
// entry of two, so its walk runs to the end and nextCursor is the ring's newest cursor, 5.
TEST(AgentLogRing, LimitStopsTheWalkAndPagesOn) {
    AgentLogRing ring(10);
    for (int i = 0; i < 5; ++i) ring.append(entryFor("/p"));
    AgentLogPage first = ring.page(AgentLogQuery(0, 2));
    EXPECT_EQ(cursorsOf(first), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(first.nextCursor, 2u);
    AgentLogPage second = ring.page(AgentLogQuery(first.nextCursor, 2));
    EXPECT_EQ(cursorsOf(second), (std::vector<std::uint64_t>{3, 4}));
    EXPECT_EQ(second.nextCursor, 4u);
    AgentLogPage last = ring.page(AgentLogQuery(second.nextCursor, 2));
    EXPECT_EQ(cursorsOf(last), (std::vector<std::uint64_t>{5}));
    EXPECT_EQ(last.nextCursor, 5u);
}

// The walk ends on meeting cursor 3 and nextCursor stays at 2, the last entry returned. The
// following page therefore meets cursor 3 again, filters it out and goes on to 4.
TEST(AgentLogRing, FullPageStopsAtNextEntryEvenWhenItWouldNotMatch) {
    AgentLogRing ring(10);
    ring.append(entryFor("/a"));
    ring.append(entryFor("/a"));
    ring.append(entryFor("/b"));  // would not match, but the page is full first
    ring.append(entryFor("/a"));
    AgentLogPage page = ring.page(AgentLogQuery(0, 2, std::string("/a")));
    EXPECT_EQ(cursorsOf(page), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(page.nextCursor, 2u);
}

TEST(AgentLogRing, FiltersByProjectAndSeverity) {
    AgentLogRing ring(10);
    ring.append(entryFor("/a", AgentLogSeverity::success));
    ring.append(entryFor("/b", AgentLogSeverity::error));
    ring.append(entryFor("/a", AgentLogSeverity::warning));
    // Has no project path, so it passes the severity filters as cursor 4 but fails whenever a
    // project is asked for.
    AgentLogEntry noProject;
    noProject.severity = AgentLogSeverity::error;
    ring.append(noProject);

    struct Case {
        std::optional<std::string> project;
        std::optional<AgentLogSeverity> minimum;
        std::vector<std::uint64_t> cursors;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, {1, 2, 3, 4}},
        {"/a", std::nullopt, {1, 3}},
        {"/A", std::nullopt, {}},  // paths compare exactly
        {std::nullopt, AgentLogSeverity::warning, {2, 3, 4}},
        {std::nullopt, AgentLogSeverity::error, {2, 4}},
        {"/a", AgentLogSeverity::warning, {3}},
        {"/nowhere", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        AgentLogPage page = ring.page(AgentLogQuery(0, 100, c.project, c.minimum));
        EXPECT_EQ(cursorsOf(page), c.cursors);
        // A walk that ran to the end moves the caller past everything seen.
        EXPECT_EQ(page.nextCursor, 4u);
    }
}

TEST(AgentLogQuery, ClampsTheLimit) {
    EXPECT_EQ(AgentLogQuery(0, 0).limit, 1);
    EXPECT_EQ(AgentLogQuery(0, -5).limit, 1);
    EXPECT_EQ(AgentLogQuery(0, 5001).limit, 5000);
    EXPECT_EQ(AgentLogQuery(0, 42).limit, 42);
    // The default constructor does not go through clampLimit(); 500 is the field's own initial
    // value.
    EXPECT_EQ(AgentLogQuery().limit, 500);
}

TEST(AgentLogRing, ConcurrentAppendsGiveUniqueCursors) {
    AgentLogRing ring(100);
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) ring.append(entryFor("/p"));
        });
    }
    // Joining first makes the 4 * 1000 appends complete before the ring is read, and ends the
    // threads' use of the local `ring` they hold by reference.
    for (auto& t : threads) t.join();
    EXPECT_EQ(ring.newestCursor(), 4000u);
    AgentLogPage page = ring.page(AgentLogQuery(0, 5000));
    // Stops the test on a wrong size, so the loop below checks exactly the 100 entries kept. The
    // oldest of them is 4000 - 100 + 1 = 3901, and unbroken cursors from there show that no number
    // was given twice or stored out of order among them.
    ASSERT_EQ(page.entries.size(), 100u);
    for (std::size_t i = 0; i < page.entries.size(); ++i) EXPECT_EQ(page.entries[i].cursor, 3901 + i);
}

}  // namespace
}  // namespace pelorin
