// The shipped "AppDefaults" property list is the last level of every settings
// fallback chain; these tests check that it holds a value of the right kind
// for every setting and the shapes that the list readers rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "model/AppDefaultsTesting.h"
#include "model/ConfigFileKeyTables.h"
#include "model/PSKeys.h"
#include "model/SettingsFallback.h"
#include "platform/Plist.h"

namespace pelorin {
namespace {

// Parses the property list once for the whole suite and shares the top-level dictionary among the
// tests, which read it through the const accessor and so can't disturb one another.
class AppDefaults : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        const auto path = testing::appDefaultsPlistPath();
        std::optional<Value> parsed = readPlistFile(path, &error);
        ASSERT_TRUE(parsed) << error;
        ASSERT_TRUE(parsed->isDictionary());
        // A copy on the heap, because parsed ends with this function while the tests still need
        // the dictionary. The assertions above come first, so only a parsed dictionary is
        // dereferenced.
        canonical_ = new Value::Dictionary(*parsed->dictionaryPtr());
    }
    static void TearDownTestSuite() {
        delete canonical_;
        canonical_ = nullptr;
    }
    static const Value::Dictionary& canonical() { return *canonical_; }
    static Value::Dictionary* canonical_;
};
Value::Dictionary* AppDefaults::canonical_ = nullptr;

// Checks that each listed key has a value of its listed kind in this one dictionary. EXPECT lets
// the loop go on after a miss, so one run names all the gaps; where tells which dictionary had
// them.
void expectEveryKey(const Value::Dictionary& dictionary, std::span<const SettingKeySpec> keys,
                    const std::string& where) {
    for (const SettingKeySpec& spec : keys) {
        EXPECT_NE(settingAtLevel(&dictionary, spec.key, spec.kind), nullptr)
            << where << " lacks a value of the right kind for " << spec.key;
    }
}

TEST_F(AppDefaults, HoldsEveryScalarSetting) {
    expectEveryKey(canonical(), projectSettingsScalarKeys(), "the top level");
}

TEST_F(AppDefaults, HoldsEveryLanguageDictionaryComplete) {
    for (const LanguageDefaultsSpec& language : builtInLanguageDefaults()) {
        const Value::Dictionary* dictionary = dictionaryMember(&canonical(), language.keyName);
        // ASSERT, not EXPECT: the dictionary is dereferenced next, so the test has to stop here
        // when it is missing.
        ASSERT_NE(dictionary, nullptr) << language.keyName;
        // The keys common to the languages and the language's own options lie side by side in the
        // same dictionary, so both lists are checked against it.
        expectEveryKey(*dictionary, languageDefaultsBaseKeys(), language.keyName);
        expectEveryKey(*dictionary, language.options, language.keyName);
    }
    // User-defined languages fall back on the other-files dictionary.
    const Value::Dictionary* other = dictionaryMember(&canonical(), PSDictKey::ProjectSettings::LangDefaults::KeyName::other);
    ASSERT_NE(other, nullptr);
    for (const SettingKeySpec& option : userDefinedLanguageDefaults().options) {
        // The other-files dictionary is allowed to lack fileExtension, so that option is passed
        // over. The std::string makes this a comparison of characters and not of addresses.
        if (std::string(option.key) == "fileExtension") continue;
        EXPECT_NE(settingAtLevel(other, option.key, option.kind), nullptr) << option.key;
    }
}

