/*
 * Checks the JSON shape of the records the application sends back, in both directions. Most tests
 * encode a record, look at its text or keys, and decode it again, or feed hand-written JSON to the
 * decoder to see what it refuses. Together they fix three rules: absent optional members are left
 * out, required members must be there with the right type, and raw names are matched exactly.
 */
#include "agent/wire/AgentBuildOutcome.h"
#include "agent/wire/AgentCoding.h"
#include "agent/wire/AgentCollectionRecords.h"
#include "agent/wire/AgentEnvelope.h"
#include "agent/wire/AgentFileRecords.h"
#include "agent/wire/AgentGroupRecords.h"
#include "agent/wire/AgentSettingsRecords.h"
#include "agent/wire/AgentStatusRecords.h"
#include "agent/wire/AgentVerbRequests.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace pelorin {
namespace {

using Json = nlohmann::json;

// Parses the text first, so a key inside a nested object or within a string value is not mistaken
// for a top-level member.
bool hasKey(const std::string& json, const char* key) { return Json::parse(json).contains(key); }

TEST(AgentReplyRecords, StatusOmitsAbsentBuildAndReadsStrictly) {
    AgentStatus status;
    // 2^53 + 1 is the first whole number a double cannot hold; it would round to 9007199254740992.
    // Finding the exact digits below shows the cursor stays an integer all the way.
    status.logCursor = (1ULL << 53) + 1;
    std::string json = encodeAgentJson(status);
    EXPECT_FALSE(hasKey(json, "activeBuild"));
    EXPECT_NE(json.find("9007199254740993"), std::string::npos);
    EXPECT_EQ(decodeAgentJson<AgentStatus>(json), status);

    // Left without logCursor and the closing brace, so that each use below can finish it
    // differently: once complete with a null build and an unknown key, once without the required
    // cursor.
    const char* base = R"({"isIndexing":false,"isCompiling":true,"isFileWatchingPaused":false,"projectCount":2,"frameworkCount":0)";
    EXPECT_EQ(decodeAgentJson<AgentStatus>(std::string(base) + R"(,"logCursor":3,"activeBuild":null,"extra":1})").activeBuild,
              std::nullopt);
    EXPECT_THROW(decodeAgentJson<AgentStatus>(std::string(base) + "}"), AgentDecodingError);
    // The count is given as the text "2"; strings are not converted to numbers.
    EXPECT_THROW(decodeAgentJson<AgentStatus>(
                     R"({"isIndexing":false,"isCompiling":true,"isFileWatchingPaused":false,"projectCount":"2","frameworkCount":0,"logCursor":1})"),
                 AgentDecodingError);
}

TEST(AgentReplyRecords, BuildIdentifiers) {
    // The identifier goes in with small letters and comes out in capitals, on writing as well as
    // on reading. Two records therefore compare equal whichever form the sender used.
    AgentActiveBuild build{"0f8fad5b-d9cb-469f-a165-70867728950e", "/p", "", 10, 3};
    std::string json = encodeAgentJson(build);
    EXPECT_NE(json.find("0F8FAD5B-D9CB-469F-A165-70867728950E"), std::string::npos);
    auto back = decodeAgentJson<AgentActiveBuild>(json);
    EXPECT_EQ(back.identifier, "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(decodeAgentJson<AgentActiveBuild>(
                  R"({"identifier":"0f8fad5b-d9cb-469f-a165-70867728950e","projectPath":"/p","projectName":"","itemsTotal":10,"itemsCompleted":3})"),
              back);
    // The same digits without hyphens are refused, although every digit is there.
    EXPECT_THROW(decodeAgentJson<AgentActiveBuild>(
                     R"({"identifier":"0f8fad5bd9cb469fa16570867728950e","projectPath":"/p","projectName":"","itemsTotal":1,"itemsCompleted":0})"),
                 AgentDecodingError);
}

TEST(AgentReplyRecords, ProjectSummaryOptionals) {
    AgentProjectSummary p{"/p", "", false, true, false, std::nullopt, std::nullopt};
    std::string json = encodeAgentJson(p);
    EXPECT_FALSE(hasKey(json, "buildFolderName"));
    EXPECT_FALSE(hasKey(json, "group"));
    // An empty name is still written, because the member is required; only the two optionals
    // disappear.
    EXPECT_EQ(Json::parse(json)["name"], "");
    // The list is a bare JSON array, not an object with a member holding it.
    EXPECT_EQ(decodeAgentJson<AgentProjectSummaryList>("[" + json + "]"), AgentProjectSummaryList{p});
}

