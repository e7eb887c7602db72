/*
 * Checks the JSON form of the log records in both directions: full round trips, key order, omitted
 * optionals and the member named by each kind of failure. Most tests start from fullEntry and
 * alter the record or its JSON, so what they observe comes from that change.
 */
#include "log/agentlog/AgentLogEntryJson.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

AgentLogEntry fullEntry() {
    AgentLogEntry entry;
    entry.cursor = 12;
    entry.timestamp = Date{1.5};
    entry.kind = AgentLogEntryKind::fileProcessed;
    entry.severity = AgentLogSeverity::warning;
    entry.title = "/css/main.scss";
    entry.message = "Done.";
    entry.projectName = "Site";
    entry.projectPath = "/home/a/Site";
    entry.inputPath = "/home/a/Site/css/main.scss";
    entry.outputPath = "/home/a/Site/css/main.css";
    AgentSyntaxFileReport report;
    report.path = "/home/a/Site/js/a.js";
    report.lineCount = 40;
    report.presentsIssues = false;
    report.issues.push_back({"Missing semicolon.", 3, 7, "let a = 1", std::string("semi"), false});
    report.issues.push_back({"Stopped.", 9, 1, "}", std::nullopt, true});
    report.totalIssueCount = 2;
    entry.syntaxReports.push_back(report);
    entry.totalSyntaxIssueCount = 2;
    return entry;
}

// Runs through both JSON types because the coding functions are templates and each type gets its
// own instantiation.
TEST(AgentLogEntryJson, RoundTripsEveryField) {
    AgentLogEntry entry = fullEntry();
    json j = entry;
    EXPECT_EQ(j.get<AgentLogEntry>(), entry);
    ordered_json o = entry;
    EXPECT_EQ(o.get<AgentLogEntry>(), entry);
}

// Needs ordered_json, which keeps insertion order; plain json sorts its keys and would hide a
// change in the sequence.
TEST(AgentLogEntryJson, WritesFieldsInDeclarationOrder) {
    ordered_json o = fullEntry();
    std::vector<std::string> keys;
    for (auto it = o.begin(); it != o.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"cursor", "timestamp", "kind", "severity", "title",
                                              "message", "projectName", "projectPath", "inputPath",
                                              "outputPath", "syntaxReports",
                                              "totalSyntaxIssueCount"}));
}

TEST(AgentLogEntryJson, LeavesAbsentOptionalsOutAndWritesWholeSecondsAsIntegers) {
    AgentLogEntry entry;
    entry.kind = AgentLogEntryKind::appMessage;
    entry.timestamp = Date{1};  // 2001-01-01T00:00:01Z
    AgentSyntaxFileReport report;
    // The missing rule name puts an absent optional at the innermost level too, so the search for
    // "null" covers nested records.
    report.issues.push_back({"r", 1, 1, "e", std::nullopt, false});
    entry.syntaxReports.push_back(report);
    std::string text = json(entry).dump();
    EXPECT_EQ(text.find("projectPath"), std::string::npos);
    EXPECT_EQ(text.find("inputPath"), std::string::npos);
    EXPECT_EQ(text.find("outputPath"), std::string::npos);
    EXPECT_EQ(text.find("ruleName"), std::string::npos);
    EXPECT_EQ(text.find("null"), std::string::npos);
    // The comma after the 1 matters: it rules out 1.0, which a date written as a floating-point
    // number would give.
    EXPECT_NE(text.find("\"timestamp\":1,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"kind\":\"appMessage\""), std::string::npos);
}

// Each case breaks one thing in a valid document and states the member path the error must carry.
// Paths into arrays list only the keys, so the first issue of the first report gives
// "syntaxReports.issues.line". The "FileProcessed" case differs from a valid kind only in its
// first letter.
TEST(AgentLogEntryJson, DecodingFailures) {
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        const char* member;
    };
    const Case cases[] = {
        {"unknown severity", [](json& j) { j["severity"] = "fatal"; }, "severity"},
        {"unknown kind", [](json& j) { j["kind"] = "FileProcessed"; }, "kind"},
        {"missing title", [](json& j) { j.erase("title"); }, "title"},
        {"null message", [](json& j) { j["message"] = nullptr; }, "message"},
        {"negative cursor", [](json& j) { j["cursor"] = -1; }, "cursor"},
        {"timestamp as text", [](json& j) { j["timestamp"] = "2001-01-01"; }, "timestamp"},
        {"issue line as text",
         [](json& j) { j["syntaxReports"][0]["issues"][0]["line"] = "3"; },
         "syntaxReports.issues.line"},
        {"report without path", [](json& j) { j["syntaxReports"][0].erase("path"); }, "syntaxReports.path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case so that one change cannot affect the next.
        json j = fullEntry();
        c.change(j);
        try {
            (void)j.get<AgentLogEntry>();
            // Reached only when decoding did not throw. An exception of another type is not caught
            // here and fails the test as well.
            ADD_FAILURE() << "decoded";
        } catch (const AgentLogJsonError& e) {
            EXPECT_EQ(e.member(), c.member) << e.what();
        }
    }
}

// Covers null and absence at the entry level and null inside a nested issue. The output path is
// left alone to show that a present optional is still read.
TEST(AgentLogEntryJson, OptionalsMayBeNullOrAbsent) {
    json j = fullEntry();
    j["projectPath"] = nullptr;
    j.erase("inputPath");
    j["syntaxReports"][0]["issues"][0]["ruleName"] = nullptr;
    AgentLogEntry decoded = j.get<AgentLogEntry>();
    EXPECT_FALSE(decoded.projectPath);
    EXPECT_FALSE(decoded.inputPath);
    EXPECT_TRUE(decoded.outputPath);
    EXPECT_FALSE(decoded.syntaxReports[0].issues[0].ruleName);
}

TEST(AgentLogSeverity, OrderAndRawValues) {
    EXPECT_LT(AgentLogSeverity::success, AgentLogSeverity::warning);
    EXPECT_LT(AgentLogSeverity::warning, AgentLogSeverity::error);
    // Walking the arrays checks that each listed value has a text of its own: two values sharing
    // one would both parse to the first, and the second would fail.
    for (auto s : kAllAgentLogSeverities) EXPECT_EQ(agentLogSeverityFromRaw(rawValue(s)), s);
    for (auto k : kAllAgentLogEntryKinds) EXPECT_EQ(agentLogEntryKindFromRaw(rawValue(k)), k);
    EXPECT_FALSE(agentLogSeverityFromRaw("Success"));
}

}  // namespace
}  // namespace pelorin
