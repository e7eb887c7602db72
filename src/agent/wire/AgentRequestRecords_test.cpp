/*
 * Checks how request bodies are read: what missing and null members become, how numbers are
 * brought into range, and which error names which member. Later tests go the other way and look at
 * the keys a record writes, then at full round trips. The rule throughout is that a sparse request
 * is completed from defaults, while a member of the wrong type or with an unknown name is refused
 * with its path. Case tables drive most tests, with the body as the trace text so that a failure
 * shows its input.
 */
#include "agent/wire/AgentCoding.h"
#include "agent/wire/AgentCollectionRecords.h"
#include "agent/wire/AgentFileRecords.h"
#include "agent/wire/AgentGroupRecords.h"
#include "agent/wire/AgentProjectRequests.h"
#include "agent/wire/AgentSettingsRecords.h"
#include "agent/wire/AgentVerbRequests.h"
#include "agent/wire/AgentWorkRequests.h"
#include "log/agentlog/AgentLogQuery.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <limits>

namespace pelorin {
namespace {

using Json = nlohmann::json;

// Every request record read from an empty object holds its defaults, and a
// record whose members are all null reads the same way.
TEST(AgentRequestRecords, DefaultsFromEmptyObjectAndFromNulls) {
    // Spells out every default, while the next check leaves the same ones to the constructor.
    // Together they keep the reader's defaults and the constructor's in step.
    EXPECT_EQ(decodeAgentJson<AgentProcessRequest>("{}"), AgentProcessRequest({}, AgentProcessMode::asIfSaved, true, 400, 600));
    EXPECT_EQ(decodeAgentJson<AgentProcessRequest>(
                  R"({"paths":null,"mode":null,"wait":null,"settleMilliseconds":null,"timeoutSeconds":null})"),
              AgentProcessRequest(std::vector<std::string>{}));
    // The second argument, clean, stays nullopt: whether it was given at all is kept, so no
    // default is filled in for it.
    EXPECT_EQ(decodeAgentJson<AgentBuildRequest>("{}"), AgentBuildRequest("", std::nullopt, true, 600));
    EXPECT_EQ(decodeAgentJson<AgentBuildRequest>(R"({"path":null,"clean":null,"wait":null})"), AgentBuildRequest("", std::nullopt));
    EXPECT_EQ(decodeAgentJson<AgentRefreshRequest>("{}"), AgentRefreshRequest(std::nullopt, true, 400, 600));
    EXPECT_EQ(decodeAgentJson<AgentWaitRequest>("{}"), AgentWaitRequest(std::nullopt, std::nullopt, 400, 600));
    EXPECT_EQ(decodeAgentJson<AgentWaitRequest>(R"({"projectPath":null,"since":null})"), AgentWaitRequest(std::nullopt, std::nullopt));

    EXPECT_EQ(decodeAgentJson<AgentAddProjectRequest>("{}"), AgentAddProjectRequest("", false, 600));
    EXPECT_EQ(decodeAgentJson<AgentPathRequest>("{}"), AgentPathRequest{""});
    EXPECT_EQ(decodeAgentJson<AgentEnabledRequest>("{}"), (AgentEnabledRequest{"", true}));
    // A null must give true here, the member's own default, and not false as an empty boolean
    // might suggest.
    EXPECT_EQ(decodeAgentJson<AgentEnabledRequest>(R"({"enabled":null})"), (AgentEnabledRequest{"", true}));
    EXPECT_EQ(decodeAgentJson<AgentWatchingRequest>("{}"), AgentWatchingRequest{false});
    EXPECT_EQ(decodeAgentJson<AgentWatchingRequest>(R"({"paused":null})"), AgentWatchingRequest{false});
    EXPECT_EQ(decodeAgentJson<AgentSettingsSchemaRequest>("{}"), (AgentSettingsSchemaRequest{"", std::nullopt}));
    EXPECT_EQ(decodeAgentJson<AgentApplyOutputPathsRequest>("{}"), AgentApplyOutputPathsRequest("", "", std::nullopt, 600));

    EXPECT_EQ(decodeAgentJson<AgentOptimizeRequest>("{}"), AgentOptimizeRequest({}, true, 400, 600));
    EXPECT_EQ(decodeAgentJson<AgentSyntaxCheckRequest>("{}"), AgentSyntaxCheckRequest({}, true, 400, 600));
    // The four nullopt arguments are members whose absence is kept as such; the last three are
    // plain defaults.
    EXPECT_EQ(decodeAgentJson<AgentPackageRequest>("{}"),
              AgentPackageRequest("", AgentPackageAction::install, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                  false, true, 600));
    EXPECT_EQ(decodeAgentJson<AgentPreviewRequest>("{}"), AgentPreviewRequest{});

    // An empty object and one full of nulls must both equal a patch that changes nothing.
    EXPECT_EQ(decodeAgentJson<AgentSettingsPatch>("{}"), AgentSettingsPatch{});
    EXPECT_EQ(decodeAgentJson<AgentSettingsPatch>(R"({"path":null,"values":null,"literals":null})"), AgentSettingsPatch{});
    EXPECT_EQ(decodeAgentJson<AgentDefaultsPatch>(R"({"language":null})"), AgentDefaultsPatch{});
    EXPECT_EQ(decodeAgentJson<AgentDefaultsSchemaRequest>("{}"), AgentDefaultsSchemaRequest{});

    EXPECT_EQ(decodeAgentJson<AgentGroupAddRequest>(R"({"name":null})"), AgentGroupAddRequest{""});
    EXPECT_EQ(decodeAgentJson<AgentGroupRemoveRequest>("{}"), AgentGroupRemoveRequest{""});
    EXPECT_EQ(decodeAgentJson<AgentGroupRenameRequest>(R"({"name":null})"), (AgentGroupRenameRequest{"", ""}));
    // Compares two readings with each other, so the test holds whatever value stands for "no
    // group".
    EXPECT_EQ(decodeAgentJson<AgentProjectMoveRequest>(R"({"path":"/a","group":null})"),
              decodeAgentJson<AgentProjectMoveRequest>(R"({"path":"/a"})"));
    EXPECT_EQ(decodeAgentJson<AgentProjectRenameRequest>("{}"), (AgentProjectRenameRequest{"", ""}));

    // The last two arguments are the page: 500 rows, starting at offset 0.
    EXPECT_EQ(decodeAgentJson<AgentFileListRequest>("{}"), AgentFileListRequest("", std::nullopt, std::nullopt, false, false, 500, 0));
    EXPECT_EQ(decodeAgentJson<AgentFilePatch>("{}"), AgentFilePatch{});
    EXPECT_EQ(decodeAgentJson<AgentFileSchemaRequest>(R"({"path":null,"language":null})"), AgentFileSchemaRequest{});
    AgentSkipFoldersRequest skip;
    EXPECT_EQ(decodeAgentJson<AgentSkipFoldersRequest>("{}"), skip);
    // Comparing with a default-built record would not notice a changed default, because both sides
    // would change together. The values themselves are therefore checked too.
    EXPECT_TRUE(skip.skipped && skip.wait && skip.timeoutSeconds == 600);

    EXPECT_EQ(decodeAgentJson<AgentCollectionListRequest>("{}"), AgentCollectionListRequest{});
    AgentCollectionAddRequest add = decodeAgentJson<AgentCollectionAddRequest>("{}");
    // A missing kind does not fail but falls back to hooks. Reordering falls back to buildSteps
    // instead, as checked below.
    EXPECT_EQ(add.kind, AgentCollectionKind::hooks);
    EXPECT_EQ(add, AgentCollectionAddRequest{});
    EXPECT_EQ(decodeAgentJson<AgentCollectionRemoveRequest>("{}").kind, AgentCollectionKind::hooks);
    AgentCollectionReorderRequest reorder = decodeAgentJson<AgentCollectionReorderRequest>(R"({"position":null})");
    EXPECT_EQ(reorder.kind, AgentCollectionKind::buildSteps);
    EXPECT_EQ(reorder.position, 0);
    EXPECT_EQ(decodeAgentJson<AgentCollectionPatch>("{}"), AgentCollectionPatch{});
    EXPECT_EQ(decodeAgentJson<AgentCollectionSchemaRequest>("{}"), AgentCollectionSchemaRequest{});

    EXPECT_EQ(decodeAgentJson<AgentLogQuery>("{}"), AgentLogQuery(0, 500));
    // The null limit gives 500, not the lower bound of 1: defaults are applied for null, and
    // clamping concerns numbers that were sent.
    EXPECT_EQ(decodeAgentJson<AgentLogQuery>(R"({"limit":null,"since":null})"), AgentLogQuery(0, 500));
}

// One body and what it should read as. A body sets just one of the two numbers, so the other
// column holds its default, 400 milliseconds or 600 seconds.
struct ClampCase {
    const char* body;
    std::int64_t settle;
    double timeout;
};

TEST(AgentRequestRecords, SettleAndTimeoutAreClampedOnReading) {
    // The settle time is held to 0 through 60000 milliseconds and the time-out to 0 through 86400
    // seconds, which is one day. The bound 60000 itself passes unchanged, and 250.0 is accepted as
    // a whole number although it is written with a fraction.
    const ClampCase cases[] = {
        {R"({"settleMilliseconds":-5})", 0, 600},
        {R"({"settleMilliseconds":100000})", 60000, 600},
        {R"({"settleMilliseconds":60000})", 60000, 600},
        {R"({"settleMilliseconds":250.0})", 250, 600},
        {R"({"timeoutSeconds":-1})", 400, 0},
        {R"({"timeoutSeconds":0})", 400, 0},
        {R"({"timeoutSeconds":90000})", 400, 86400},
        {R"({"timeoutSeconds":2.5})", 400, 2.5},
        {R"({"timeoutSeconds":1e300})", 400, 86400},
    };
    // The same body goes through three record types, which must share one set of bounds.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto process = decodeAgentJson<AgentProcessRequest>(c.body);
        EXPECT_EQ(process.settleMilliseconds, c.settle);
        EXPECT_EQ(process.timeoutSeconds, c.timeout);
        auto wait = decodeAgentJson<AgentWaitRequest>(c.body);
        EXPECT_EQ(wait.settleMilliseconds, c.settle);
        EXPECT_EQ(wait.timeoutSeconds, c.timeout);
        auto optimize = decodeAgentJson<AgentOptimizeRequest>(c.body);
        EXPECT_EQ(optimize.settleMilliseconds, c.settle);
        EXPECT_EQ(optimize.timeoutSeconds, c.timeout);
    }
    // These two records have no settle time but keep to the same time-out bounds.
    EXPECT_EQ(decodeAgentJson<AgentAddProjectRequest>(R"({"timeoutSeconds":1000000})").timeoutSeconds, 86400);
    EXPECT_EQ(decodeAgentJson<AgentAddProjectRequest>(R"({"timeoutSeconds":-3})").timeoutSeconds, 0);
    EXPECT_EQ(decodeAgentJson<AgentPackageRequest>(R"({"timeoutSeconds":100000})").timeoutSeconds, 86400);
    // The skip request's time-out is not clamped.
    EXPECT_EQ(decodeAgentJson<AgentSkipFoldersRequest>(R"({"timeoutSeconds":100000})").timeoutSeconds, 100000);
}

TEST(AgentRequestRecords, InitialisersClampToo) {
    // 70000 and 100000 lie above the bounds, so a request built in code obeys the same limits as
    // one read from JSON.
    AgentProcessRequest process({"/a"}, AgentProcessMode::exactly, true, 70000, 100000);
    EXPECT_EQ(process.settleMilliseconds, 60000);
    EXPECT_EQ(process.timeoutSeconds, 86400);
    // A NaN compares false with any bound, so comparing alone could let it through; it has to come
    // out as 0, as negative infinity does.
    EXPECT_EQ(AgentWaitDefaults::clampedTimeout(std::nan("")), 0);
    EXPECT_EQ(AgentWaitDefaults::clampedTimeout(-std::numeric_limits<double>::infinity()), 0);
    // A negative position becomes 0 by either route, in the constructor and on reading.
    EXPECT_EQ(AgentCollectionReorderRequest("/p", AgentCollectionKind::buildSteps, "id", -4).position, 0);
    EXPECT_EQ(decodeAgentJson<AgentCollectionReorderRequest>(R"({"position":-4})").position, 0);
    EXPECT_EQ(decodeAgentJson<AgentCollectionReorderRequest>(R"({"position":7})").position, 7);
}

// One body and the page it should give. The offset is compared for file lists only; the log rows
// leave it at 0.
struct LimitCase {
    const char* body;
    std::int64_t limit;
    std::int64_t offset;
};

TEST(AgentRequestRecords, FileListAndLogLimits) {
    // A limit is held to 1 through 5000, so 0 becomes 1 and 5001 becomes 5000, while null gives
    // the default of 500. An offset below zero becomes 0 and has no upper bound tested here.
    const LimitCase files[] = {
        {R"({"limit":0})", 1, 0},     {R"({"limit":-3})", 1, 0},    {R"({"limit":5000})", 5000, 0},
        {R"({"limit":5001})", 5000, 0}, {R"({"limit":null})", 500, 0}, {R"({"offset":-1})", 500, 0},
        {R"({"offset":null})", 500, 0}, {R"({"offset":12})", 500, 12},
    };
    for (const auto& c : files) {
        SCOPED_TRACE(c.body);
        auto r = decodeAgentJson<AgentFileListRequest>(c.body);
        EXPECT_EQ(r.limit, c.limit);
        EXPECT_EQ(r.offset, c.offset);
    }
    // The log query shares the bounds of the file list: -7 becomes 1 and 100000 becomes 5000.
    const LimitCase logs[] = {{R"({"limit":0})", 1, 0}, {R"({"limit":-7})", 1, 0}, {R"({"limit":100000})", 5000, 0}};
    for (const auto& c : logs) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(decodeAgentJson<AgentLogQuery>(c.body).limit, c.limit);
    }
}

