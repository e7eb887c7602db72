/*
 * Checks the exact status and bytes of agent replies. The later tests build records from an index,
 * using awkward strings and extreme numbers, and compare what AgentReply::success writes with the
 * same record sent through the tree encoder. That shows the two routes agree but not that either
 * is right, so ExactBodies also pins literal texts. The record builders depend only on their
 * index, so a failure reported with its index can be rebuilt alone.
 */
#include "agent/AgentReply.h"
#include "agent/AgentSchema.h"
#include "agent/wire/AgentSettingValue.h"
#include "agent/wire/AgentWireRecords.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace pelorin {
namespace {

using Json = nlohmann::json;

TEST(AgentReply, TransportRefusals) {
    // With no detail the message repeats the code's name, which is why the same word appears twice
    // in the expected body.
    auto r = AgentReply::failure(AgentTransportErrorCode::unknownEndpoint, std::nullopt);
    EXPECT_EQ(r.statusCode, 404);
    EXPECT_EQ(r.body, R"({"ok":false,"error":{"code":"unknownEndpoint","message":"unknownEndpoint"}})");
    r = AgentReply::failure(AgentTransportErrorCode::bodyTooLarge, std::string("too big"));
    EXPECT_EQ(r.statusCode, 413);
    EXPECT_EQ(Json::parse(r.body)["error"]["message"], "too big");
    // A failure leaves the result member out altogether rather than writing it as null; the
    // success test below checks the same for error.
    EXPECT_FALSE(Json::parse(r.body).contains("result"));
}

TEST(AgentReply, Successes) {
    auto r = AgentReply::success(AgentEmptyResult{});
    EXPECT_EQ(r.statusCode, 200);
    EXPECT_EQ(r.body, R"({"ok":true,"result":{}})");
    auto schema = Json::parse(AgentReply::success(AgentSchema::current()).body);
    EXPECT_EQ(schema["result"]["version"], "1");
    // The count is pinned, so adding an endpoint to the schema or removing one fails here until
    // the number is changed too.
    EXPECT_EQ(schema["result"]["endpoints"].size(), 40u);
    EXPECT_FALSE(schema.contains("error"));
}

TEST(AgentReply, NonFiniteNumbersGiveTheFixedBody) {
    // JSON has no notation for NaN, so this value cannot be encoded and the whole reply is
    // replaced, status included.
    AgentSettingValueMap values{{"x", AgentSettingValue::decimal(NAN)}};
    auto r = AgentReply::success(values);
    EXPECT_EQ(r.statusCode, 500);
    EXPECT_EQ(r.body, R"({"ok":false,"error":{"code":"encodingFailed","message":"Pelorin could not encode its reply."}})");
    // The length is checked on both the reply and the constant, so a stray byte or a changed
    // wording shows up even if both change together.
    EXPECT_EQ(r.body.size(), 94u);
    EXPECT_EQ(std::strlen(AgentReply::encodingFailedBody), 94u);
}

// ---- replies written straight as text ----

// Texts that stress the string writer: quotes, backslashes, slashes, every
// kind of control character, non-ASCII, and malformed UTF-8 of each sort
// (stray continuation, overlong, surrogate, beyond U+10FFFF, cut short).
const std::vector<std::string>& awkwardTexts() {
    // The text with a NUL needs its explicit length of 8 (3 + 1 + 4 bytes), since the constructor
    // from a plain literal would stop at the NUL. The byte-order mark is split from "bom" because
    // a hex escape takes in as many hex digits as follow, and "b" is one.
    static const std::vector<std::string> texts = {
        "",
        "plain",
        "/p/src/app.scss",
        "quote\"inside",
        "back\\slash\\",
        "</script>",
        "tab\tnew\nline\rcr\bbs\fff",
        std::string("nul\0byte", 8),
        "\x01\x1f\x7f",
        "caf\xc3\xa9 \xe2\x80\x94 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",
        ("\xef\xbb\xbf" "bom"),
        "\xff",
        ("\x80" "x"),
        "cut\xc3",
        "ab\xe2\x82",
        "\xe0\x80\xaf",
        ("\xc0\xaf" "overlong slash"),
        ("\xed\xa0\x80" "surrogate"),
        ("\xf4\x90\x80\x80" "beyond"),
        "x\xe2\x28\xa1y",
        "\xf0\x9f\x98",
        "\xf0\x9f\x98/",
    };
    return texts;
}

// The index wraps round the 22 texts, so callers may pass offsets such as i + 7 freely:
// awkward(22) is the empty string again, and awkward(25) is the one with the quote inside.
const std::string& awkward(std::size_t i) { return awkwardTexts()[i % awkwardTexts().size()]; }

// The members vary with different remainders of i, so that flags and optional members meet in many
// combinations. For i = 4 the path is "/p/back\slash\/f4.scss", the language is "</script>", there
// is no output path, and outputIsOutsideProject is true.
AgentFileSummary fileSummary(std::size_t i) {
    AgentFileSummary s;
    s.path = "/p/" + awkward(i) + "/f" + std::to_string(i) + ".scss";
    s.relativePath = awkward(i + 3);
    s.isFolder = i % 5 == 0;
    // Multiples of 3 leave the language absent, remainder 2 makes it present but empty, and
    // remainder 1 takes an awkward text. Both encoders have to treat the empty one alike.
    if (i % 3 != 0) s.language = i % 3 == 1 ? awkward(i + 1) : std::string();
    // The remainders 0 to 2 are cast straight to the enum, so they reach three different actions
    // only while the enumerators have those values.
    s.outputAction = static_cast<AgentOutputAction>(i % 3);
    // An empty output path is left out, like an absent one.
    if (i % 4 == 1) s.outputPath = std::string();
    else if (i % 4 >= 2) s.outputPath = "/p/out/" + awkward(i + 5);
    s.outputPathIsChosen = i % 2 == 0;
    s.outputActionIsChosen = i % 7 == 3;
    s.outputIsOutsideProject = i % 11 == 4;
    s.isShadowItem = i % 13 == 5;
    s.isSkipped = i % 17 == 6;
    s.exists = i % 2 == 1;
    return s;
}

AgentLogEntry logEntry(std::size_t i) {
    AgentLogEntry e;
    e.cursor = i == 0 ? std::numeric_limits<std::uint64_t>::max() : i;
    // Odd entries get a fraction and even ones a whole number: i = 3 gives 4.5 and i = 2 gives
    // 800000002. Both shapes of double are thus compared.
    e.timestamp = Date{i % 2 ? 1.5 * static_cast<double>(i) : 8.0e8 + static_cast<double>(i)};
    e.kind = kAllAgentLogEntryKinds[i % kAllAgentLogEntryKinds.size()];
    e.severity = kAllAgentLogSeverities[i % kAllAgentLogSeverities.size()];
    e.title = awkward(i);
    e.message = awkward(i + 2);
    e.projectName = awkward(i + 4);
    if (i % 2) e.projectPath = "/p";
    if (i % 3) e.inputPath = "/p/" + awkward(i + 6);
    if (i % 4 == 1) e.outputPath = "/p/out";
    // Only even entries carry a syntax report. Its first issue has a negative line and no rule
    // name, the second has a rule name and empty evidence, so the optional member is seen both
    // ways.
    if (i % 2 == 0) {
        AgentSyntaxFileReport report;
        report.path = "/p/a.js";
        report.lineCount = static_cast<std::int64_t>(i) * 1000;
        report.issues.push_back(AgentSyntaxIssue{awkward(i + 7), -1, 4, "x = \"y\";", std::nullopt, true});
        report.issues.push_back(AgentSyntaxIssue{"r", 2, 0, "", std::string("no-undef"), false});
        // Deliberately larger than the two issues listed: an encoder must write the stored total
        // and not count the list.
        report.totalIssueCount = 150;
        e.syntaxReports.push_back(report);
    }
    e.totalSyntaxIssueCount = static_cast<std::int64_t>(i) * 3;
    return e;
}

AgentSettingValueMap settingValues(std::size_t i) {
    // The values cover negative zero, whole numbers, very large and very small magnitudes and the
    // smallest subnormal. The last literal is 2^53 + 1, which a double cannot hold, so it is
    // stored as 9007199254740992.
    const double decimals[] = {0.1, -0.0, 1.0, 100.0, 1e15, 1e16, 1e-5, 123456.789, -2.5, 1e300, 5e-324,
                               std::numeric_limits<double>::max(), 0.30000000000000004, 9007199254740993.0};
    AgentSettingValueMap values;
    values["absent"] = AgentSettingValue::absent();
    values[awkward(i)] = AgentSettingValue::text(awkward(i + 1));
    values["a/" + awkward(i + 2)] = AgentSettingValue::boolean(i % 2 == 0);
    // Remainder 0 gives the lowest 64-bit integer, 1 the highest and 2 a small negative number, so
    // i = 5 gives -5.
    values["int"] = AgentSettingValue::integer(i % 3 == 0   ? std::numeric_limits<std::int64_t>::min()
                                               : i % 3 == 1 ? std::numeric_limits<std::int64_t>::max()
                                                            : -static_cast<std::int64_t>(i));
    values["decimal"] = AgentSettingValue::decimal(decimals[i % std::size(decimals)]);
    // Odd indexes give an empty list; even ones give three items ending in an empty string, so
    // separators are checked around an empty item.
    values["list"] = AgentSettingValue::list(i % 2 ? std::vector<std::string>{}
                                                   : std::vector<std::string>{awkward(i + 3), "/x", ""});
    return values;
}

// Takes count texts in a row, wrapping like awkward. A count of zero gives an empty list, which
// several callers rely on to cover empty arrays.
std::vector<std::string> texts(std::size_t from, std::size_t count) {
    std::vector<std::string> out;
    for (std::size_t k = 0; k < count; ++k) out.push_back(awkward(from + k));
    return out;
}

// The envelope built as a JSON tree and written by the general encoder: the
// bytes every reply had before the direct writer, and must keep.
template <class R>
std::string treeReply(const R& result) {
    // Calls the tree functions directly and so does not depend on which encoder
    // AgentReply::success picks for R.
    return wirejson::dump(envelopeToJson(AgentEnvelope<R>::success(result)));
}

// The comparison tells something only for records with a direct text writer; for others
// AgentReply::success builds a tree as well, and both sides come from the same encoder.
template <class R>
void expectSameBytes(const std::vector<R>& records) {
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Adds the index to a failure message, which is what is needed to rebuild the failing
        // record.
        SCOPED_TRACE(i);
        AgentReply reply = AgentReply::success(records[i]);
        EXPECT_EQ(reply.statusCode, 200);
        EXPECT_EQ(reply.body, treeReply(records[i]));
    }
}

