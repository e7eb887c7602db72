/*
 * Runs hand-made and fixture dictionaries through the conversion and looks up single results by
 * key path, so a failure names one converted value rather than a whole dictionary. The
 * configuration tests start from the same fixture, once with conversion alone and once with the
 * upgrade behind it, which lets the two outcomes be compared. The preferences tests first check
 * the pure dictionary conversion and then the merge into UserDefaults, which reads a property list
 * from disk and leaves a flag behind. A missing key and a key with a default value count as
 * different results.
 */
#include "model/LPMigrator.h"

#include "model/HookSync.h"
#include "model/PSKeys.h"
#include "model/SyncerTestFixture.h"
#include "platform/Plist.h"
#include "platform/UserDefaults.h"

namespace pelorin::testing {
namespace {

class LPMigratorTest : public SyncerTest {};

TEST_F(LPMigratorTest, ConvertsFileEntriesToShortKeysAndFlags) {
    const Dict input = fixture("previous-version.json");
    const Dict result = LPMigrator::PN3SettingsFromPN2Settings(input);
    const std::string oS = PSDictKey::File::outputStyle;
    const std::string sC = PSDictKey::File::syntaxCheckerStyle;
    // Without an expected value the key must be missing, which is a different outcome from a key
    // that holds 0, false or an empty string.
    struct Check {
        std::initializer_list<std::string> path;
        std::optional<Value> expected;
    };
    const Check checks[] = {
        // node_modules: copied, never a user choice, no output path.
        {{"files", "/node_modules/pkg/index.js", "oA"}, Value(2)},
        {{"files", "/node_modules/pkg/index.js", "oF"}, Value(0)},
        {{"files", "/node_modules/pkg/index.js", "oAP"}, std::nullopt},
        {{"files", "/node_modules/pkg/index.js", "ft"}, Value(64)},
        // Other files are processed, never by the user's choice.
        {{"files", "/notes.txt", "oA"}, Value(0)},
        {{"files", "/notes.txt", "oF"}, Value(0)},
        {{"files", "/mystery", "ft"}, Value(std::int64_t{1} << 60)},
        // "No Output Path" in any letter case drops the path switches.
        {{"files", "/js/app.js", "oAP"}, std::nullopt},
        {{"files", "/js/app.js", "oF"}, Value(1)},
        {{"files", "/js/app.js", "oA"}, Value(1)},
        {{"files", "/js/app.js", "inputAbbreviatedPath"}, std::nullopt},
        {{"files", "/js/app.js", "ignoreWasSetByUser"}, std::nullopt},
        {{"files", "/js/app.js", sC}, Value(1)},
        // An old file's Less output style folds into 1.
        {{"files", "/css/site.less", oS}, Value(1)},
        {{"files", "/css/site.less", "oAP"}, Value("/css/site.css")},
        {{"files", "/css/site.less", "oF"}, Value(2)},
        {{"lastSavedByUser"}, std::nullopt},
        {{"projectAttributes", "bowerAbbreviatedPath"}, std::nullopt},
        {{"projectAttributes", "iconImageName"}, std::nullopt},
        {{"projectSettings", "skippedItemsString"}, std::nullopt},
        {{"projectSettings", "previewPathAddition"}, Value("/app")},
        {{"projectSettings", "externalServerPreviewPathAddition"}, std::nullopt},
        {{"projectSettings", "hideConfigFile"}, Value(true)},
        {{"projectSettings", "lessOutputStyle"}, std::nullopt},
        {{"projectSettings", "languageDefaultsLESS"},
         Value(Dict{{"outputStyle", 1}, {"autoOutputAction", 0}, {"shouldRunAutoprefixer", false}})},
        {{"projectSettings", "languageDefaultsJS"}, Value(Dict{{"minifierStyle", 1}, {"sourceMapStyle", 1}})},
        {{"projectSettings", "languageDefaultsTS"}, Value(Dict{{"jsxMode", 2}})},
        {{"projectSettings", "languageDefaultsCOFFEE"}, Value(Dict{{"minifyOutput", 1}})},
    };
    for (const Check& check : checks) {
        std::string path;
        for (const std::string& key : check.path) path += "/" + key;
        SCOPED_TRACE(path);
        const Value* actual = valueAt(result, check.path);
        // Presence is compared before the value, so a missing key ends the test here instead of
        // being dereferenced below. When no value is expected and none is found, both sides are
        // false and the value comparison is skipped.
        ASSERT_EQ(actual != nullptr, check.expected.has_value());
        if (check.expected) {
            EXPECT_EQ(*actual, *check.expected);
        }
    }
    EXPECT_EQ(input, fixture("previous-version.json"));  // the argument is not changed

    // From build 19000 on a file is not old; absolute and empty icons stay.
    Dict newer = input;
    // The same Less file gives output style 1 above and 3 here, with only the build and the icon
    // changed, so the build decides whether the value is folded. The test sits on the boundary
    // itself: 19000 already counts as new.
    newer["creatorBuild"] = "19000";
    for (const char* icon : {"/art/logo.png", ""}) {
        (*newer["projectAttributes"].dictionaryPtr())["iconImageName"] = icon;
        const Dict converted = LPMigrator::PN3SettingsFromPN2Settings(newer);
        EXPECT_EQ(*valueAt(converted, {"files", "/css/site.less", oS}), Value(3));
        EXPECT_EQ(*valueAt(converted, {"projectAttributes", "iconImageName"}), Value(icon));
    }
}

TEST_F(LPMigratorTest, APreviousVersionFileIsConvertedBeforeItIsUpgraded) {
    // The stream is a temporary, so it is closed at the end of this statement and the file is
    // complete before it is read back.
    std::ofstream(root_ / "config.pelorin") << writeJson(Value(fixture("previous-version.json")));
    // Read as the indexer reads a folder's old file: verified, not upgraded.
    ProjectConfigFileResult read = ProjectConfigFile::verifiedSettings(root_ / "config.pelorin", std::uint64_t{0});
    // The settings are dereferenced next, so a failed read has to end the test here.
    ASSERT_TRUE(read);
    const Dict settings = LPMigrator::PN3SettingsFromPreviousVersionSettings(*read.settings);
    const std::string oS = PSDictKey::File::outputStyle;
    // The old meanings reach the upgrade in this version's places: the Sass
    // styles are renumbered, "minifyOutput" moves, the checker is switched.
    EXPECT_EQ(*valueAt(settings, {"projectSettings", "languageDefaultsSASS", "outputStyle"}), Value(3));
    EXPECT_EQ(*valueAt(settings, {"files", "/css/theme.scss", oS}), Value(1));
    // Conversion alone leaves minifyOutput 1 for this language, as the first test shows with the
    // same fixture. After the upgrade the 1 is found under minifierStyle and the old key is gone.
    EXPECT_EQ(*valueAt(settings, {"projectSettings", "languageDefaultsCOFFEE", "minifierStyle"}), Value(1));
    EXPECT_EQ(valueAt(settings, {"projectSettings", "languageDefaultsCOFFEE", "minifyOutput"}), nullptr);
    // This value is 1 after conversion alone and 3 once the upgrade has run on top of it.
    EXPECT_EQ(*valueAt(settings, {"files", "/js/app.js", PSDictKey::File::syntaxCheckerStyle}), Value(3));
}

TEST_F(LPMigratorTest, ConvertsPreferences) {
    // Only one language key goes in, yet a dictionary must come out for every language in the list
    // below, some with default entries and some empty.
    const Dict withoutLanguages = LPMigrator::PN3UserDefaultsFromPN2UserDefaults(
        Dict{{"interfaceMode", 2}, {"lessOutputStyle", 2}, {"someRetiredKey", true}});
    for (const char* member :
         {"languageDefaultsLESS", "languageDefaultsSASS", "languageDefaultsSTYLUS", "languageDefaultsSLIM",
          "languageDefaultsPUG", "languageDefaultsHAML", "languageDefaultsJSON", "languageDefaultsKIT",
          "languageDefaultsMARKDOWN", "languageDefaultsTS", "languageDefaultsCOFFEE", "languageDefaultsJS"}) {
        // Later lines dereference some of these lookups, so a missing dictionary stops the test
        // and prints its name.
        ASSERT_TRUE(valueAt(withoutLanguages, {member})) << member;
    }
    EXPECT_EQ(*valueAt(withoutLanguages, {"languageDefaultsSASS"}), Value(Dict{{"shouldRunAutoprefixer", false}}));
    EXPECT_EQ(*valueAt(withoutLanguages, {"languageDefaultsJS"}),
              Value(Dict{{"minifierStyle", 1}, {"sourceMapStyle", 0}}));
    EXPECT_EQ(*valueAt(withoutLanguages, {"languageDefaultsKIT"}), Value(Dict{}));
    // The old style 2 folds to 1 here as well, and shouldRunAutoprefixer is filled in although the
    // input does not mention it.
    EXPECT_EQ(*valueAt(withoutLanguages, {"languageDefaultsLESS"}),
              Value(Dict{{"outputStyle", 1}, {"shouldRunAutoprefixer", false}}));
    EXPECT_EQ(*valueAt(withoutLanguages, {"interfaceMode"}), Value(2));
    EXPECT_EQ(valueAt(withoutLanguages, {"lessOutputStyle"}), nullptr);
    // Keys are picked rather than copied wholesale: this one is dropped, while interfaceMode above
    // passes through unchanged.
    EXPECT_EQ(valueAt(withoutLanguages, {"someRetiredKey"}), nullptr);
    EXPECT_EQ(valueAt(withoutLanguages, {"defaultHooks"}), nullptr);

    // An empty style stands for preferences without the javascriptOutputStyle key, which must not
    // be treated like a stored style 0.
    struct JsCase {
        std::optional<int> style;
        int minifier, sourceMap;
    };
    // The old preferences ask for a source map in all four cases, but only style 2 gets one. Style
    // 0 gives minifier 0, style 1 gives minifier 1, and a missing style comes out like style 1.
    for (const JsCase& c : {JsCase{std::nullopt, 1, 0}, JsCase{0, 0, 0}, JsCase{1, 1, 0}, JsCase{2, 1, 1}}) {
        Dict preferences{{"javascriptCreateSourceMap", true}};
        if (c.style) preferences["javascriptOutputStyle"] = *c.style;
        const Dict converted = LPMigrator::PN3UserDefaultsFromPN2UserDefaults(preferences);
        EXPECT_EQ(*valueAt(converted, {"languageDefaultsJS"}),
                  Value(Dict{{"minifierStyle", c.minifier}, {"sourceMapStyle", c.sourceMap}}));
    }

    // One real archive goes in together with three bytes that are no archive and a string, and
    // just the real one may remain. Its name is read back to show that the bytes can still be
    // unarchived after the conversion.
    LPDefaultHookPlaceholder hook;
    hook.name = "Upload";
    std::optional<Bytes> archive = hook.archive();
    ASSERT_TRUE(archive);
    const Dict hooks = LPMigrator::PN3UserDefaultsFromPN2UserDefaults(
        Dict{{"defaultHooks", Value(Value::Array{Value(*archive), Value(Bytes{1, 2, 3}), Value("text")})}});
    ASSERT_TRUE(valueAt(hooks, {"defaultHooks"}));
    const Value::Array& kept = *valueAt(hooks, {"defaultHooks"})->arrayPtr();
    // Index 0 is read next, so a wrong size has to stop the test.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(LPDefaultHookPlaceholder::unarchive(*kept[0].dataPtr())->name, "Upload");
    // An empty list leaves the key out altogether instead of producing an empty array.
    EXPECT_EQ(valueAt(LPMigrator::PN3UserDefaultsFromPN2UserDefaults(Dict{{"defaultHooks", Value(Value::Array{})}}),
                 {"defaultHooks"}),
              nullptr);
}

TEST_F(LPMigratorTest, MergesPreviousPreferencesOnce) {
    const std::filesystem::path file = root_ / "com.mirrowdale.Pelorin2.plist";
    ASSERT_TRUE(writePlistFile(file,
                               Value(Dict{{"lessOutputStyle", 0},
                                          {"uglifyFlags", Value(Dict{{"arrows", Value(Dict{{"active", true}})}})},
                                          {"browserSyncEvents", Value(Value::Array{Value("b")})},
                                          {"interfaceMode", 1}}),
                               PlistFormat::Xml));
    UserDefaults defaults;
    // Before the migration the user defaults hold a dictionary, an array and a plain number, each
    // under a key the file also has. That way merging, appending and replacing can be told apart
    // afterwards.
    defaults.set("uglifyFlags", Value(Dict{{"beautify", Value(Dict{{"active", false}})}}));
    defaults.set("browserSyncEvents", Value(Value::Array{Value("a")}));
    defaults.set("interfaceMode", 0);

    // The first candidate does not exist and must be passed over without ending the search.
    LPMigrator::migratePreviousPreferencesIfNeeded(defaults, {root_ / "missing.plist", file});
    EXPECT_TRUE(defaults.boolForKey("havePerformedPN2DefaultsMigration"));
    EXPECT_EQ(defaults.dictionaryForKey("uglifyFlags")->size(), 2u);  // merged entry by entry
    // Existing entries stay in front and the old preferences' entries follow.
    EXPECT_EQ(*defaults.arrayForKey("browserSyncEvents"), (Value::Array{Value("a"), Value("b")}));
    EXPECT_EQ(defaults.integerForKey("interfaceMode"), 1);
    // The file holds the flat key lessOutputStyle. Finding its 0 in the language dictionary shows
    // that converted values are merged, not the file's raw ones.
    EXPECT_EQ(defaults.dictionaryForKey("languageDefaultsLESS")->at("outputStyle"), Value(0));

    // Once only.
    defaults.set("interfaceMode", 5);
    // The file still says 1, so a second merge would replace the 5 and append another "b" to
    // browserSyncEvents.
    LPMigrator::migratePreviousPreferencesIfNeeded(defaults, {file});
    EXPECT_EQ(defaults.integerForKey("interfaceMode"), 5);

    // The flag is set even when no candidate can be read, so a preferences file that turns up
    // later is not merged.
    UserDefaults fresh;
    LPMigrator::migratePreviousPreferencesIfNeeded(fresh, {root_ / "missing.plist"});
    EXPECT_TRUE(fresh.boolForKey("havePerformedPN2DefaultsMigration"));
}

}  // namespace
}  // namespace pelorin::testing