// A body that must be refused, the kind of error, and the place of the bad value as names and list
// indexes joined by dots. An empty path means the body as a whole.
struct FailureCase {
    const char* body;
    AgentDecodingError::Kind kind;
    const char* path;
};

// Decodes the body as T and compares the error's kind and path. T cannot be deduced from the
// argument, so each call has to name it.
template <class T>
void expectFailure(const FailureCase& c) {
    // The checks sit in this shared function, so without the trace a failure would not tell which
    // call it came from.
    SCOPED_TRACE(c.body);
    try {
        decodeAgentJson<T>(c.body);
        // Reached only when nothing was thrown. ADD_FAILURE throws nothing itself by default, so
        // the handler below does not run for it.
        ADD_FAILURE() << "decoded";
    } catch (const AgentDecodingError& e) {
        EXPECT_EQ(e.kind(), c.kind);
        EXPECT_EQ(e.joinedPath(), c.path);
    }
}

// Two kinds are told apart here. A wrong JSON type, such as a string for a boolean, is a
// typeMismatch; the right type with a value that cannot be used, such as an unknown name or a
// fraction for a whole number, is dataCorrupted.
TEST(AgentRequestRecords, ReadingFailuresNameTheMember) {
    using K = AgentDecodingError::Kind;
    expectFailure<AgentProcessRequest>({"[]", K::typeMismatch, ""});
    // Text that does not parse has no member to name, so the path is empty.
    expectFailure<AgentProcessRequest>({"not json", K::dataCorrupted, ""});
    expectFailure<AgentProcessRequest>({R"({"wait":"yes"})", K::typeMismatch, "wait"});
    expectFailure<AgentProcessRequest>({R"({"paths":{}})", K::typeMismatch, "paths"});
    // List indexes count from 0, so the 3 in second place is reported at "paths.1".
    expectFailure<AgentProcessRequest>({R"({"paths":["/a",3]})", K::typeMismatch, "paths.1"});
    expectFailure<AgentProcessRequest>({R"({"mode":"Exactly"})", K::dataCorrupted, "mode"});
    // A fraction is refused rather than rounded, while 250.0 is accepted in the clamping test
    // above.
    expectFailure<AgentProcessRequest>({R"({"settleMilliseconds":1.5})", K::dataCorrupted, "settleMilliseconds"});
    // A cursor is unsigned and is not clamped: -1 is an error here, whereas a negative settle time
    // quietly becomes 0.
    expectFailure<AgentWaitRequest>({R"({"since":-1})", K::dataCorrupted, "since"});
    // 1e30 is a whole number but far above the largest 64-bit value, about 1.8e19.
    expectFailure<AgentWaitRequest>({R"({"since":1e30})", K::dataCorrupted, "since"});
    expectFailure<AgentWatchingRequest>({R"({"paused":"true"})", K::typeMismatch, "paused"});
    expectFailure<AgentEnabledRequest>({R"({"path":5})", K::typeMismatch, "path"});
    expectFailure<AgentPackageRequest>({R"({"action":"ForceInstall"})", K::dataCorrupted, "action"});
    // The first entry is valid, so the error must point at the second one and not at the list.
    expectFailure<AgentPackageRequest>({R"({"saveTo":["production","dev"]})", K::dataCorrupted, "saveTo.1"});
    expectFailure<AgentPreviewRequest>({R"({"address":"LAN"})", K::dataCorrupted, "address"});
    expectFailure<AgentSettingsPatch>({R"({"values":[]})", K::typeMismatch, "values"});
    // Literals are texts, so a number is the wrong type, although the same number would be fine
    // under "values".
    expectFailure<AgentSettingsPatch>({R"({"literals":{"x":1}})", K::typeMismatch, "literals.x"});
    // A setting value may take several JSON types, so an object counts as corrupt data and not as
    // a mismatch with one expected type.
    expectFailure<AgentSettingsPatch>({R"({"values":{"x":{}}})", K::dataCorrupted, "values.x"});
    expectFailure<AgentDefaultsPatch>({R"({"literals":{"x":1}})", K::typeMismatch, "literals.x"});
    expectFailure<AgentGroupAddRequest>({R"({"name":5})", K::typeMismatch, "name"});
    expectFailure<AgentFileListRequest>({R"({"limit":"10"})", K::typeMismatch, "limit"});
    expectFailure<AgentFileListRequest>({R"({"outputAction":"Compile"})", K::dataCorrupted, "outputAction"});
    expectFailure<AgentSkipFoldersRequest>({R"({"paths":"/a"})", K::typeMismatch, "paths"});
    expectFailure<AgentCollectionListRequest>({R"({"kind":"hook"})", K::dataCorrupted, "kind"});
    expectFailure<AgentCollectionAddRequest>({R"({"literals":{"x":true}})", K::typeMismatch, "literals.x"});
    expectFailure<AgentLogQuery>({R"({"since":-1})", K::dataCorrupted, "since"});
    expectFailure<AgentLogQuery>({R"({"limit":2.5})", K::dataCorrupted, "limit"});
    expectFailure<AgentLogQuery>({R"({"minimumSeverity":"fatal"})", K::dataCorrupted, "minimumSeverity"});
    // Nulls inside lists and maps.
    expectFailure<AgentProcessRequest>({R"({"paths":[null]})", K::valueNotFound, "paths.0"});
    // Null is refused in the literals map, though under "values" it reads as an absent setting.
    expectFailure<AgentSettingsPatch>({R"({"literals":{"a":"1","b":null}})", K::valueNotFound, "literals.b"});
    expectFailure<AgentCollectionAddRequest>({R"({"literals":{"x":null}})", K::valueNotFound, "literals.x"});
    // A number the parser cannot hold is corrupt data at its member.
    expectFailure<AgentProcessRequest>({R"({"timeoutSeconds":1e400})", K::dataCorrupted, "timeoutSeconds"});
    // The valid list before it shows that the overflowing number is located by its own key. A
    // double ends near 1.8e308, so -1e400 does not fit.
    expectFailure<AgentSettingsPatch>({R"({"values":{"list":["a"],"n":-1e400}})", K::dataCorrupted, "values.n"});
}