TEST(AgentReplyText, FileListsMatchTheTreeEncoderByteForByte) {
    std::vector<AgentFileList> lists;
    lists.push_back(AgentFileList{});
    // The list of two carries the extreme total and offset; the others get plain ones, such as
    // total 5000 and offset 100 for n = 100. The even sizes are marked truncated. The default list
    // pushed before covers an empty files array.
    for (std::size_t n : {1u, 2u, 100u, 257u}) {
        AgentFileList l;
        l.projectPath = "/p/" + awkward(n);
        for (std::size_t i = 0; i < n; ++i) l.files.push_back(fileSummary(i + n));
        l.total = n == 2 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(n) * 50;
        l.offset = n == 2 ? std::numeric_limits<std::int64_t>::min() : static_cast<std::int64_t>(n);
        l.truncated = n % 2 == 0;
        lists.push_back(std::move(l));
    }
    expectSameBytes(lists);
}

TEST(AgentReplyText, StatusesMatchTheTreeEncoderByteForByte) {
    std::vector<AgentStatus> statuses;
    for (std::size_t i = 0; i < 12; ++i) {
        AgentStatus s;
        s.isIndexing = i % 2 == 0;
        s.isCompiling = i % 3 == 0;
        s.isFileWatchingPaused = i % 4 == 0;
        // Reached for i = 1, 4, 7 and 10, where i / 3 is 0, 1, 2 and 3, so the four identifiers
        // below are used once apiece. Other statuses have no active build.
        if (i % 3 == 1) {
            // Upper-cased when it is a UUID, written as it is otherwise.
            const std::string ids[] = {"0f8fad5b-d9cb-469f-a165-70867728950e", "not-a-uuid/\"x\"", "", awkward(i)};
            s.activeBuild = AgentActiveBuild{ids[(i / 3) % 4], "/p/" + awkward(i), awkward(i + 1),
                                             i == 4 ? std::numeric_limits<std::int64_t>::min() : 10,
                                             static_cast<std::int64_t>(i)};
        }
        s.projectCount = i == 5 ? -1 : static_cast<std::int64_t>(i);
        s.frameworkCount = i == 7 ? std::numeric_limits<std::int64_t>::max() : 0;
        // Counters just above 2^53 catch a writer that goes through a double: for i = 1 it would
        // print 9007199254740992 instead of 9007199254740993. The largest unsigned value catches
        // one that goes through a signed integer.
        s.logCursor = i == 2 ? std::numeric_limits<std::uint64_t>::max() : (1ULL << 53) + i;
        statuses.push_back(s);
    }
    expectSameBytes(statuses);
}

