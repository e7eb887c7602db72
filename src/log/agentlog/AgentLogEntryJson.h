/*
 * Converts log records to JSON and back through to_json and from_json overloads that call each
 * other from entry to file report to issue. The helpers in agentlogjson check each value's type
 * before reading it and throw on a mismatch, and nested extends the error's member path as it
 * passes up through the arrays. Each record decoder fills a local object and moves it to the
 * target last, so a failed decode leaves the target as it was.
 */
#pragma once
// JSON coding of the agent log records, for nlohmann::json and
// nlohmann::ordered_json alike (found by argument-dependent lookup, so
// `json j = entry;` and `j.get<AgentLogEntry>()` work).
//
// Encoding writes every field under its own name in declaration order and
// leaves absent optionals out (never null); dates are seconds since
// 2001-01-01 UTC, written as an integer when they have no fraction (the
// instant 2001-01-01T00:00:01Z is the number 1). Decoding requires every
// non-optional field, accepts an absent or null optional, and reads the
// enumerations only from their raw values; a failure throws
// AgentLogJsonError naming the member.
//
// Include this only where JSON is written or read: it brings in nlohmann.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "log/agentlog/AgentLogEntry.h"

namespace pelorin {

// Carries the failing member's path beside the readable message. The path is empty when the value
// itself was not an object, and nested relies on that to tell the two cases apart.
class AgentLogJsonError : public std::runtime_error {
public:
    AgentLogJsonError(std::string member, const std::string& message)
        : std::runtime_error(message), member_(std::move(member)) {}
    // The member that failed, as keys joined by "." ("syntaxReports.issues.line").
    const std::string& member() const { return member_; }

private:
    std::string member_;
};

namespace agentlogjson {

// Writes 1.0 as the integer 1 and 1.5 as a fraction. The bound of 9.0e15 lies just under 2^53, so
// each whole number that takes the integer path is exact in a double and fits std::int64_t. JSON
// has no form for NaN or infinity, so these are written as 0.0, the reference date.
template <class J>
J dateToJson(Date date) {
    const double seconds = date.secondsSinceReferenceDate;
    if (std::isfinite(seconds) && seconds == std::floor(seconds) && std::fabs(seconds) < 9.0e15) {
        return J(static_cast<std::int64_t>(seconds));
    }
    return J(std::isfinite(seconds) ? seconds : 0.0);
}

// The returned reference points into the object, which must outlive it. Wrong container, absent
// key and null each get their own message; only the first leaves the member name empty.
template <class J>
const J& member(const J& object, const char* key) {
    if (!object.is_object()) throw AgentLogJsonError("", "The value is not a JSON object.");
    auto it = object.find(key);
    if (it == object.end()) throw AgentLogJsonError(key, std::string("The field \"") + key + "\" is required.");
    if (it->is_null()) throw AgentLogJsonError(key, std::string("The field \"") + key + "\" was null.");
    return *it;
}

// Absent and null both give a null pointer, so callers need not tell them apart. Otherwise the
// pointer refers into the object.
template <class J>
const J* optionalMember(const J& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// Being noreturn lets the readers below end in this call without a return value.
[[noreturn]] inline void wrongType(const char* key) {
    throw AgentLogJsonError(key, std::string("The field \"") + key + "\" is the wrong type.");
}

template <class J>
std::string readString(const J& value, const char* key) {
    if (!value.is_string()) wrongType(key);
    return value.template get<std::string>();
}

template <class J>
std::int64_t readInteger(const J& value, const char* key) {
    // nlohmann's is_number_integer is also true for unsigned numbers, so this test comes first;
    // otherwise a value above the signed maximum would be converted without the range check.
    if (value.is_number_unsigned()) {
        auto v = value.template get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) wrongType(key);
        return static_cast<std::int64_t>(v);
    }
    if (value.is_number_integer()) return value.template get<std::int64_t>();
    if (value.is_number_float()) {
        double d = value.template get<double>();
        // Accepts 3.0 as 3 and refuses 3.5. The bound is a little below 2^63, about 9.22e18, which
        // keeps the cast defined; NaN fails the floor comparison and infinity fails the bound.
        if (d == std::floor(d) && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(d);
    }
    wrongType(key);
}

// A negative number such as -1 is held as a signed integer, matches neither branch and ends in
// wrongType.
template <class J>
std::uint64_t readUnsigned(const J& value, const char* key) {
    if (value.is_number_unsigned()) return value.template get<std::uint64_t>();
    if (value.is_number_float()) {
        double d = value.template get<double>();
        // The bound stays below 2^64, about 1.84e19, so the cast cannot overflow.
        if (d >= 0 && d == std::floor(d) && d < 1.8e19) return static_cast<std::uint64_t>(d);
    }
    wrongType(key);
}

template <class J>
bool readBool(const J& value, const char* key) {
    if (!value.is_boolean()) wrongType(key);
    return value.template get<bool>();
}

// Only absence and null count as "no value"; a present value of another type still throws.
template <class J>
std::optional<std::string> readOptionalString(const J& object, const char* key) {
    if (const J* v = optionalMember(object, key)) return readString(*v, key);
    return std::nullopt;
}

// Runs `read`, prefixing the member path of a failure with `prefix`.
template <class F>
auto nested(const std::string& prefix, F&& read) {
    try {
        return read();
    } catch (const AgentLogJsonError& e) {
        // For an issue whose line is text, the inner call turns "line" into "issues.line" and the
        // outer one makes it "syntaxReports.issues.line". The path holds no array index. An item
        // that is not an object has an empty member, so the prefix alone is used.
        std::string path = e.member().empty() ? prefix : prefix + "." + e.member();
        std::string what = e.what();
        auto quoted = "\"" + e.member() + "\"";
        auto at = e.member().empty() ? std::string::npos : what.find(quoted);
        // Rewrites the quoted name in the message as well, so that text and member agree. The next
        // level out searches for this longer name and finds it.
        if (at != std::string::npos) what.replace(at, quoted.size(), "\"" + path + "\"");
        throw AgentLogJsonError(path, what);
    }
}

}  // namespace agentlogjson

// Writes the raw text, where nlohmann would by default store an enumeration as its number.
template <class J>
void to_json(J& j, AgentLogSeverity severity) {
    j = std::string(rawValue(severity));
}

template <class J>
void to_json(J& j, AgentLogEntryKind kind) {
    j = std::string(rawValue(kind));
}

template <class J>
void to_json(J& j, const AgentSyntaxIssue& issue) {
    // Starting from a fresh object discards whatever the target held, and with ordered_json the
    // order of the assignments below becomes the order of the output.
    j = J::object();
    j["reason"] = issue.reason;
    j["line"] = issue.line;
    j["column"] = issue.column;
    j["evidence"] = issue.evidence;
    if (issue.ruleName) j["ruleName"] = *issue.ruleName;
    j["isStoppingError"] = issue.isStoppingError;
}

template <class J>
void to_json(J& j, const AgentSyntaxFileReport& report) {
    j = J::object();
    j["path"] = report.path;
    j["lineCount"] = report.lineCount;
    j["presentsIssues"] = report.presentsIssues;
    // Created as an array so that a report without issues writes [] and not null, which the
    // decoder would refuse.
    J issues = J::array();
    for (const auto& issue : report.issues) {
        J item;
        to_json(item, issue);
        issues.push_back(std::move(item));
    }
    j["issues"] = std::move(issues);
    // Written as stored, not counted from the list, because the list may hold fewer issues than
    // were found.
    j["totalIssueCount"] = report.totalIssueCount;
}

template <class J>
void to_json(J& j, const AgentLogEntry& entry) {
    j = J::object();
    j["cursor"] = entry.cursor;
    j["timestamp"] = agentlogjson::dateToJson<J>(entry.timestamp);
    j["kind"] = std::string(rawValue(entry.kind));
    j["severity"] = std::string(rawValue(entry.severity));
    j["title"] = entry.title;
    j["message"] = entry.message;
    j["projectName"] = entry.projectName;
    if (entry.projectPath) j["projectPath"] = *entry.projectPath;
    if (entry.inputPath) j["inputPath"] = *entry.inputPath;
    if (entry.outputPath) j["outputPath"] = *entry.outputPath;
    J reports = J::array();
    for (const auto& report : entry.syntaxReports) {
        J item;
        to_json(item, report);
        reports.push_back(std::move(item));
    }
    j["syntaxReports"] = std::move(reports);
    j["totalSyntaxIssueCount"] = entry.totalSyntaxIssueCount;
}

// Errors name the member "severity" whatever key the value was stored under, which fits its one
// use in AgentLogEntry.
template <class J>
void from_json(const J& j, AgentLogSeverity& severity) {
    if (!j.is_string()) agentlogjson::wrongType("severity");
    auto parsed = agentLogSeverityFromRaw(j.template get<std::string>());
    if (!parsed) throw AgentLogJsonError("severity", "The field \"severity\" could not be read.");
    severity = *parsed;
}

template <class J>
void from_json(const J& j, AgentLogEntryKind& kind) {
    if (!j.is_string()) agentlogjson::wrongType("kind");
    auto parsed = agentLogEntryKindFromRaw(j.template get<std::string>());
    if (!parsed) throw AgentLogJsonError("kind", "The field \"kind\" could not be read.");
    kind = *parsed;
}

// The first member call also rejects a value that is not an object, before the optional field is
// looked up.
template <class J>
void from_json(const J& j, AgentSyntaxIssue& issue) {
    using namespace agentlogjson;
    AgentSyntaxIssue out;
    out.reason = readString(member(j, "reason"), "reason");
    out.line = readInteger(member(j, "line"), "line");
    out.column = readInteger(member(j, "column"), "column");
    out.evidence = readString(member(j, "evidence"), "evidence");
    out.ruleName = readOptionalString(j, "ruleName");
    out.isStoppingError = readBool(member(j, "isStoppingError"), "isStoppingError");
    issue = std::move(out);
}

template <class J>
void from_json(const J& j, AgentSyntaxFileReport& report) {
    using namespace agentlogjson;
    AgentSyntaxFileReport out;
    out.path = readString(member(j, "path"), "path");
    out.lineCount = readInteger(member(j, "lineCount"), "lineCount");
    out.presentsIssues = readBool(member(j, "presentsIssues"), "presentsIssues");
    const J& issues = member(j, "issues");
    if (!issues.is_array()) wrongType("issues");
    for (const auto& item : issues) {
        // Each issue is decoded inside nested so that its errors gain the "issues" prefix; the
        // first bad item ends the whole decode.
        out.issues.push_back(nested("issues", [&] {
            AgentSyntaxIssue issue;
            from_json(item, issue);
            return issue;
        }));
    }
    // Not compared with the number of issues read, since the total may rightly be larger.
    out.totalIssueCount = readInteger(member(j, "totalIssueCount"), "totalIssueCount");
    report = std::move(out);
}

template <class J>
void from_json(const J& j, AgentLogEntry& entry) {
    using namespace agentlogjson;
    AgentLogEntry out;
    out.cursor = readUnsigned(member(j, "cursor"), "cursor");
    const J& timestamp = member(j, "timestamp");
    // Integers and fractions are both accepted, because the encoder writes either form.
    if (!timestamp.is_number()) wrongType("timestamp");
    out.timestamp = Date{timestamp.template get<double>()};
    // No nested call is needed for these two: their overloads already name the field as it appears
    // in the entry.
    from_json(member(j, "kind"), out.kind);
    from_json(member(j, "severity"), out.severity);
    out.title = readString(member(j, "title"), "title");
    out.message = readString(member(j, "message"), "message");
    out.projectName = readString(member(j, "projectName"), "projectName");
    out.projectPath = readOptionalString(j, "projectPath");
    out.inputPath = readOptionalString(j, "inputPath");
    out.outputPath = readOptionalString(j, "outputPath");
    const J& reports = member(j, "syntaxReports");
    if (!reports.is_array()) wrongType("syntaxReports");
    for (const auto& item : reports) {
        out.syntaxReports.push_back(nested("syntaxReports", [&] {
            AgentSyntaxFileReport report;
            from_json(item, report);
            return report;
        }));
    }
    out.totalSyntaxIssueCount = readInteger(member(j, "totalSyntaxIssueCount"), "totalSyntaxIssueCount");
    // Reached only when all fields were read, so the caller never sees a partly decoded entry.
    entry = std::move(out);
}

}  // namespace pelorin