// Every member that carries a file-system path refuses a NUL in it, at that
// member; the same text without the NUL reads.
TEST(AgentRequestRecords, PathsWithANulAreRefused) {
    using K = AgentDecodingError::Kind;
    const std::string nul = "/x/site1\\u0000zzz";
    // Builds an object with one member. In the list form a good path comes first, so the expected
    // place is index 1, as in "paths.1".
    auto body = [&](const std::string& member, bool asList = false) {
        return "{\"" + member + "\":" + (asList ? "[\"/ok\",\"" + nul + "\"]" : "\"" + nul + "\"") + "}";
    };
    struct Case {
        std::string body;
        // Hides the record type behind a common signature, so one table can hold cases for many
        // records.
        std::function<void(const std::string&)> decode;
        const char* path;
    };
    // The pointer argument only carries the type to the lambda; it is null and is never followed.
    auto of = [](auto* type) {
        using T = std::remove_pointer_t<decltype(type)>;
        return std::function<void(const std::string&)>([](const std::string& b) { decodeAgentJson<T>(b); });
    };
    // A record with more than one path-like member has a row for each, as AgentFilePatch does. Add
    // a row here when a record gains a member that holds a path.
    const Case cases[] = {
        {body("paths", true), of((AgentProcessRequest*)nullptr), "paths.1"},
        {body("path"), of((AgentBuildRequest*)nullptr), "path"},
        {body("path"), of((AgentRefreshRequest*)nullptr), "path"},
        {body("projectPath"), of((AgentWaitRequest*)nullptr), "projectPath"},
        {body("paths", true), of((AgentOptimizeRequest*)nullptr), "paths.1"},
        {body("paths", true), of((AgentSyntaxCheckRequest*)nullptr), "paths.1"},
        {body("path"), of((AgentPackageRequest*)nullptr), "path"},
        {body("relativePath"), of((AgentPreviewRequest*)nullptr), "relativePath"},
        {body("path"), of((AgentAddProjectRequest*)nullptr), "path"},
        {body("path"), of((AgentPathRequest*)nullptr), "path"},
        {body("path"), of((AgentEnabledRequest*)nullptr), "path"},
        {body("path"), of((AgentSettingsSchemaRequest*)nullptr), "path"},
        {body("path"), of((AgentApplyOutputPathsRequest*)nullptr), "path"},
        {body("path"), of((AgentSettingsPatch*)nullptr), "path"},
        {body("path"), of((AgentFileListRequest*)nullptr), "path"},
        {body("path"), of((AgentFilePatch*)nullptr), "path"},
        {body("outputFolder"), of((AgentFilePatch*)nullptr), "outputFolder"},
        {body("outputFilename"), of((AgentFilePatch*)nullptr), "outputFilename"},
        {body("path"), of((AgentFileSchemaRequest*)nullptr), "path"},
        {body("paths", true), of((AgentSkipFoldersRequest*)nullptr), "paths.1"},
        {body("path"), of((AgentProjectMoveRequest*)nullptr), "path"},
        {body("path"), of((AgentProjectRenameRequest*)nullptr), "path"},
        {body("path"), of((AgentCollectionListRequest*)nullptr), "path"},
        {body("path"), of((AgentCollectionAddRequest*)nullptr), "path"},
        {body("path"), of((AgentCollectionRemoveRequest*)nullptr), "path"},
        {body("path"), of((AgentCollectionReorderRequest*)nullptr), "path"},
        {body("path"), of((AgentCollectionPatch*)nullptr), "path"},
        {body("projectPath"), of((AgentLogQuery*)nullptr), "projectPath"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // Done by hand rather than with expectFailure, because the record type is no longer known
        // at this point.
        try {
            c.decode(c.body);
            ADD_FAILURE() << "decoded";
        } catch (const AgentDecodingError& e) {
            EXPECT_EQ(e.kind(), K::dataCorrupted);
            EXPECT_EQ(e.joinedPath(), c.path);
        }
        // Reads the same body with a "-" in place of the six-character escape, giving
        // "/x/site1-zzz". This shows that the NUL caused the refusal and not some other flaw in
        // the body, such as a misspelt member.
        std::string clean = c.body;
        clean.replace(clean.find("\\u0000"), 6, "-");
        EXPECT_NO_THROW(c.decode(clean));
    }
}

// Keys are matched with their capitals, and an unknown key is skipped without an error. A misspelt
// member therefore has the same effect as leaving it out.
TEST(AgentRequestRecords, UnknownKeysAndOtherCapitalsAreIgnored) {
    auto r = decodeAgentJson<AgentProcessRequest>(R"({"Paths":["/a"],"extra":{"x":1}})");
    EXPECT_TRUE(r.paths.empty());
    // "value" is not "values", so the patch comes out empty instead of failing.
    auto patch = decodeAgentJson<AgentSettingsPatch>(R"({"value":{"a":1}})");
    EXPECT_TRUE(patch.values.empty());
}

TEST(AgentRequestRecords, ValuesOfTheVerbs) {
    auto r = decodeAgentJson<AgentPackageRequest>(R"({"install":["production","development","production"],"saveTo":[]})");
    // Ends the test if either list is missing, since both are dereferenced below.
    ASSERT_TRUE(r.install && r.saveTo);
    // Order and duplicates survive: "production" was sent twice and is kept twice.
    EXPECT_EQ(*r.install, (std::vector<AgentDependencyList>{AgentDependencyList::production, AgentDependencyList::development,
                                                             AgentDependencyList::production}));
    EXPECT_TRUE(r.saveTo->empty());
    // An empty list was sent, so it is written as []; leaving the key out would turn it into "not
    // given".
    EXPECT_EQ(Json::parse(encodeAgentJson(r))["saveTo"], Json::array());
    EXPECT_EQ(decodeAgentJson<AgentPackageRequest>(R"({"action":"forceInstall"})").action, AgentPackageAction::forceInstall);
    EXPECT_EQ(decodeAgentJson<AgentProcessRequest>(R"({"mode":"exactly"})").mode, AgentProcessMode::exactly);
    EXPECT_EQ(decodeAgentJson<AgentPreviewRequest>(R"({"address":"loopback"})").address, AgentPreviewAddress::loopback);
    // An explicit false must stay apart from nullopt, which is what a missing clean reads as.
    EXPECT_EQ(decodeAgentJson<AgentBuildRequest>(R"({"clean":false})").clean, std::optional<bool>(false));
    // Both records read the same body. They are different types and cannot be compared directly,
    // so their members are compared one at a time.
    auto same = R"({"paths":["/i.png"],"wait":false,"settleMilliseconds":10,"timeoutSeconds":3})";
    auto optimize = decodeAgentJson<AgentOptimizeRequest>(same);
    auto check = decodeAgentJson<AgentSyntaxCheckRequest>(same);
    EXPECT_EQ(optimize.paths, check.paths);
    EXPECT_EQ(optimize.wait, check.wait);
    EXPECT_EQ(optimize.settleMilliseconds, check.settleMilliseconds);
    EXPECT_EQ(optimize.timeoutSeconds, check.timeoutSeconds);
    // The largest 64-bit unsigned value, 2^64 - 1. It does not fit a signed integer, and a double
    // would round it to 2^64.
    EXPECT_EQ(decodeAgentJson<AgentWaitRequest>(R"({"since":18446744073709551615})").since,
              std::optional<std::uint64_t>(18446744073709551615ULL));
}

// What each record writes: optional members only when present, required ones always.
TEST(AgentRequestRecords, EncodingLeavesOutAbsentOptionals) {
    struct Case {
        std::string json;
        std::vector<std::string> keys;
    };
    // The expected keys include empty lists and maps, such as "packages" and "values", because
    // those members are not optional. Two of the schema requests have no required member and so
    // write an empty object.
    const Case cases[] = {
        {encodeAgentJson(AgentWaitRequest(std::nullopt, std::nullopt)), {"settleMilliseconds", "timeoutSeconds"}},
        {encodeAgentJson(AgentBuildRequest("/p", std::nullopt)), {"path", "wait", "timeoutSeconds"}},
        {encodeAgentJson(AgentSettingsSchemaRequest{"/p", std::nullopt}), {"path"}},
        {encodeAgentJson(AgentApplyOutputPathsRequest("/p", "sass", std::nullopt)), {"path", "language", "timeoutSeconds"}},
        {encodeAgentJson(AgentPackageRequest{}), {"path", "action", "packages", "raiseVersionLimits", "wait", "timeoutSeconds"}},
        {encodeAgentJson(AgentSettingsPatch{"/p", {}, {}, {}, {}, {}, {}}), {"path", "values", "literals"}},
        {encodeAgentJson(AgentDefaultsPatch{}), {"values", "literals"}},
        {encodeAgentJson(AgentDefaultsSchemaRequest{}), {}},
        {encodeAgentJson(AgentFilePatch{"/f", {}, {}, {}, {}, {}}), {"path", "values", "literals"}},
        {encodeAgentJson(AgentSkipFoldersRequest{}), {"paths", "skipped", "wait", "timeoutSeconds"}},
        {encodeAgentJson(AgentProjectMoveRequest{"/a", std::nullopt}), {"path"}},
        {encodeAgentJson(AgentCollectionSchemaRequest{}), {}},
        {encodeAgentJson(AgentLogQuery(0, 500)), {"since", "limit"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        Json j = Json::parse(c.json);
        std::vector<std::string> keys;
        for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
        // Both sides are sorted, so the table may list the keys in any order and the test says
        // nothing about the order in the text.
        std::sort(keys.begin(), keys.end());
        // Copied because the table is const and sorting works in place.
        auto expected = c.keys;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(keys, expected);
    }
}

TEST(AgentRequestRecords, RoundTrip) {
    // Covers optionals holding a list, true and false, and one that is absent. The two flags
    // before the time-out are the reverse of their defaults, so a member lost on the way would
    // come back different.
    AgentPackageRequest package("/p", AgentPackageAction::update, {"a", "b"},
                                std::vector<AgentDependencyList>{AgentDependencyList::bundle}, std::nullopt, true, false,
                                true, false, 12.5);
    EXPECT_EQ(decodeAgentJson<AgentPackageRequest>(encodeAgentJson(package)), package);
    // Mixes a number with an absent value, which has to travel as null and come back as absent,
    // not vanish from the map. The literal "x=y" checks that such a text is carried whole.
    AgentSettingsPatch patch{"/p", "sass", "scss", "eslint", "rule",
                             {{"a", AgentSettingValue::integer(3)}, {"b", AgentSettingValue::absent()}}, {{"c", "x=y"}}};
    EXPECT_EQ(decodeAgentJson<AgentSettingsPatch>(encodeAgentJson(patch)), patch);
    AgentLogQuery query(9, 20, std::string("/p"), AgentLogSeverity::warning);
    EXPECT_EQ(decodeAgentJson<AgentLogQuery>(encodeAgentJson(query)), query);
    // A time-out that is not finite cannot be written.
    AgentSkipFoldersRequest skip;
    // Set on the member directly, so the infinity reaches the writer. JSON has no form for it, and
    // the writer must throw rather than write null or an unreadable word.
    skip.timeoutSeconds = std::numeric_limits<double>::infinity();
    EXPECT_THROW(encodeAgentJson(skip), AgentEncodingError);
}

TEST(AgentRequestRecords, SlashesAreEscapedInOutput) {
    // "\/" is a permitted JSON escape for "/", so a reader gets the plain path back.
    EXPECT_EQ(encodeAgentJson(AgentPathRequest{"/a/b"}), R"({"path":"\/a\/b"})");
}

} // namespace
} // namespace pelorin