TEST(AgentReplyRecords, EnvelopeShapes) {
    using E = AgentEnvelope<AgentEmptyResult>;
    // A success without a result has no "result" key at all, whereas a success with an empty
    // result writes {}.
    EXPECT_EQ(encodeAgentJson(E{true, std::nullopt, std::nullopt}), R"({"ok":true})");
    EXPECT_EQ(encodeAgentJson(E::failure("x", "y")), R"({"ok":false,"error":{"code":"x","message":"y"}})");
    EXPECT_EQ(encodeAgentJson(E::success({})), R"({"ok":true,"result":{}})");
    EXPECT_EQ(decodeAgentJson<E>(R"({"ok":true,"result":null})").result, std::nullopt);
    // An array is accepted where the empty result belongs, so a result of this type counts as
    // present whatever it holds, unless it is null.
    EXPECT_TRUE(decodeAgentJson<E>(R"({"ok":true,"result":[1,2]})").result.has_value());
    EXPECT_THROW(decodeAgentJson<E>(R"({"result":{}})"), AgentDecodingError);
    EXPECT_EQ(decodeAgentJson<AgentTransportErrorCode>(R"("bodyTooLarge")"), AgentTransportErrorCode::bodyTooLarge);
    EXPECT_THROW(decodeAgentJson<AgentTransportErrorCode>(R"("BodyTooLarge")"), AgentDecodingError);
    // In the order of kAllAgentTransportErrorCodes. The loop is bounded by that list and not by
    // this array, so the two must grow together.
    const int statuses[] = {404, 405, 400, 413};
    for (std::size_t i = 0; i < kAllAgentTransportErrorCodes.size(); ++i)
        EXPECT_EQ(httpStatusCode(kAllAgentTransportErrorCodes[i]), statuses[i]);
}

TEST(AgentReplyRecords, SettingsRecords) {
    // An absent setting inside a map is written as null and keeps its key, unlike an absent
    // optional member, which is dropped.
    AgentSettingsSnapshot snapshot{"/p", {{"unset", AgentSettingValue::absent()}}, {{"sass", {{"x", AgentSettingValue::boolean(true)}}}}};
    std::string json = encodeAgentJson(snapshot);
    EXPECT_EQ(json, R"({"projectPath":"\/p","project":{"unset":null},"languages":{"sass":{"x":true}}})");
    EXPECT_EQ(decodeAgentJson<AgentSettingsSnapshot>(json), snapshot);
    EXPECT_THROW(decodeAgentJson<AgentSettingsSnapshot>(R"({"projectPath":"/p","project":{}})"), AgentDecodingError);
    // Empty maps and lists are required members here, so they are written as {} and [], and a null
    // in their place is refused on reading.
    AgentSettingsOutcome outcome{"/p", {}, {}, {}};
    EXPECT_EQ(encodeAgentJson(outcome), R"({"projectPath":"\/p","applied":{},"propagatedSettings":[],"outputPathsStale":[]})");
    EXPECT_THROW(decodeAgentJson<AgentSettingsOutcome>(R"({"projectPath":"/p","applied":{},"propagatedSettings":null,"outputPathsStale":[]})"),
                 AgentDecodingError);
    // The null keeps its key in the map, so a setting sent as null can be told from one that was
    // not sent.
    AgentDefaultsPatch patch = decodeAgentJson<AgentDefaultsPatch>(R"({"values":{"x":null}})");
    EXPECT_EQ(patch.values.at("x"), AgentSettingValue::absent());
}

