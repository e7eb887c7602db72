#include "agent/wire/AgentWorkReport.h"

#include "agent/wire/AgentJsonText.h"
#include "agent/wire/AgentWireCodingImpl.h"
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
    std::unordered_set<std::string> seen;
    for (const auto& entry : page.entries) {
        if (entry.kind == AgentLogEntryKind::fileProcessed && entry.inputPath) {
            if (seen.insert(*entry.inputPath).second) {
                ++r.compiledFileCount;
                if (r.compiledPaths.size() < maximumListedCompiledPaths) r.compiledPaths.push_back(*entry.inputPath);
            }
        }
        if (entry.severity == AgentLogSeverity::warning || entry.severity == AgentLogSeverity::error) {
            if (entry.severity == AgentLogSeverity::warning) ++r.warningCount;
            else ++r.errorCount;
            if (r.problems.size() < maximumListedProblems) r.problems.push_back(entry);
        }
    }
    r.problemsTruncated = static_cast<std::int64_t>(r.problems.size()) < r.errorCount + r.warningCount;
    r.logTruncated = page.truncated;
    r.timedOut = timedOut;
    return r;
}

AgentWorkReport AgentWorkReportBuilder::report(const AgentLogRing& ring, std::uint64_t cursorBefore,
                                               std::vector<std::string> requestedPaths, bool timedOut) {
    AgentLogPage page = ring.page(AgentLogQuery(cursorBefore, AgentLogQuery::kMaximumLimit));
    return report(page, cursorBefore, std::move(requestedPaths), timedOut);
}

using namespace wirejson;

namespace {
Json entryToJson(const AgentLogEntry& e) {
    Json j = e;
    return j;
}
AgentLogEntry readEntry(const Json& j, const CodingPath& path) {
    try {
        return j.get<AgentLogEntry>();
    } catch (const AgentLogJsonError& error) {
        CodingPath p = path;
        if (!error.member().empty()) {
            std::string m = error.member();
            std::size_t start = 0;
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
std::vector<AgentLogEntry> readEntries(const Json& j, const CodingPath& path) {
    return readArray<AgentLogEntry>(j, path, readEntry);
}
} // namespace

// Log entries are written through their own JSON coding (a tree each).
template <class Members>
void jsonMembers(const AgentWorkReport& r, Members& m) {
    m("cursorBefore", r.cursorBefore);
    m("cursorAfter", r.cursorAfter);
    m("requestedPaths", r.requestedPaths);
    m("compiledPaths", r.compiledPaths);
    m("compiledFileCount", r.compiledFileCount);
    m("problems", r.problems);
    m("errorCount", r.errorCount);
    m("warningCount", r.warningCount);
    m("problemsTruncated", r.problemsTruncated);
    m("logTruncated", r.logTruncated);
    m("timedOut", r.timedOut);
}
Json toJson(const AgentWorkReport& r) { return treeOf(r); }
void writeJson(std::string& out, const AgentWorkReport& r) { writeObject(out, r); }
AgentWorkReport fromJson(const Json& j, const CodingPath& path, AgentWorkReport*) {
    ObjectReader r(j, path);
    AgentWorkReport w;
    w.cursorBefore = r.requiredUInt("cursorBefore");
    w.cursorAfter = r.requiredUInt("cursorAfter");
    w.requestedPaths = r.requiredStringList("requestedPaths");
    w.compiledPaths = r.requiredStringList("compiledPaths");
    w.compiledFileCount = r.requiredInt("compiledFileCount");
    w.problems = r.required<std::vector<AgentLogEntry>>("problems", readEntries);
    w.errorCount = r.requiredInt("errorCount");
    w.warningCount = r.requiredInt("warningCount");
    w.problemsTruncated = r.requiredBool("problemsTruncated");
    w.logTruncated = r.requiredBool("logTruncated");
    w.timedOut = r.requiredBool("timedOut");
    return w;
}

Json toJson(const AgentLogQuery& q) {
    Json j = Json::object();
    j["since"] = q.since;
    j["limit"] = q.limit;
    if (q.projectPath) j["projectPath"] = *q.projectPath;
    if (q.minimumSeverity) j["minimumSeverity"] = rawValue(*q.minimumSeverity);
    return j;
}
AgentLogQuery fromJson(const Json& j, const CodingPath& path, AgentLogQuery*) {
    ObjectReader r(j, path);
    auto since = r.unsignedInteger("since").value_or(0);
    auto limit = r.integer("limit").value_or(AgentLogQuery::kDefaultLimit);
    auto projectPath = r.pathString("projectPath");
    auto severity = r.optional<AgentLogSeverity>("minimumSeverity", enumReader(agentLogSeverityFromRaw));
    return AgentLogQuery(since, limit, std::move(projectPath), severity);
}

Json toJson(const AgentLogPage& p) {
    Json j = Json::object();
    j["entries"] = arrayToJson(p.entries, entryToJson);
    j["nextCursor"] = p.nextCursor;
    j["oldestAvailableCursor"] = p.oldestAvailableCursor;
    j["newestCursor"] = p.newestCursor;
    j["truncated"] = p.truncated;
    return j;
}
AgentLogPage fromJson(const Json& j, const CodingPath& path, AgentLogPage*) {
    ObjectReader r(j, path);
    AgentLogPage p;
    p.entries = r.required<std::vector<AgentLogEntry>>("entries", readEntries);
    p.nextCursor = r.requiredUInt("nextCursor");
    p.oldestAvailableCursor = r.requiredUInt("oldestAvailableCursor");
    p.newestCursor = r.requiredUInt("newestCursor");
    p.truncated = r.requiredBool("truncated");
    return p;
}

PELORIN_AGENT_CODING(AgentWorkReport)
PELORIN_AGENT_CODING(AgentLogQuery)
PELORIN_AGENT_CODING(AgentLogPage)

} // namespace pelorin
