/*
 * Checks how configuration values reach a project's entities and how they are written back. The
 * narrower tests build small dictionaries, apply them to a new project and look at single
 * attributes, icons, list settings and presets. The whole-file test runs the full sequence of
 * attributes, hooks, settings, links and build steps, writes the project out, and feeds the result
 * through again to show that a second pass changes nothing. User defaults and the collected log
 * lines belong to the shared fixture, so tests that loop over cases reset what they change there.
 */
#include "model/SettingsSyncer.h"

#include <set>

#include "model/ApprovalKeys.h"
#include "model/BuildSteps.h"
#include "model/HookSync.h"
#include "model/ManualLinksRestore.h"
#include "model/ProjectConfigFile.h"
#include "model/PurgeCSSSettings.h"
#include "platform/KeyedArchive.h"
#include "model/SyncerTestFixture.h"

namespace pelorin::testing {
namespace {

class SettingsSyncerTest : public SyncerTest {};

// Wraps attributes in the outer dictionary, so a case lists just the keys it is about.
Dict withAttributes(Dict attributes) { return Dict{{"projectAttributes", Value(std::move(attributes))}}; }

// Shows that the attributes are judged separately. The expected name "site" means that the
// project's own name was left alone. In the case with the number 3 as a name, the flag is still
// taken over while the name is not.
TEST_F(SettingsSyncerTest, AppliesOnlyWellTypedProjectAttributes) {
    struct Case {
        const char* label;
        Dict configuration;
        std::optional<std::string> name;
        std::optional<bool> nameSetByUser;
        std::optional<double> created;
    };
    // The flag appears as false, true and the number 1, because number-like values are accepted
    // for it as well as booleans.
    const Case cases[] = {
        {"no attributes", Dict{}, "site", std::nullopt, std::nullopt},
        {"attributes of another kind", Dict{{"projectAttributes", Value("x")}}, "site", std::nullopt, std::nullopt},
        {"name without the flag", withAttributes({{"displayValue", "Shop"}}), "site", std::nullopt, std::nullopt},
        {"name with the flag off", withAttributes({{"displayValue", "Shop"}, {"displayValueWasSetByUser", false}}),
         "site", false, std::nullopt},
        {"name with the flag on", withAttributes({{"displayValue", "Shop"}, {"displayValueWasSetByUser", 1}}), "Shop",
         true, std::nullopt},
        {"a name that is no text", withAttributes({{"displayValue", 3}, {"displayValueWasSetByUser", true}}), "site",
         true, std::nullopt},
        {"creation date 0", withAttributes({{"creationDate", 0}, {"lastBuiltDate", "yesterday"}}), "site",
         std::nullopt, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new project for each case, so nothing applied by an earlier case can satisfy a later
        // one.
        LPProject* project = makeProject(false);
        SettingsSyncer::applyProjectAttributes(&c.configuration, *project);
        EXPECT_EQ(project->displayValue(), c.name);
        EXPECT_EQ(project->displayValueWasSetByUser(), c.nameSetByUser);
        // Presence is compared apart from the value, because 0 is a real date and must not be
        // taken for a missing one.
        EXPECT_EQ(project->creationDate().has_value(), c.created.has_value());
        if (c.created) {
            EXPECT_EQ(project->creationDate()->secondsSinceReferenceDate, *c.created);
        }
        // No case gives a usable last built date; the text "yesterday" has the wrong kind and is
        // skipped.
        EXPECT_FALSE(project->lastBuiltDate());
    }
}

TEST_F(SettingsSyncerTest, AnIconPathMustNameAFileInsideTheProject) {
    // A folder with the name of an image: it exists inside the project but is not a regular file,
    // so it must be refused.
    std::filesystem::create_directories(root_ / "icons" / "folder.png");
    std::ofstream(root_ / "icons" / "p.png") << "png";
    // This file really exists, so the last case is refused for its place and not because nothing
    // is there.
    std::ofstream(root_.parent_path() / "outside.png") << "png";
    struct Case {
        const char* icon;
        const char* expected;
        std::optional<bool> setByUser;
        // A log line is expected for the path that leaves the project. A missing file or a folder
        // falls back to the chooser silently.
        bool logs;
    };
    const Case cases[] = {
        {"brackets_blue", "brackets_blue", true, false},
        {"/icons/p.png", "/icons/p.png", true, false},
        {"/icons/missing.png", "random", false, false},
        {"/icons/folder.png", "random", false, false},
        {"/../outside.png", "random", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.icon);
        // The log lines collect in the fixture; without clearing, a line from one case would count
        // for the next.
        logs_.clear();
        LPProject* project = makeProject(false);
        // The flag is on in each case, so a false afterwards can be traced to the fallback in
        // applyIconName.
        const Dict configuration = withAttributes({{"iconImageName", c.icon}, {"iconImageWasSetByUser", true}});
        // The chooser returns a word that differs from the built-in fallback name, which shows
        // that the chooser was really asked.
        SettingsSyncer::applyProjectAttributes(&configuration, *project, [] { return std::string("random"); });
        EXPECT_EQ(project->iconImageName(), std::optional<std::string>(c.expected));
        EXPECT_EQ(project->iconImageWasSetByUser(), c.setByUser);
        EXPECT_EQ(logged("lies outside the project"), c.logs);
    }
}

// Covers the three layers a list setting is drawn from. A value is taken from the file if usable
// there, else from the user's defaults, else from the shipped catalogue, and this is decided entry
// by entry.
TEST_F(SettingsSyncerTest, ListSettingsFollowTheFileThenTheUserThenTheCatalogue) {
    // The user's layer holds one flag and one list. Both must show through where the file has
    // nothing usable for them.
    userDefaults_["uglifyFlags"] = Value(Dict{{"ascii_only", Value(Dict{{"active", true}, {"flagValue", 7}})}});
    userDefaults_["purgeCSS"] = Value(Dict{{"contentEntries", Value(Value::Array{Value("user/**")})}});
    const Dict configuration = fixture("catalogue-project.json");
    LPProject* project = makeProject(true, &configuration);
    const Dict written = projectSettingsConfigFileRepresentation(*project->settings());

    auto flag = [&](const std::string& name) {
        for (LPLintFlag* f : project->settings()->uglifyFlags()) {
            if (f->flagName() == std::optional<std::string>(name)) return f;
        }
        // The cast gives both return statements the same type, which the deduced return type of
        // the lambda needs.
        return static_cast<LPLintFlag*>(nullptr);
    };
    struct FlagCase {
        const char* name;
        bool active;
        std::int64_t value;
    };
    for (const FlagCase& c : {FlagCase{"arrows", false, 3},        // the file
                              FlagCase{"ascii_only", true, 7},     // the user's defaults
                              FlagCase{"beautify", false, -1}}) {  // the catalogue
        SCOPED_TRACE(c.name);
        LPLintFlag* f = flag(c.name);
        // Stops here when the flag is missing, since the next lines dereference it.
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->active(), std::optional<bool>(c.active));
        EXPECT_EQ(f->flagValue(), std::optional<std::int64_t>(c.value));
    }
    EXPECT_EQ(flag("arrows")->flagCategory(), std::optional<std::int64_t>(1));  // never from the file

    const Value& plugins = written.at("babelPlugins");
    EXPECT_EQ(*plugins.find("arrow-functions")->find("active"), Value(true));
    EXPECT_EQ(plugins.find("made-up-plugin"), nullptr);
    // The same number of plugins as in the catalogue: the unknown one from the file was dropped,
    // and those the file leaves out were filled in.
    EXPECT_EQ(plugins.dictionaryPtr()->size(), canonical().at("babelPlugins").dictionaryPtr()->size());

    const Value& purge = written.at("purgeCSS");
    EXPECT_EQ(*purge.find("safelistEntries"), Value(Value::Array{}));                         // [] stays []
    EXPECT_EQ(*purge.find("contentEntries"), Value(Value::Array{Value("user/**")}));          // mixed list skipped
    EXPECT_EQ(*purge.find("blocklistEntries"), Value(Value::Array{Value("legacy-")}));
    EXPECT_EQ(purge.find("removeVariables")->toBool(), std::optional<bool>(false));
    // Without a usable value in the file or the user's defaults, the catalogue's list comes
    // through unchanged.
    EXPECT_EQ(*purge.find("skippedEntries"), *canonical().at("purgeCSS").find("skippedEntries"));
}

// Reading the same file again must reuse the existing entities. Comparing pointers catches an
// entity that was replaced by an equal one, which a comparison of values alone would miss.
TEST_F(SettingsSyncerTest, PopulatingTwiceInsertsAndDeletesNothing) {
    // A preset of the user's that the file does not have. It must stay out on both passes, because
    // the file brings a preset list of its own.
    userDefaults_["webpPresetsUserDefined"] =
        Value(Value::Array{Value(Dict{{"uuidString", "U-1"}, {"name", "Mine"}})});
    const Dict configuration = fixture("catalogue-project.json");
    LPProject* project = makeProject(true, &configuration);
    LPProjectSettings* settings = project->settings();
    auto members = [&] {
        std::set<ManagedObject*> all;
        for (const char* relation : {"uglifyFlags", "babelPlugins", "esLintRules", "webpPresets",
                                     "languageDefaultsUserDefined"}) {
            for (ManagedObject* o : settings->objectsForKey(relation)) all.insert(o);
        }
        // A single related object rather than a list, so it is added on its own.
        all.insert(settings->objectForKey("purgeCSSSettings"));
        return all;
    };
    const std::set<ManagedObject*> before = members();
    // The total for the context also catches stray objects that hang on none of the relations
    // listed above.
    const std::size_t objects = context().registeredObjectCount();
    const Dict writtenBefore = projectSettingsConfigFileRepresentation(*settings);

    SettingsSyncer::populateSettingsEntity(*project, &configuration, userDefaults_, canonical());

    EXPECT_EQ(settings, project->settings());
    EXPECT_EQ(members(), before);
    EXPECT_EQ(context().registeredObjectCount(), objects);
    for (ManagedObject* o : before) EXPECT_FALSE(o->isDeleted());
    EXPECT_EQ(projectSettingsConfigFileRepresentation(*settings), writtenBefore);
    // The file's presets only: the user's preset is not added.
    EXPECT_EQ(settings->webpPresets().size(), 1u);
}

// Applies a configuration the way indexing does and writes it again.
class WholeFileTest : public SyncerTest {
protected:
    // Applies one configuration to a new project and returns what that project would write. The
    // files come first, because the import links name them by path, and the pending changes are
    // processed before the writing.
    Dict applyAndWrite(const Dict& configuration) {
        LPProject* project = makeProject(false);
        addFile(project, "LPFileSCSS", "/css/site.scss", LPFileTypeSCSS);
        for (const char* name : {"/js/app.js", "/js/header.js", "/js/footer.js"})
            addFile(project, "LPFileJS", name, LPFileTypeJavaScript);
        SettingsSyncer::applyProjectAttributes(&configuration, *project);
        // The approvals below are keyed by this uuid, so the project has to carry it before the
        // hooks are synced.
        project->setUuid(std::string("shop-uuid"));
        // An approval ties a project and script id to a hash of the script's text. Two scripts are
        // approved here; the hook left out is the one the test expects to be reported.
        const HookApprovals::Map approvals{
            {ApprovalKeys::scriptKey("shop-uuid", "H-1"), HookScript::approvalHash("npx eslint \"$1\"")},
            {ApprovalKeys::scriptKey("shop-uuid", "SCRIPT-3"), HookScript::approvalHash("make deploy")}};
        reported = HookSync::syncHooks(*project, configuration, approvals, true);
        SettingsSyncer::populateSettingsEntity(*project, &configuration, userDefaults_, canonical());
        ManualLinksRestore::syncManualImportLinks(*project, &configuration);
        BuildSteps::syncBuildSteps(*project, &configuration, approvals, true);
        context().processPendingChanges();
        return projectConfigFileRepresentation(*project);
    }
    // Replaced by each call of applyAndWrite, so it describes the latest pass.
    std::vector<std::string> reported;
};

TEST_F(WholeFileTest, AnAppliedFileIsWrittenBackAsItCame) {
    Dict configuration = fixture("whole-project.json");
    // The condition is encoded at run time and put into the fixture's first hook, so it has the
    // form this build writes.
    std::optional<std::string> condition = encodePredicateBase64(
        Predicate::comparison("inputFullPath", PredicateOperator::EndsWith, Value(".js")));
    ASSERT_TRUE(condition);
    // A reference into the configuration, so the condition set through it is part of what gets
    // applied.
    Value::Array& hooks = *configuration["hooks"].arrayPtr();
    (*hooks[0].dictionaryPtr())["predicateDataBase64Encoded"] = *condition;

    const Dict written = applyAndWrite(configuration);
    EXPECT_EQ(reported, std::vector<std::string>{"Unapproved"});
    EXPECT_EQ(written.at("projectAttributes").find("displayValue")->toString(), "Shop");
    EXPECT_EQ(writeJson(written.at("buildSteps")), writeJson(configuration.at("buildSteps")));
    // The links are written in the order of the file's imports.
    Value links = configuration.at("manualImportLinks");
    // The configuration lists the first two links of app.js the other way round from the written
    // order, so the expected value swaps them.
    Value::Array& appLinks = *(*links.dictionaryPtr())["/js/app.js"].arrayPtr();
    std::swap(appLinks[0], appLinks[1]);
    EXPECT_EQ(writeJson(written.at("manualImportLinks")), writeJson(links));
    // The hooks come back as they were, the unapproved one switched off.
    Value::Array expectedHooks = hooks;
    (*expectedHooks[1].dictionaryPtr())["enabled"] = false;
    Value::Array writtenHooks = *written.at("hooks").arrayPtr();
    // The hooks are put into run order first, so the comparison does not depend on the order in
    // which they were written.
    std::sort(writtenHooks.begin(), writtenHooks.end(), [](const Value& a, const Value& b) {
        return a.find("runOrder")->toInteger() < b.find("runOrder")->toInteger();
    });
    EXPECT_EQ(writtenHooks, expectedHooks);

    // Reading what was written changes nothing further.
    Dict again = written;
    // Takes the build stamp of the original configuration, so both passes read a file with the
    // same creator.
    again["creatorBuild"] = configuration.at("creatorBuild");
    const Dict rewritten = applyAndWrite(again);
    for (const char* key : {"hooks", "buildSteps", "manualImportLinks", "projectSettings", "projectAttributes"}) {
        SCOPED_TRACE(key);
        // Copies, because the arrays are sorted below and the originals are still needed for the
        // remaining keys.
        Value a = rewritten.at(key), b = written.at(key);
        if (a.isArray()) {
            // In this second comparison the order within arrays does not count; the elements are
            // matched by name.
            auto byName = [](const Value& x, const Value& y) {
                return x.find("name")->toString() < y.find("name")->toString();
            };
            std::sort(a.arrayPtr()->begin(), a.arrayPtr()->end(), byName);
            std::sort(b.arrayPtr()->begin(), b.arrayPtr()->end(), byName);
        }
        EXPECT_EQ(a, b);
    }
}

TEST_F(SettingsSyncerTest, WebpPresetsFollowTheFileElseTheUser) {
    // In the file the presets are a dictionary keyed by uuid. The user's defaults hold an array
    // whose entries carry the uuid in "uuidString", hence two helpers.
    auto presets = [](std::initializer_list<const char*> ids) {
        Dict result;
        for (const char* id : ids) result[id] = Value(Dict{{"name", id}});
        return Value(result);
    };
    auto userPresets = [](std::initializer_list<const char*> ids) {
        Value::Array result;
        for (const char* id : ids) result.emplace_back(Dict{{"uuidString", id}, {"name", "user"}, {"segments", 3}});
        return Value(result);
    };
    struct Case {
        const char* label;
        // No value means that the key is absent, which lets the user's presets in. An empty
        // dictionary is a valid choice of no presets and keeps them out.
        std::optional<Value> file;  // "webpPresets" of the file
        std::optional<Value> user;  // "webpPresetsUserDefined"
        std::set<std::string> expected;
    };
    const Case cases[] = {
        {"the file's two presets only", presets({"F1", "F2"}), userPresets({"U1", "U2", "U3"}), {"F1", "F2"}},
        {"an empty file list", presets({}), userPresets({"U1"}), {}},
        {"no file list, no user presets", std::nullopt, std::nullopt, {}},
        {"no file list: the user's presets", std::nullopt, userPresets({"U1", "U2"}), {"U1", "U2"}},
        {"a malformed file list counts as none", Value(Dict{{"F1", "x"}}), userPresets({"U1"}), {"U1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The user defaults outlast a case, so the list of the case before is removed first.
        userDefaults_.erase("webpPresetsUserDefined");
        if (c.user) userDefaults_["webpPresetsUserDefined"] = *c.user;
        LPProject* project = makeProject(true);
        // Two presets from an earlier state, one of them without a uuid. Neither is in any list,
        // so both have to go in every case, also where the result is empty.
        LPWebpPreset* old = context().insert<LPWebpPreset>();
        old->setUuidString(std::string("OLD"));
        old->setParentProjectSettings(project->settings());
        LPWebpPreset* nameless = context().insert<LPWebpPreset>();
        nameless->setParentProjectSettings(project->settings());

        Dict projectSettings;
        if (c.file) projectSettings["webpPresets"] = *c.file;
        const Dict configuration{{"projectSettings", Value(projectSettings)}};
        SettingsSyncer::populateSettingsEntity(*project, &configuration, userDefaults_, canonical());

        std::set<std::string> ids;
        // A surviving preset without a uuid would appear as "-" and make the sets differ.
        for (LPWebpPreset* preset : project->settings()->webpPresets()) ids.insert(preset->uuidString().value_or("-"));
        EXPECT_EQ(ids, c.expected);
        EXPECT_TRUE(old->isDeleted());
        EXPECT_TRUE(nameless->isDeleted());
    }
}

TEST_F(SettingsSyncerTest, ThePurgeValueFormFillsWhatTheObjectLacks) {
    auto* purge = context().insert<LPPurgeCSSSettings>();
    // An entity with nothing set must give the same value as a default-constructed one.
    EXPECT_EQ(PurgeCSSSettings(*purge), PurgeCSSSettings());
    purge->setSafelistEntries(std::vector<std::string>{"keep-"});
    purge->setRemoveKeyframes(true);
    PurgeCSSSettings value(*purge);
    // What was set on the entity comes through, while the untouched fields keep their defaults.
    EXPECT_EQ(value.safelistEntries, std::vector<std::string>{"keep-"});
    EXPECT_TRUE(value.removeKeyframes);
    EXPECT_TRUE(value.contentEntries.empty());
    EXPECT_FALSE(value.removeVariables);
}

}  // namespace
}  // namespace pelorin::testing
