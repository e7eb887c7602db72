/*
 * Checks the wire coders against a table that pairs sample records with literal JSON text. row()
 * hides each record's type behind callables, so one loop can encode the sample, decode the
 * expected text and, where there is a direct text writer, run that as well. everyRecord() first
 * builds the shared samples with their texts, then splices those texts into the rows of the
 * records that contain them. The expected text is the common reference: encoder, decoder and
 * writer are each held to it and not to one another.
 */
#include "agent/wire/AgentWireRecords.h"

#include <gtest/gtest.h>

#include <functional>

namespace pelorin {
namespace {

// One record of every kind on the wire, with every optional member set and
// again as made by default: the exact text each one writes (the direct text
// writer too, where the record has one), and that reading the text gives
// the record back.
struct RecordCase {
    // Shown by SCOPED_TRACE when a check fails; it tells the rows apart, as they all fail at the
    // same source lines.
    std::string name;
    std::string json;
    // The callables carry the sample inside them, so the struct needs no template parameter and
    // records of different types fit in one vector.
    std::function<std::string()> encode;
    std::function<bool(const std::string&)> readsBack;
    // Gives nullopt for a record with no direct writer. row() sets it in either case, so it can be
    // called without a check.
    std::function<std::optional<std::string>()> text;
};

// Makes a table row from one sample. T is deduced from the argument and then fixes which overload
// encodes it and which type is decoded, so an argument of another type would test another coder. T
// needs an operator==, and must be copyable because std::function requires that of the lambdas
// that capture the sample.
template <class T>
RecordCase row(std::string name, T sample, std::string json) {
    RecordCase c;
    c.name = std::move(name);
    c.json = std::move(json);
    // Captured by copy: the closures run in the test body, after this call's parameter and
    // everyRecord()'s locals are gone.
    c.encode = [sample] { return encodeAgentJson(sample); };
    c.readsBack = [sample](const std::string& text) { return decodeAgentJson<T>(text) == sample; };
    // Decided at compile time by whether writeJson(out, sample) would compile for T. AgentStatus
    // has a declared writer and takes this branch; AgentProjectSummary has none and takes the
    // other. The declaration has to be visible through the included header, otherwise the row
    // still compiles but the direct text is not compared.
    if constexpr (requires(std::string& out) { writeJson(out, sample); }) {
        c.text = [sample]() -> std::optional<std::string> {
            std::string out;
            writeJson(out, sample);
            return out;
        };
    } else {
        // An empty std::function would throw std::bad_function_call when the loop calls it;
        // returning nullopt lets the loop skip the comparison.
        c.text = []() -> std::optional<std::string> { return std::nullopt; };
    }
    return c;
}

// The entry that entryJson spells out. The work report and log page rows both nest it, so a change
// here needs the same change in entryJson, or both rows fail.
AgentLogEntry loggedEntry() {
    AgentLogEntry e;
    e.cursor = 7;
    e.timestamp = Date{12.5};
    e.kind = AgentLogEntryKind::fileProcessed;
    e.severity = AgentLogSeverity::warning;
    e.title = "t/x";
    e.message = "m";
    e.projectName = "p";
    e.projectPath = "/p";
    e.inputPath = "/p/a.scss";
    e.outputPath = "/p/a.css";
    // Positions follow the key order in entryJson: path, lineCount 3, presentsIssues, the issues,
    // totalIssueCount 1. Inside the issue, 1 and 2 are line and column, which differ so that
    // swapping them would show.
    e.syntaxReports = {AgentSyntaxFileReport{"/p/a.js", 3, true, {AgentSyntaxIssue{"bad", 1, 2, "ev", "rule", true}}, 1}};
    e.totalSyntaxIssueCount = 1;
    return e;
}

// Each sample constant is followed by its text, and the two must change together. A nested
// record's text is defined once and joined into its containers' texts: after a change to the file
// sample, editing fileJson also corrects the file list and file settings snapshot rows. The
// defaults rows spell out their own text.
std::vector<RecordCase> everyRecord() {
    using V = AgentSettingValue;
    // Holds six kinds of value. The integer -3 is written without a fraction and the decimal 2.5
    // with one. The absent value is kept as "f":null, whereas an optional record member with no
    // value is left out of the text altogether, as activeBuild is in the default status.
    const AgentSettingValueMap values{{"a", V::boolean(true)}, {"b", V::integer(-3)}, {"c", V::decimal(2.5)},
                                      {"d", V::text("t/")},    {"e", V::list({"x", "y"})}, {"f", V::absent()}};
    // A raw literal keeps the backslash of \/ as it is, so this holds the exact characters to be
    // written.
    const std::string valuesJson = R"({"a":true,"b":-3,"c":2.5,"d":"t\/","e":["x","y"],"f":null})";
    // The optional members are all set here. The row made from AgentSettingDescriptor{} shows the
    // other end, where language, group and rowIdentityName are absent from the text.
    const AgentSettingDescriptor descriptor{"n",   AgentSettingScope::namedRow, "sass", "g", "row",
                                            AgentSettingValueType::stringList, AgentSettingPropagation::newFilesOnly, true};
    const std::string descriptorJson =
        R"({"name":"n","scope":"namedRow","language":"sass","group":"g","rowIdentityName":"row","valueType":"stringList","propagation":"newFilesOnly","isOptional":true})";
    // The three flags are true because they default to false: a reader that missed one would leave
    // it false, and the comparison in readsBack would fail.
    const AgentProjectSummary project{"/p", "P", true, true, true, "build", "G"};
    const std::string projectJson =
        R"({"path":"\/p","name":"P","isFramework":true,"isEnabled":true,"usesBuildFolder":true,"buildFolderName":"build","group":"G"})";
    // 10 and 3 differ, so exchanging itemsTotal and itemsCompleted would show. The first status
    // row nests this same build.
    const AgentActiveBuild build{"0F8FAD5B-D9CB-469F-A165-70867728950E", "/p", "P", 10, 3};
    const std::string buildJson =
        R"({"identifier":"0F8FAD5B-D9CB-469F-A165-70867728950E","projectPath":"\/p","projectName":"P","itemsTotal":10,"itemsCompleted":3})";
    const AgentGroupSummary group{"W", AgentGroupKind::frameworks, true, {"/a"}};
    const std::string groupJson = R"({"name":"W","kind":"frameworks","isEditable":true,"projectPaths":["\/a"]})";
    const AgentFileSummary file{"/p/a", "a", false, "sass", AgentOutputAction::copy, "/p/b", true, true, true, true, true, true};
    const std::string fileJson =
        R"({"path":"\/p\/a","relativePath":"a","isFolder":false,"language":"sass","outputAction":"copy","outputPath":"\/p\/b","outputPathIsChosen":true,"outputActionIsChosen":true,"outputIsOutsideProject":true,"isShadowItem":true,"isSkipped":true,"exists":true})";
    // Carries the whole mixed map, so this row also checks that a map nested inside a record is
    // written just as it is on its own.
    const AgentCollectionRow collectionRow{"I", "N", 2, AgentBuildStepType::runScript, "*.x", values};
    const std::string collectionRowJson =
        R"({"id":"I","name":"N","position":2,"buildStepType":"runScript","matches":"*.x","values":)" + valuesJson + "}";
    const std::string entryJson =
        R"({"cursor":7,"timestamp":12.5,"kind":"fileProcessed","severity":"warning","title":"t\/x","message":"m","projectName":"p","projectPath":"\/p","inputPath":"\/p\/a.scss","outputPath":"\/p\/a.css","syntaxReports":[{"path":"\/p\/a.js","lineCount":3,"presentsIssues":true,"issues":[{"reason":"bad","line":1,"column":2,"evidence":"ev","ruleName":"rule","isStoppingError":true}],"totalIssueCount":1}],"totalSyntaxIssueCount":1})";
    using Lists = std::vector<AgentDependencyList>;

    // An unset optional is left out, but an empty list is still written: the default process
    // request has "paths":[]. Seconds are floating point, so the 3 given to the build request
    // becomes 3.0, unlike whole-number members such as settleMilliseconds. The collection list is
    // given build steps before hooks, yet its text has hooks first, so that order does not come
    // from the initializer. Values are passed by position, so a member inserted in the middle of a
    // type shifts them. A new record is covered only once a row for it is added here.
    return {
        row("setting value", V::decimal(2.5), "2.5"),
        row("setting value map", values, valuesJson),
        row("setting descriptor", descriptor, descriptorJson),
        row("setting descriptor, defaults", AgentSettingDescriptor{},
            R"({"name":"","scope":"project","valueType":"unsupported","propagation":"projectOnly","isOptional":false})"),
        row("setting descriptor list", AgentSettingDescriptorList{descriptor}, "[" + descriptorJson + "]"),
        row("error payload", AgentErrorPayload{"c", "m/"}, R"({"code":"c","message":"m\/"})"),
        row("empty result", AgentEmptyResult{}, "{}"),
        row("transport error code", AgentTransportErrorCode::malformedBody, R"("malformedBody")"),
        row("envelope, success", AgentEnvelope<AgentEmptyResult>::success({}), R"({"ok":true,"result":{}})"),
        row("envelope, failure", AgentEnvelope<AgentEmptyResult>::failure("a", "b"),
            R"({"ok":false,"error":{"code":"a","message":"b"}})"),
        row("project summary", project, projectJson),
        row("project summary, defaults", AgentProjectSummary{},
            R"({"path":"","name":"","isFramework":false,"isEnabled":false,"usesBuildFolder":false})"),
        row("project summary list", AgentProjectSummaryList{project}, "[" + projectJson + "]"),
        row("active build", build, buildJson),
        row("status", AgentStatus{true, false, true, build, 2, 1, 99},
            R"({"isIndexing":true,"isCompiling":false,"isFileWatchingPaused":true,"activeBuild":)" +
                buildJson + R"(,"projectCount":2,"frameworkCount":1,"logCursor":99})"),
        row("status, tools not kept from all",
            AgentStatus{false, false, false, std::nullopt, 0, 0, 5,
                        std::vector<std::string>{"network", "signals"}},
            R"({"isIndexing":false,"isCompiling":false,"isFileWatchingPaused":false,"projectCount":0,)"
            R"("frameworkCount":0,"logCursor":5,"toolsNotKeptFrom":["network","signals"]})"),
        row("status, defaults", AgentStatus{},
            R"({"isIndexing":false,"isCompiling":false,"isFileWatchingPaused":false,"projectCount":0,"frameworkCount":0,"logCursor":0})"),
        row("process request", AgentProcessRequest({"/a", "/b"}, AgentProcessMode::exactly, false, 10, 2.5),
            R"({"paths":["\/a","\/b"],"mode":"exactly","wait":false,"settleMilliseconds":10,"timeoutSeconds":2.5})"),
        row("process request, defaults", AgentProcessRequest{},
            R"({"paths":[],"mode":"asIfSaved","wait":true,"settleMilliseconds":400,"timeoutSeconds":600.0})"),
        row("build request", AgentBuildRequest("/p", true, false, 3),
            R"({"path":"\/p","clean":true,"wait":false,"timeoutSeconds":3.0})"),
        row("build request, defaults", AgentBuildRequest{},
            R"({"path":"","wait":true,"timeoutSeconds":600.0})"),
        row("refresh request", AgentRefreshRequest(std::string("/p"), false, 5, 6),
            R"({"path":"\/p","wait":false,"settleMilliseconds":5,"timeoutSeconds":6.0})"),
        row("refresh request, defaults", AgentRefreshRequest{},
            R"({"wait":true,"settleMilliseconds":400,"timeoutSeconds":600.0})"),
        row("wait request", AgentWaitRequest(std::string("/p"), 42, 5, 6),
            R"({"projectPath":"\/p","since":42,"settleMilliseconds":5,"timeoutSeconds":6.0})"),
        row("wait request, defaults", AgentWaitRequest{},
            R"({"settleMilliseconds":400,"timeoutSeconds":600.0})"),
        row("optimize request", AgentOptimizeRequest({"/i.png"}, false, 5, 6),
            R"({"paths":["\/i.png"],"wait":false,"settleMilliseconds":5,"timeoutSeconds":6.0})"),
        row("syntax check request", AgentSyntaxCheckRequest({"/i.js"}, false, 5, 6),
            R"({"paths":["\/i.js"],"wait":false,"settleMilliseconds":5,"timeoutSeconds":6.0})"),
        row("package request",
            AgentPackageRequest("/p", AgentPackageAction::update, {"a"}, Lists{AgentDependencyList::bundle},
                                Lists{AgentDependencyList::development}, true, false, true, false, 7),
            R"({"path":"\/p","action":"update","packages":["a"],"install":["bundle"],"saveTo":["development"],"exactVersions":true,"updatePackageLock":false,"raiseVersionLimits":true,"wait":false,"timeoutSeconds":7.0})"),
        row("package request, defaults", AgentPackageRequest{},
            R"({"path":"","action":"install","packages":[],"raiseVersionLimits":false,"wait":true,"timeoutSeconds":600.0})"),
        row("preview request", AgentPreviewRequest{AgentPreviewAddress::lan, "b", "r/x"},
            R"({"address":"lan","browserBundleID":"b","relativePath":"r\/x"})"),
        row("preview request, defaults", AgentPreviewRequest{}, R"({"address":"preferred"})"),
        row("preview outcome", AgentPreviewOutcome{"http://x/"}, R"({"url":"http:\/\/x\/"})"),
        row("add project request", AgentAddProjectRequest("/p", true, 9),
            R"({"path":"\/p","asFramework":true,"timeoutSeconds":9.0})"),
        row("path request", AgentPathRequest{"/p"}, R"({"path":"\/p"})"),
        row("enabled request", AgentEnabledRequest{"/p", false}, R"({"path":"\/p","enabled":false})"),
        row("watching request", AgentWatchingRequest{true}, R"({"paused":true})"),
        row("settings list request", AgentSettingsListRequest{"/p", "sass"},
            R"({"path":"\/p","language":"sass"})"),
        row("settings schema request", AgentSettingsSchemaRequest{"/p", "sass"},
            R"({"path":"\/p","language":"sass"})"),
        row("apply output paths request", AgentApplyOutputPathsRequest("/p", "sass", "scss", 8),
            R"({"path":"\/p","language":"sass","fileExtension":"scss","timeoutSeconds":8.0})"),
        row("settings snapshot", AgentSettingsSnapshot{"/p", values, {{"sass", values}}},
            R"({"projectPath":"\/p","project":)" + valuesJson + R"(,"languages":{"sass":)" + valuesJson +
                "}}"),
        row("settings patch", AgentSettingsPatch{"/p", "sass", "scss", "g", "r", values, {{"k", "v"}}},
            R"({"path":"\/p","language":"sass","fileExtension":"scss","group":"g","row":"r","values":)" +
                valuesJson + R"(,"literals":{"k":"v"}})"),
        row("settings outcome", AgentSettingsOutcome{"/p", values, {"a"}, {"b"}, "sass", "scss"},
            R"({"projectPath":"\/p","applied":)" + valuesJson +
                R"(,"propagatedSettings":["a"],"outputPathsStale":["b"],"language":"sass","fileExtension":"scss"})"),
        row("defaults snapshot", AgentDefaultsSnapshot{values, {{"sass", values}}},
            R"({"project":)" + valuesJson + R"(,"languages":{"sass":)" + valuesJson + "}}"),
        row("defaults patch", AgentDefaultsPatch{"sass", values, {{"k", "v"}}},
            R"({"language":"sass","values":)" + valuesJson + R"(,"literals":{"k":"v"}})"),
        row("defaults schema request", AgentDefaultsSchemaRequest{"sass"}, R"({"language":"sass"})"),
        row("defaults outcome", AgentDefaultsOutcome{values, "sass"},
            R"({"applied":)" + valuesJson + R"(,"language":"sass"})"),
        row("group summary", group, groupJson),
        row("group list", AgentGroupList{{group}}, R"({"groups":[)" + groupJson + "]}"),
        row("group add request", AgentGroupAddRequest{"n"}, R"({"name":"n"})"),
        row("group remove request", AgentGroupRemoveRequest{"n"}, R"({"name":"n"})"),
        row("group rename request", AgentGroupRenameRequest{"n", "m"}, R"({"name":"n","newName":"m"})"),
        row("project move request", AgentProjectMoveRequest{"/p", "g"}, R"({"path":"\/p","group":"g"})"),
        row("project rename request", AgentProjectRenameRequest{"/p", "n"}, R"({"path":"\/p","name":"n"})"),
        row("file summary", file, fileJson),
        row("file summary, defaults", AgentFileSummary{},
            R"({"path":"","relativePath":"","isFolder":false,"outputAction":"compile","outputPathIsChosen":false,"outputActionIsChosen":false,"outputIsOutsideProject":false,"isShadowItem":false,"isSkipped":false,"exists":false})"),
        row("file list", AgentFileList{"/p", {file}, 5, 2, true},
            R"({"projectPath":"\/p","files":[)" + fileJson + R"(],"total":5,"offset":2,"truncated":true})"),
        row("file settings snapshot", AgentFileSettingsSnapshot{file, values},
            R"({"file":)" + fileJson + R"(,"values":)" + valuesJson + "}"),
        row("skip folders outcome", AgentSkipFoldersOutcome{"/p", {"/p/x"}, false},
            R"({"projectPath":"\/p","skippedFolders":["\/p\/x"],"refreshed":false})"),
        row("file list request",
            AgentFileListRequest("/p", "sass", AgentOutputAction::ignore, true, true, 10, 3),
            R"({"path":"\/p","language":"sass","outputAction":"ignore","includeFolders":true,"includeShadowItems":true,"limit":10,"offset":3})"),
        row("file list request, defaults", AgentFileListRequest{},
            R"({"path":"","includeFolders":false,"includeShadowItems":false,"limit":500,"offset":0})"),
        row("file patch", AgentFilePatch{"/p", AgentOutputAction::copy, "o", "f", values, {{"k", "v"}}},
            R"({"path":"\/p","outputAction":"copy","outputFolder":"o","outputFilename":"f","values":)" +
                valuesJson + R"(,"literals":{"k":"v"}})"),
        row("file schema request", AgentFileSchemaRequest{"/p", "sass"},
            R"({"path":"\/p","language":"sass"})"),
        row("skip folders request", AgentSkipFoldersRequest{{"/a"}, false, false, 3},
            R"({"paths":["\/a"],"skipped":false,"wait":false,"timeoutSeconds":3.0})"),
        row("collection row", collectionRow, collectionRowJson),
        row("collection row, defaults", AgentCollectionRow{}, R"({"id":"","name":"","values":{}})"),
        row("collection row list", AgentCollectionRowList{collectionRow}, "[" + collectionRowJson + "]"),
        row("collection list",
            AgentCollectionList{
                "/p", {{AgentCollectionKind::buildSteps, {collectionRow}}, {AgentCollectionKind::hooks, {}}}},
            R"({"projectPath":"\/p","collections":{"hooks":[],"buildSteps":[)" + collectionRowJson + "]}}"),
        row("collection list request", AgentCollectionListRequest{"/p", AgentCollectionKind::userLanguages},
            R"({"path":"\/p","kind":"userLanguages"})"),
        row("collection add request",
            AgentCollectionAddRequest{"/p",
                                      AgentCollectionKind::buildSteps,
                                      AgentBuildStepType::processItems,
                                      "x",
                                      values,
                                      {{"k", "v"}}},
            R"({"path":"\/p","kind":"buildSteps","buildStepType":"processItems","fileExtension":"x","values":)" +
                valuesJson + R"(,"literals":{"k":"v"}})"),
        row("collection remove request",
            AgentCollectionRemoveRequest{"/p", AgentCollectionKind::webpPresets, "i"},
            R"({"path":"\/p","kind":"webpPresets","id":"i"})"),
        row("collection reorder request",
            AgentCollectionReorderRequest("/p", AgentCollectionKind::hooks, "i", 4),
            R"({"path":"\/p","kind":"hooks","id":"i","position":4})"),
        row("collection patch",
            AgentCollectionPatch{"/p", AgentCollectionKind::userLanguages, "i", values, {{"k", "v"}}},
            R"({"path":"\/p","kind":"userLanguages","id":"i","values":)" + valuesJson +
                R"(,"literals":{"k":"v"}})"),
        row("collection schema request", AgentCollectionSchemaRequest{AgentCollectionKind::hooks},
            R"({"kind":"hooks"})"),
        row("work report", AgentWorkReport{1, 2, {"/a"}, {"/b"}, 1, {loggedEntry()}, 1, 0, true, false, true},
            R"({"cursorBefore":1,"cursorAfter":2,"requestedPaths":["\/a"],"compiledPaths":["\/b"],"compiledFileCount":1,"problems":[)" +
                entryJson +
                R"(],"errorCount":1,"warningCount":0,"problemsTruncated":true,"logTruncated":false,"timedOut":true})"),
        row("log query", AgentLogQuery(3, 20, std::string("/p"), AgentLogSeverity::warning),
            R"({"since":3,"limit":20,"projectPath":"\/p","minimumSeverity":"warning"})"),
        row("log page", AgentLogPage{{loggedEntry()}, 8, 1, 9, true},
            R"({"entries":[)" + entryJson +
                R"(],"nextCursor":8,"oldestAvailableCursor":1,"newestCursor":9,"truncated":true})"),
    };
}

// The rows are independent, so their order does not matter. EXPECT is used and not ASSERT, so that
// one wrong row does not hide those after it.
TEST(AgentWireRecords, EveryRecordWritesItsTextAndReadsItBack) {
    for (const RecordCase& c : everyRecord()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.encode(), c.json);
        // Reads the expected literal and not the output of encode(), so a mistake made alike in
        // writing and reading still shows.
        EXPECT_TRUE(c.readsBack(c.json));
        // The tree encoder and the direct writer must agree byte for byte; holding both to the
        // same literal checks that for this sample. A row without a writer gives nullopt and is
        // passed over.
        if (auto text = c.text()) {
            EXPECT_EQ(*text, c.json);
        }
    }
}

// Written only when the kernel leaves some part of the tools' confinement
// out (the table's statuses have none).
TEST(AgentWireRecords, AStatusNamesWhatTheToolsAreNotKeptFrom) {
    // Starts from the defaults, so the expected text has false or 0 for the plain members not set
    // below, and no activeBuild.
    AgentStatus status;
    status.logCursor = 5;
    status.toolsNotKeptFrom = std::vector<std::string>{"network", "signals"};
    // Uses row() outside the table to get the same closures for a single record. The two adjacent
    // raw literals join into one string, in which toolsNotKeptFrom comes last, after logCursor.
    const RecordCase c =
        row("status", status,
            R"({"isIndexing":false,"isCompiling":false,"isFileWatchingPaused":false,"projectCount":0,)"
            R"("frameworkCount":0,"logCursor":5,"toolsNotKeptFrom":["network","signals"]})");
    EXPECT_EQ(c.encode(), c.json);
    EXPECT_TRUE(c.readsBack(c.json));
    // AgentStatus has a direct writer, so this branch runs and checks that the writer puts the
    // list in the same place as the tree encoder does.
    if (auto text = c.text()) {
        EXPECT_EQ(*text, c.json);
    }
}

} // namespace
} // namespace pelorin
