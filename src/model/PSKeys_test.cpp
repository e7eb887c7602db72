/*
 * Checks that the tables naming the configuration file's keys agree with each other and with the
 * object model. The first test walks the map that renames old per-file keys; the second walks the
 * settings, language and file-kind tables and looks their entries up in the model. Sets collect
 * the keys seen so far, so a failed insert marks a duplicate. EXPECT lets a test go on to list
 * further mismatches, while ASSERT ends it where a null pointer would be used next.
 */
#include "model/PSKeys.h"

#include <gtest/gtest.h>

#include <set>

#include "model/ConfigFileKeyTables.h"
#include "model/Entities.h"
#include "platform/store/ObjectModel.h"

namespace pelorin {
namespace {

TEST(PSKey, RenamesTheOldPerFileKeysOneToOne) {
    const std::map<std::string, std::string> map = PSKey::mapFromOldFileKeysToNewFileKeys();
    std::set<std::string> newKeys;
    for (const auto& [oldKey, newKey] : map) {
        EXPECT_TRUE(newKeys.insert(newKey).second) << newKey << " is the target of two old keys";
    }
    // A key already renamed is never renamed again.
    for (const std::string& newKey : newKeys)
        EXPECT_EQ(map.count(newKey), 0u) << newKey << " is an old key too";
    // Samples of the renaming; at() throws for a missing key, so a dropped entry fails the test as
    // well as a changed one.
    EXPECT_EQ(map.at("minifyOutput"), "mi");
    EXPECT_EQ(map.at("createSourceMap"), "ma");
    EXPECT_EQ(map.at("bundleFormat"), "bF");
    EXPECT_EQ(map.at("escapeLineBreaks"), "eLB");
    // This old key has no short counterpart and must stay out of the map.
    EXPECT_EQ(map.count("outputPathIsSetByUser"), 0u);
    EXPECT_EQ(std::string(PSKey::outputAbbreviatedPath), "oAP");
}

TEST(ConfigFileKeyTables, NamesEachSettingOnce) {
    std::set<std::string> scalar;
    for (const SettingKeySpec& spec : projectSettingsScalarKeys()) {
        EXPECT_TRUE(scalar.insert(spec.key).second) << spec.key;
    }
    // Each one is an attribute of the settings entity.
    const std::shared_ptr<const ObjectModel> model = projectObjectModel();
    const EntityDescription* settings = model->entity("LPProjectSettings");
    ASSERT_NE(settings, nullptr);
    for (const std::string& key : scalar) EXPECT_NE(settings->attribute(key), nullptr) << key;

    std::set<std::string> languages;
    for (const LanguageDefaultsSpec& language : builtInLanguageDefaults()) {
        EXPECT_TRUE(languages.insert(language.keyName).second) << language.keyName;
        // Both names must end in the same language part: 18 characters are cut from the entity
        // name, the length of "LPLanguageDefaults", and 16 from the key name. A shorter name makes
        // substr throw.
        EXPECT_EQ(std::string(language.entityName).substr(18), std::string(language.keyName).substr(16));
        // A fresh set for each language, because two languages may share an option name.
        std::set<std::string> options;
        for (const SettingKeySpec& option : language.options) {
            EXPECT_TRUE(options.insert(option.key).second) << language.keyName << " " << option.key;
        }
    }
    // Each language of the model has its row of defaults, and each row a
    // language of the model.
    const EntityDescription* languageDefaults = model->entity("LPLanguageDefaults");
    ASSERT_NE(languageDefaults, nullptr);
    std::set<std::string> rowEntities;
    for (const LanguageDefaultsSpec& language : builtInLanguageDefaults()) {
        const EntityDescription* entity = model->entity(language.entityName);
        ASSERT_NE(entity, nullptr) << language.entityName;
        EXPECT_TRUE(entity->isKindOf(*languageDefaults)) << language.entityName;
        rowEntities.insert(language.entityName);
    }
    for (const EntityDescription* entity : languageDefaults->subentities()) {
        // The user-defined languages' entity is not expected among the built-in rows, so it is
        // passed over.
        if (entity->name() == userDefinedLanguageDefaults().entityName) continue;
        EXPECT_EQ(rowEntities.count(entity->name()), 1u) << entity->name() << " has no row of defaults";
    }

    // Every file option has a same-named attribute on its language defaults,
    // except the image state that never comes from there.
    for (const FileKindSpec& kind : fileKindSpecs()) {
        const LanguageDefaultsSpec* language = languageDefaultsSpec(kind.languageRelation);
        ASSERT_NE(language, nullptr) << kind.entityName;
        std::set<std::string> shortKeys;
        for (const FileOptionSpec& option : kind.options) {
            EXPECT_TRUE(shortKeys.insert(option.shortKey).second) << kind.entityName << " " << option.shortKey;
            // Options with another fallback still take part in the duplicate check above, but need
            // no counterpart in the language defaults.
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