TEST(AgentReplyText, SettingsOutcomesMatchTheTreeEncoderByteForByte) {
    std::vector<AgentSettingsOutcome> outcomes;
    outcomes.push_back(AgentSettingsOutcome{});
    // Forty rounds go past the 22 awkward texts and the 14 decimals, so both tables are used in
    // full. The two path lists vary from empty to two and three items.
    for (std::size_t i = 0; i < 40; ++i)
        outcomes.push_back(AgentSettingsOutcome{"/p/" + awkward(i), settingValues(i), texts(i, i % 3), texts(i + 1, i % 4)});
    expectSameBytes(outcomes);
}

TEST(AgentReplyText, WorkReportsMatchTheTreeEncoderByteForByte) {
    std::vector<AgentWorkReport> reports;
    reports.push_back(AgentWorkReport{});
    for (std::size_t i = 0; i < 12; ++i) {
        AgentWorkReport r;
        r.cursorBefore = i;
        r.cursorAfter = i == 3 ? std::numeric_limits<std::uint64_t>::max() : i * 7;
        r.requestedPaths = texts(i, i % 4);
        r.compiledPaths = texts(i + 2, i % 5);
        r.compiledFileCount = i == 5 ? std::numeric_limits<std::int64_t>::min() : static_cast<std::int64_t>(i);
        // Gives 0 to 3 problems, starting at entry i: report 3 holds entries 3, 4 and 5, so
        // reports with and without syntax details are nested inside lists.
        for (std::size_t k = 0; k < i % 4; ++k) r.problems.push_back(logEntry(i + k));
        r.errorCount = static_cast<std::int64_t>(i);
        // A negative count makes no sense as a total, but the member is signed and both encoders
        // have to print it alike.
        r.warningCount = -static_cast<std::int64_t>(i);
        r.problemsTruncated = i % 2 == 0;
        r.logTruncated = i % 3 == 0;
        r.timedOut = i % 5 == 0;
        reports.push_back(std::move(r));
    }
    expectSameBytes(reports);
}