TEST_F(AppDefaults, HoldsTheListCataloguesAndTemplates) {
    namespace PS = PSDictKey::ProjectSettings;
    const Value::Dictionary* purge = dictionaryMember(&canonical(), PS::PurgeCSSSettings::KeyName::purgeCSS);
    ASSERT_NE(purge, nullptr);
    // The key list comes from the shared testing header, so tests that use it agree on the
    // settings and their kinds.
    const std::span<const SettingKeySpec> purgeKeys = testing::purgeCSSKeySpecs();
    expectEveryKey(*purge, purgeKeys, "purgeCSS");

    // A catalogue is a dictionary of dictionaries: key finds it at the top level, and entryKeys
    // lists what each entry inside it must hold, whatever the entry's name.
    struct Catalogue {
        const char* key;
        std::vector<SettingKeySpec> entryKeys;
    };
    const Catalogue catalogues[] = {
        {"uglifyFlags",
         {{"active", SettingKind::Number}, {"flagValue", SettingKind::Number},
          {"flagCategory", SettingKind::Number}, {"description", SettingKind::String}}},
        {"babelPlugins",
         {{"active", SettingKind::Number}, {"nameForCLI", SettingKind::String},
          {"category", SettingKind::Number}}},
        {"esLintRules",
         {{"active", SettingKind::Number}, {"hasOptions", SettingKind::Number},
          {"ruleCategory", SettingKind::Number}, {"optionString", SettingKind::String}}},
    };
    for (const Catalogue& catalogue : catalogues) {
        const Value::Dictionary* entries = dictionaryMember(&canonical(), catalogue.key);
        ASSERT_NE(entries, nullptr) << catalogue.key;
        // Without this an empty catalogue would pass, as the loop below would have nothing to
        // check.
        EXPECT_FALSE(entries->empty()) << catalogue.key;
        for (const auto& [name, entry] : *entries) {
            ASSERT_TRUE(entry.isDictionary()) << catalogue.key << " " << name;
            // The label joins catalogue and entry, so a miss in the module flag is reported as
            // "uglifyFlags module".
            expectEveryKey(*entry.dictionaryPtr(), catalogue.entryKeys, std::string(catalogue.key) + " " + name);
        }
    }
    // The seven general Terser switches are among the flags.
    const Value::Dictionary* flags = dictionaryMember(&canonical(), "uglifyFlags");
    // flags needs no null check here: the loop above has already asserted that uglifyFlags exists.
    // It has also checked the members of each entry, so only the presence of these names is left
    // to test.
    for (const char* name : {"module", "toplevel", "warnings", "keep_classnames", "keep_fnames", "ie8", "safari10"}) {
        EXPECT_EQ(flags->count(name), 1u) << name;
    }

    const Value::Dictionary* preset = dictionaryMember(&canonical(), "webpPresetCanonicalTemplate");
    ASSERT_NE(preset, nullptr);
    namespace W = PS::WebpPreset;
    // These keys must all hold numbers, on-off choices such as lossless included; the preset's
    // name, checked after the loop, is the one text.
    for (const char* key : {W::alphaCompressionMethod, W::alphaFilteringMethod, W::alphaQuality, W::autoFilter,
                            W::compressionMethod, W::deblockingFilterStrength, W::discardAlphaChannel,
                            W::jpegLike, W::kMax, W::kMin, W::loopCompatibility, W::lossless,
                            W::metadataPreservationStyle, W::minimizeFileSize, W::mixedCompression,
                            W::partitionLimit, W::preserveTransparentRGB, W::segments, W::sharpness,
                            W::sharpYUV, W::spatialNoiseShaping, W::strongFiltering}) {
        EXPECT_NE(settingAtLevel(preset, key, SettingKind::Number), nullptr) << key;
    }
    EXPECT_NE(settingAtLevel(preset, W::name, SettingKind::String), nullptr);
}

TEST_F(AppDefaults, LeavesTheUsersOwnListsOut) {
    // The keys themselves must be absent: even an empty list under either one would fail.
    EXPECT_EQ(canonical().count("languageDefaultsUserDefined"), 0u);
    EXPECT_EQ(canonical().count("webpPresetsUserDefined"), 0u);
}

TEST_F(AppDefaults, BuildEnvironmentAgreesWithNodeEnv) {
    // A value that is not an integer becomes -1 and, like any number but 0, is paired with
    // development below.
    const std::int64_t environment = canonical().at("buildEnvironment").toInteger().value_or(-1);
    const Value::Array* entries = canonical().at("environmentVariableEntries").arrayPtr();
    ASSERT_NE(entries, nullptr);
    // An environment entry is a single string with ":::" between name and value, so a
    // buildEnvironment of 0 calls for exactly "NODE_ENV:::production" as one element of the array.
    const std::string expected =
        environment == 0 ? "NODE_ENV:::production" : "NODE_ENV:::development";
    // The search compares whole values, so the entry may stand anywhere in the list, but a
    // different spelling or an added space would not match.
    EXPECT_NE(std::find(entries->begin(), entries->end(), Value(expected)), entries->end());
}

}  // namespace
}  // namespace pelorin