TEST(AgentReplyRecords, GroupRecordsAndErrors) {
    AgentGroupSummary g{"Work", AgentGroupKind::custom, true, {"/a"}};
    EXPECT_EQ(decodeAgentJson<AgentGroupList>(encodeAgentJson(AgentGroupList{{g}})).groups.front(), g);
    // The first text lacks isEditable; the second has every member but spells the kind with a
    // capital.
    EXPECT_THROW(decodeAgentJson<AgentGroupSummary>(R"({"name":"x","kind":"custom","projectPaths":[]})"), AgentDecodingError);
    EXPECT_THROW(decodeAgentJson<AgentGroupSummary>(R"({"name":"x","kind":"Custom","isEditable":true,"projectPaths":[]})"),
                 AgentDecodingError);
    // An empty group name must not collapse into "no group given".
    EXPECT_EQ(decodeAgentJson<AgentProjectMoveRequest>(R"({"path":"/a","group":""})").group, std::optional<std::string>(""));

    // The descriptions are repeated in full on purpose, so any change to the wording in the table
    // has to be made here as well. The last row shows that a quote inside a name is passed through
    // unescaped.
    struct Case {
        AgentGroupError error;
        const char* code;
        const char* description;
    };
    using C = AgentGroupError::Case;
    const Case cases[] = {
        {{C::noGroupNamed, "X"}, "noGroupNamed", "There is no group called \"X\". List the groups to see the ones there are."},
        {{C::nameAlreadyInUse, "X"}, "nameAlreadyInUse",
         "There is already a group called \"X\", and two groups of the same name could not afterwards be told apart."},
        {{C::nameIsAmbiguous, "X"}, "nameIsAmbiguous",
         "More than one group is called \"X\", so it is not clear which one was meant. Rename one of them in Pelorin first."},
        {{C::groupIsPermanent, "Projects"}, "groupIsPermanent",
         "\"Projects\" is one of Pelorin's own groups. It cannot be renamed, deleted, or used to hold projects that were not put there by Pelorin."},
        {{C::frameworksCannotBeGrouped, "/f"}, "frameworksCannotBeGrouped",
         "\"/f\" is a framework, and frameworks stay in the Frameworks group. Only projects can be moved."},
        {{C::nameIsEmpty, ""}, "nameIsEmpty", "A group needs a name."},
        {{C::noGroupNamed, "a\"b"}, "noGroupNamed", "There is no group called \"a\"b\". List the groups to see the ones there are."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.code(), c.code);
        EXPECT_EQ(c.error.errorDescription(), c.description);
    }
}

TEST(AgentReplyRecords, BuildOutcomes) {
    EXPECT_EQ(rawValue(AgentBuildRefusal::alreadyBuilding), "alreadyBuilding");
    EXPECT_EQ(errorDescription(AgentBuildRefusal::alreadyBuilding),
              "Pelorin is already running a build. Wait for it to finish, then try again.");
}

TEST(AgentReplyRecords, FileRecords) {
    AgentFileSummary folder;
    folder.path = "/p/src";
    folder.isFolder = true;
    // An empty output path is treated like an absent one: the key is left out, as it is for the
    // unset language.
    folder.outputPath = "";
    std::string json = encodeAgentJson(folder);
    EXPECT_FALSE(hasKey(json, "language"));
    EXPECT_FALSE(hasKey(json, "outputPath"));
    AgentFileList list{"/p", {folder}, 1, 0, false};
    EXPECT_EQ(decodeAgentJson<AgentFileList>(encodeAgentJson(list)).files.front().path, "/p/src");
    EXPECT_EQ(modelNumber(AgentOutputAction::copy), 2);
}

TEST(AgentReplyRecords, CollectionRecords) {
    // With no position, the key is missing from the text. The hook below has position 0, which
    // must still be written, since zero is a real place and not the lack of one.
    AgentCollectionRow preset{"ID", "Preset", std::nullopt, std::nullopt, std::nullopt, {}};
    std::string json = encodeAgentJson(preset);
    EXPECT_EQ(json, R"({"id":"ID","name":"Preset","values":{}})");
    AgentCollectionRow hook{"H", "Hook", 0, std::nullopt, std::nullopt, {}};
    EXPECT_TRUE(hasKey(encodeAgentJson(hook), "position"));
    AgentCollectionList list{"/p", {{AgentCollectionKind::hooks, {hook}}, {AgentCollectionKind::webpPresets, {preset}}}};
    EXPECT_EQ(decodeAgentJson<AgentCollectionList>(encodeAgentJson(list)), list);
    EXPECT_EQ(modelNumber(AgentBuildStepType::runScript), 2);
}

TEST(AgentReplyRecords, PreviewOutcomeRequiresUrl) {
    // The address is the one thing this reply must carry, so an empty object fails instead of
    // giving an empty url.
    EXPECT_THROW(decodeAgentJson<AgentPreviewOutcome>("{}"), AgentDecodingError);
    EXPECT_EQ(decodeAgentJson<AgentPreviewOutcome>(R"({"url":"http://127.0.0.1:5757/"})").url, "http://127.0.0.1:5757/");
}

} // namespace
} // namespace pelorin