// The exact text of one record of each kind, so that the member names, their
// order and what is left out cannot change unnoticed by either encoder.
TEST(AgentReplyText, ExactBodies) {
    AgentFileSummary file;
    file.path = "/p/a\"b.scss";
    file.relativePath = "a\"b.scss";
    file.language = "scss";
    file.outputPath = "/p/out/a\tb.css";
    file.outputActionIsChosen = true;
    file.exists = true;
    AgentFileSummary folder;
    // The first two bytes are a valid "é" and stay as they are; the lone 0xFF is malformed and is
    // expected as U+FFFD, the bytes EF BF BD.
    folder.path = "/p/\xc3\xa9\xff";
    folder.isFolder = true;
    folder.outputAction = AgentOutputAction::ignore;
    folder.outputPath = "";
    // Slashes are expected as "\/". The folder has neither language nor outputPath in its text:
    // the first was never set and the second is empty.
    EXPECT_EQ(AgentReply::success(AgentFileList{"/p", {file, folder}, 2, 0, true}).body, R"({"ok":true,"result":{"projectPath":"\/p","files":[{"path":"\/p\/a\"b.scss","relativePath":"a\"b.scss",)"
              R"("isFolder":false,"language":"scss","outputAction":"compile","outputPath":"\/p\/out\/a\tb.css",)"
              R"("outputPathIsChosen":false,"outputActionIsChosen":true,"outputIsOutsideProject":false,"isShadowItem":false,)"
              R"("isSkipped":false,"exists":true},{"path":"\/p\/)" "\xC3\xA9\xEF\xBF\xBD" R"(","relativePath":"","isFolder":true,)"
              R"("outputAction":"ignore","outputPathIsChosen":false,"outputActionIsChosen":false,"outputIsOutsideProject":false,)"
              R"("isShadowItem":false,"isSkipped":false,"exists":false}],"total":2,"offset":0,"truncated":true}})");

    // The lower-case UUID is expected in upper case, and the largest cursor in full digits, not in
    // exponent form.
    AgentStatus status{true, false, true,
                       AgentActiveBuild{"0f8fad5b-d9cb-469f-a165-70867728950e", "/p", "P", 10, 3}, -1, 2,
                       std::numeric_limits<std::uint64_t>::max()};
    EXPECT_EQ(AgentReply::success(status).body, R"({"ok":true,"result":{"isIndexing":true,"isCompiling":false,"isFileWatchingPaused":true,"activeBuild":)"
              R"({"identifier":"0F8FAD5B-D9CB-469F-A165-70867728950E","projectPath":"\/p","projectName":"P","itemsTotal":10,)"
              R"("itemsCompleted":3},"projectCount":-1,"frameworkCount":2,"logCursor":18446744073709551615}})");
    // Without an active build the member is missing from the text, not null.
    EXPECT_EQ(AgentReply::success(AgentStatus{}).body, R"({"ok":true,"result":{"isIndexing":false,"isCompiling":false,"isFileWatchingPaused":false,"projectCount":0,)"
              R"("frameworkCount":0,"logCursor":0}})");

    // The entries are listed out of order on purpose; the expected text has them sorted by key,
    // with "big" before "dec" and "neg0" after "list". An absent setting is still written, as
    // null, unlike an absent optional member of a record.
    AgentSettingsOutcome outcome{"/p",
                                 {{"a/b", AgentSettingValue::absent()},
                                  {"dec", AgentSettingValue::decimal(0.1)},
                                  {"int", AgentSettingValue::integer(std::numeric_limits<std::int64_t>::min())},
                                  {"list", AgentSettingValue::list({"x", "/y"})},
                                  {"neg0", AgentSettingValue::decimal(-0.0)},
                                  {"big", AgentSettingValue::decimal(1e300)},
                                  {"whole", AgentSettingValue::decimal(2.0)},
                                  {"t", AgentSettingValue::boolean(true)},
                                  {"txt", AgentSettingValue::text("q\"\\\x01")}},
                                 {"x"},
                                 {}};
    // The decimals keep what marks them as such: 2.0 does not become 2, and negative zero keeps
    // its sign.
    EXPECT_EQ(AgentReply::success(outcome).body, R"({"ok":true,"result":{"projectPath":"\/p","applied":{"a\/b":null,"big":1e+300,"dec":0.1,)"
              R"("int":-9223372036854775808,"list":["x","\/y"],"neg0":-0.0,"t":true,"txt":"q\"\\\u0001","whole":2.0},)"
              R"("propagatedSettings":["x"],"outputPathsStale":[]}})");

    // outputPath is left unset, so the expected text goes straight from inputPath to
    // syntaxReports.
    AgentLogEntry problem;
    problem.cursor = 4;
    problem.timestamp = Date{1.5};
    problem.kind = AgentLogEntryKind::fileProcessed;
    problem.severity = AgentLogSeverity::error;
    problem.title = "Failed";
    problem.message = "line 1";
    problem.projectName = "P";
    problem.projectPath = "/p";
    problem.inputPath = "/p/a.js";
    problem.syntaxReports.push_back(AgentSyntaxFileReport{"/p/a.js", 3, true, {AgentSyntaxIssue{"r", 1, 2, "e", "rule", false}}, 1});
    problem.totalSyntaxIssueCount = 1;
    // Filled in by position, so reordering the record's members changes what these values mean.
    // The empty compiledPaths is expected as [], not left out.
    AgentWorkReport work{1, std::numeric_limits<std::uint64_t>::max(), {"/a"}, {}, 0, {problem}, 1, 0, false, true, false};
    EXPECT_EQ(AgentReply::success(work).body, R"({"ok":true,"result":{"cursorBefore":1,"cursorAfter":18446744073709551615,"requestedPaths":["\/a"],)"
              R"("compiledPaths":[],"compiledFileCount":0,"problems":[{"cursor":4,"timestamp":1.5,"kind":"fileProcessed",)"
              R"("severity":"error","title":"Failed","message":"line 1","projectName":"P","projectPath":"\/p",)"
              R"("inputPath":"\/p\/a.js","syntaxReports":[{"path":"\/p\/a.js","lineCount":3,"presentsIssues":true,)"
              R"("issues":[{"reason":"r","line":1,"column":2,"evidence":"e","ruleName":"rule","isStoppingError":false}],)"
              R"("totalIssueCount":1}],"totalSyntaxIssueCount":1}],"errorCount":1,"warningCount":0,"problemsTruncated":false,)"
              R"("logTruncated":true,"timedOut":false}})");
}

TEST(AgentReplyText, NonFiniteNumbersGiveTheFixedBody) {
    // Both signs of NaN and of infinity are tried, since a check on one of them alone would let
    // the others through.
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (double d : bad) {
        // Members already written before the bad one must not leak into the body.
        AgentSettingsOutcome outcome{"/p", {{"a", AgentSettingValue::text("x")}, {"b", AgentSettingValue::decimal(d)}}, {}, {}};
        AgentReply reply = AgentReply::success(outcome);
        EXPECT_EQ(reply.statusCode, 500);
        EXPECT_EQ(reply.body, AgentReply::encodingFailedBody);
    }
}

} // namespace
} // namespace pelorin
