/*
 * Condenses a page of agent log entries into the distinct files processed, the warnings and errors
 * found, and flags for what was left out, and gives the report, the log query and the log page
 * their JSON members. The overload taking a ring fetches one page and hands it to the overload
 * taking a page, which does all the counting. Each membersOf table pairs JSON names with fields,
 * so a new field stays out of the JSON until its table names it.
 */
#include "agent/wire/AgentWorkReport.h"

#include "agent/wire/AgentWireRecords.h"
#include "log/agentlog/AgentLogEntryJson.h"

#include <unordered_set>

namespace pelorin {

AgentWorkReport AgentWorkReportBuilder::report(const AgentLogPage& page, std::uint64_t cursorBefore,
                                               std::vector<std::string> requestedPaths, bool timedOut) {
    AgentWorkReport r;
    r.cursorBefore = cursorBefore;
    r.cursorAfter = page.nextCursor;
    r.requestedPaths = std::move(requestedPaths);
    // Decides by exact string whether a path is new, so /a.scss and /A.scss are two files. The
    // list could not decide this, as it stops growing at its limit.
    std::unordered_set<std::string> seen;
    for (const auto& entry : page.entries) {
        if (entry.kind == AgentLogEntryKind::fileProcessed && entry.inputPath) {
            if (seen.insert(*entry.inputPath).second) {
                ++r.compiledFileCount;
                // The count runs on past the limit: 250 distinct paths give a count of 250 and a
                // list of the first 200.
                if (r.compiledPaths.size() < maximumListedCompiledPaths) r.compiledPaths.push_back(*entry.inputPath);
            }
        }
        // Independent of the test above, so a processed file with a warning adds to both the files
        // and the problems.
        if (entry.severity == AgentLogSeverity::warning || entry.severity == AgentLogSeverity::error) {
            if (entry.severity == AgentLogSeverity::warning) ++r.warningCount;
            else ++r.errorCount;
            if (r.problems.size() < maximumListedProblems) r.problems.push_back(entry);
        }
    }
    // Compares what was listed with what was counted: 150 warnings and 100 errors list 200 of 250,
    // which gives true, while exactly 200 problems give false.
    r.problemsTruncated = static_cast<std::int64_t>(r.problems.size()) < r.errorCount + r.warningCount;
    r.logTruncated = page.truncated;
    r.timedOut = timedOut;
    return r;
}

AgentWorkReport AgentWorkReportBuilder::report(const AgentLogRing& ring, std::uint64_t cursorBefore,
                                               std::vector<std::string> requestedPaths, bool timedOut) {
    // One page is all that is read, so the counts do not cover entries beyond it.
    AgentLogPage page = ring.page(AgentLogQuery(cursorBefore, AgentLogQuery::kMaximumLimit));
    return report(page, cursorBefore, std::move(requestedPaths), timedOut);
}

using namespace wirejson;

namespace {

// Log entries are coded by their own JSON coding (a tree each); a failure
// to read one is corrupt data at the member it names.
struct LogEntryCoding {
    using Value = AgentLogEntry;
    Json tree(const AgentLogEntry& e) const { return Json(e); }
    void text(std::string& out, const AgentLogEntry& e) const { out += dump(Json(e)); }
    AgentLogEntry read(const Json& j, const CodingPath& path) const {
        try {
            return j.get<AgentLogEntry>();
        } catch (const AgentLogJsonError& error) {
            CodingPath p = path;
            if (!error.member().empty()) {
                const std::string& m = error.member();
                std::size_t start = 0;
                // Splits a dotted member name into one step each, so "a.b" adds "a" and then "b".
                // An empty name adds no step, which leaves the error at the entry itself.
                while (true) {
                    auto dot = m.find('.', start);
                    p.push_back(m.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
                    if (dot == std::string::npos) break;
                    start = dot + 1;
                }
            }
            throwDataCorrupted(p, error.what());
        }
    }
};

auto membersOf(const AgentWorkReport*) {
    using R = AgentWorkReport;
    return std::tuple{required("cursorBefore", &R::cursorBefore),
                      required("cursorAfter", &R::cursorAfter),
                      required("requestedPaths", &R::requestedPaths),
                      required("compiledPaths", &R::compiledPaths),
                      required("compiledFileCount", &R::compiledFileCount),
                      required("problems", &R::problems, ListCoding<LogEntryCoding>{}),
                      required("errorCount", &R::errorCount),
                      required("warningCount", &R::warningCount),
                      required("problemsTruncated", &R::problemsTruncated),
                      required("logTruncated", &R::logTruncated),
                      required("timedOut", &R::timedOut)};
}

auto membersOf(const AgentLogQuery*) {
    using R = AgentLogQuery;
    return std::tuple{defaulted("since", &R::since), defaulted("limit", &R::limit).adjusted(AgentLogQuery::clampLimit),
                      optional("projectPath", &R::projectPath, filePath()),
                      optional("minimumSeverity", &R::minimumSeverity, rawEnum(agentLogSeverityFromRaw))};
}

auto membersOf(const AgentLogPage*) {
    using R = AgentLogPage;
    return std::tuple{required("entries", &R::entries, ListCoding<LogEntryCoding>{}),
                      required("nextCursor", &R::nextCursor),
                      required("oldestAvailableCursor", &R::oldestAvailableCursor),
                      required("newestCursor", &R::newestCursor),
                      required("truncated", &R::truncated)};
}

} // namespace

PELORIN_WIRE_TEXT_RECORD(AgentWorkReport)
PELORIN_WIRE_RECORD(AgentLogQuery)
PELORIN_WIRE_RECORD(AgentLogPage)

} // namespace pelorin
