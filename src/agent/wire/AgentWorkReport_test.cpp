/*
 * Checks the report builder against handmade pages and a real ring, and the JSON coding by round
 * trips. The helpers fill in just the parts of an entry or page that the tests depend on. The
 * cases concentrate on the edges: an empty page, repeated paths, the shared limit on listed
 * problems and a missing JSON member.
 */
#include "agent/wire/AgentCoding.h"
#include "agent/wire/AgentWorkReport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace pelorin {
namespace {

// The default kind makes an entry with a path count as a compiled file, so tests about problems
// must pass another kind to avoid that.
AgentLogEntry entry(AgentLogSeverity severity, std::optional<std::string> input,
                    AgentLogEntryKind kind = AgentLogEntryKind::fileProcessed) {
    AgentLogEntry e;
    e.kind = kind;
    e.severity = severity;
    e.inputPath = std::move(input);
    return e;
}

AgentLogPage pageOf(std::vector<AgentLogEntry> entries, std::uint64_t next = 9, bool truncated = false) {
    AgentLogPage page;
    // Entries are numbered from 1 in the order given, while nextCursor comes from the caller and
    // need not follow from them.
    std::uint64_t cursor = 1;
    for (auto& e : entries) e.cursor = cursor++;
    page.entries = std::move(entries);
    page.nextCursor = next;
    page.truncated = truncated;
    return page;
}

TEST(AgentWorkReport, EmptyPage) {
    auto r = AgentWorkReportBuilder::report(pageOf({}, 5), 5, {"/a"}, false);
    EXPECT_EQ(r.cursorBefore, 5u);
    EXPECT_EQ(r.cursorAfter, 5u);
    EXPECT_TRUE(r.compiledPaths.empty() && r.problems.empty());
    EXPECT_EQ(r.compiledFileCount, 0);
    EXPECT_FALSE(r.problemsTruncated || r.logTruncated || r.timedOut);
    // Shows that logTruncated is taken from the page and not worked out from the entries, as there
    // are none here.
    EXPECT_TRUE(AgentWorkReportBuilder::report(pageOf({}, 5, true), 0, {}, true).logTruncated);
}

// The last /a.scss follows /A.scss, so comparing each path with just the one before it would not
// pass.
TEST(AgentWorkReport, CompiledPathsAreDistinctAndCaseSensitive) {
    auto r = AgentWorkReportBuilder::report(
        pageOf({entry(AgentLogSeverity::success, "/a.scss"), entry(AgentLogSeverity::success, "/a.scss"),
                entry(AgentLogSeverity::success, "/A.scss"), entry(AgentLogSeverity::success, "/a.scss"),
                entry(AgentLogSeverity::error, std::nullopt, AgentLogEntryKind::appMessage)}),
        0, {}, false);
    EXPECT_EQ(r.compiledPaths, (std::vector<std::string>{"/a.scss", "/A.scss"}));
    EXPECT_EQ(r.compiledFileCount, 2);
    // An application message counts as a problem but compiles nothing.
    EXPECT_EQ(r.errorCount, 1);
    EXPECT_EQ(r.problems.size(), 1u);
}

TEST(AgentWorkReport, ProblemLimits) {
    struct Case {
        int warnings, errors;
        std::size_t listed;
        bool truncated;
    };
    // One case is over the limit, one exactly at it, and one over it only when both kinds are
    // added, as 150 and 100 each stay below 200.
    const Case cases[] = {{0, 250, 200, true}, {0, 200, 200, false}, {150, 100, 200, true}};
    for (const auto& c : cases) {
        std::vector<AgentLogEntry> entries;
        entries.reserve(static_cast<std::size_t>(c.warnings) + static_cast<std::size_t>(c.errors));
        // Numbered paths let the checks below tell exactly which entries were listed.
        for (int i = 0; i < c.warnings; ++i) entries.push_back(entry(AgentLogSeverity::warning, "/w" + std::to_string(i)));
        for (int i = 0; i < c.errors; ++i) entries.push_back(entry(AgentLogSeverity::error, "/e" + std::to_string(i)));
        auto r = AgentWorkReportBuilder::report(pageOf(entries), 0, {}, false);
        EXPECT_EQ(r.errorCount, c.errors);
        EXPECT_EQ(r.warningCount, c.warnings);
        EXPECT_EQ(r.problems.size(), c.listed);
        EXPECT_EQ(r.problemsTruncated, c.truncated);
        if (c.warnings == 150) {
            // The listed problems keep page order: the warnings, then the first 50 errors.
            EXPECT_EQ(r.problems[149].severity, AgentLogSeverity::warning);
            EXPECT_EQ(*r.problems[150].inputPath, "/e0");
            EXPECT_EQ(*r.problems[199].inputPath, "/e49");
        }
    }
}

TEST(AgentWorkReport, EncodesEveryMember) {
    auto r = AgentWorkReportBuilder::report(pageOf({entry(AgentLogSeverity::error, "/x")}), 0, {"/x"}, true);
    auto j = nlohmann::json::parse(encodeAgentJson(r));
    // The names are spelled out because a round trip alone would still succeed if a member were
    // renamed for both writing and reading.
    for (const char* key : {"cursorBefore", "cursorAfter", "requestedPaths", "compiledPaths", "compiledFileCount", "problems",
                            "errorCount", "warningCount", "problemsTruncated", "logTruncated", "timedOut"})
        EXPECT_TRUE(j.contains(key)) << key;
    EXPECT_EQ(decodeAgentJson<AgentWorkReport>(encodeAgentJson(r)), r);
}

TEST(AgentLogPageCoding, RoundTripAndStrictness) {
    auto page = pageOf({entry(AgentLogSeverity::warning, "/a")}, 3);
    page.oldestAvailableCursor = 1;
    page.newestCursor = 3;
    EXPECT_EQ(decodeAgentJson<AgentLogPage>(encodeAgentJson(page)), page);
    // The other four members are present, so the missing truncated is what must make decoding
    // fail.
    EXPECT_THROW(decodeAgentJson<AgentLogPage>(R"({"entries":[],"nextCursor":1,"oldestAvailableCursor":0,"newestCursor":0})"),
                 AgentDecodingError);
}

} // namespace
} // namespace pelorin

namespace pelorin {
namespace {

TEST(AgentWorkReport, ReadsTheRingAfterTheCursor) {
    AgentLogRing ring(10);
    AgentLogEntry before;
    before.kind = AgentLogEntryKind::fileProcessed;
    before.inputPath = "/old.scss";
    ring.append(before);
    // Taken after the first entry, so /old.scss lies at the cursor and must stay out of the
    // report.
    const std::uint64_t cursor = ring.newestCursor();
    AgentLogEntry after = before;
    after.inputPath = "/new.scss";
    after.severity = AgentLogSeverity::warning;
    ring.append(after);
    auto r = AgentWorkReportBuilder::report(ring, cursor, {"/new.scss"}, false);
    EXPECT_EQ(r.compiledPaths, std::vector<std::string>{"/new.scss"});
    EXPECT_EQ(r.warningCount, 1);
    // The ring holds ten entries and just two were added, so a single page reaches the newest one.
    EXPECT_EQ(r.cursorAfter, ring.newestCursor());
}

} // namespace
} // namespace pelorin
