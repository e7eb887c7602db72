#include "model/PSKeys.h"

#include <gtest/gtest.h>

#include <set>

#include "model/ConfigFileKeyTables.h"

namespace pelorin {
namespace {

TEST(PSKey, RenamesTheOldPerFileKeysOneToOne) {
    const std::map<std::string, std::string> map = PSKey::mapFromOldFileKeysToNewFileKeys();
    EXPECT_EQ(map.size(), 52u);
    std::set<std::string> newKeys;
    for (const auto& [oldKey, newKey] : map) {
        EXPECT_TRUE(newKeys.insert(newKey).second) << newKey << " is the target of two old keys";
    }
    EXPECT_EQ(map.at("minifyOutput"), "mi");
    EXPECT_EQ(map.at("createSourceMap"), "ma");
    EXPECT_EQ(map.at("bundleFormat"), "bF");
    EXPECT_EQ(map.at("escapeLineBreaks"), "eLB");
    EXPECT_EQ(map.count("outputPathIsSetByUser"), 0u);
    EXPECT_EQ(std::string(PSKey::outputAbbreviatedPath), "oAP");
}

TEST(ConfigFileKeyTables, NamesEachSettingOnce) {
    std::set<std::string> scalar;
    for (const SettingKeySpec& spec : projectSettingsScalarKeys()) {
        EXPECT_TRUE(scalar.insert(spec.key).second) << spec.key;
    }
    EXPECT_EQ(scalar.size(), 97u);

    std::set<std::string> languages;
    for (const LanguageDefaultsSpec& language : builtInLanguageDefaults()) {
        EXPECT_TRUE(languages.insert(language.keyName).second) << language.keyName;
        EXPECT_EQ(std::string(language.entityName).substr(18), std::string(language.keyName).substr(16));
        std::set<std::string> options;
        for (const SettingKeySpec& option : language.options) {
            EXPECT_TRUE(options.insert(option.key).second) << language.keyName << " " << option.key;
        }
    }
    EXPECT_EQ(languages.size(), 19u);

    // Every file option has a same-named attribute on its language defaults,
    // except the image state that never comes from there.
    for (const FileKindSpec& kind : fileKindSpecs()) {
        const LanguageDefaultsSpec* language = languageDefaultsSpec(kind.languageRelation);
        ASSERT_NE(language, nullptr) << kind.entityName;
        std::set<std::string> shortKeys;
        for (const FileOptionSpec& option : kind.options) {
            EXPECT_TRUE(shortKeys.insert(option.shortKey).second) << kind.entityName << " " << option.shortKey;
            if (option.fallback != FileOptionFallback::LanguageDefaults) continue;
            bool found = false;
            for (const SettingKeySpec& attribute : language->options) {
                if (std::string(attribute.key) == option.attribute) {
                    found = true;
                    EXPECT_EQ(attribute.kind, option.kind) << option.attribute;
                }
            }
            EXPECT_TRUE(found) << kind.entityName << " " << option.attribute;
        }
    }
}

}  // namespace
}  // namespace pelorin
