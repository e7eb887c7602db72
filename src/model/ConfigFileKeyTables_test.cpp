// The key tables must name the attributes that the object model declares,
// with matching kinds, and the shipped defaults must hold each value in the
// kind its attribute stores, so that a default survives a write and a read
// unchanged.
#include "model/ConfigFileKeyTables.h"

#include <gtest/gtest.h>

#include <set>

#include <filesystem>

#include "model/AppDefaultsTesting.h"
#include "model/Entities.h"
#include "model/PSKeys.h"
#include "model/SettingsFallback.h"
#include "platform/Plist.h"

namespace pelorin {
namespace {

// Mirrors KindOfType in the key tables: three attribute types share Number. The final return is
// reached only by a value outside the enumeration.
bool kindFits(SettingKind kind, AttributeType type) {
    switch (kind) {
        case SettingKind::Number:
            return type == AttributeType::Boolean || type == AttributeType::Integer || type == AttributeType::Double;
        case SettingKind::String: return type == AttributeType::String;
        case SettingKind::StringList: return type == AttributeType::StringList;
    }
    return false;
}

// A canonical value stored exactly as the attribute keeps it.
bool valueFits(const Value& value, AttributeType type) {
    // Stricter than kindFits(): being a number is not enough, since an Integer attribute needs
    // isInteger() and a Double needs isReal(). Attribute types not listed, such as dates, fail.
    switch (type) {
        case AttributeType::Boolean: return value.isBool();
        case AttributeType::Integer: return value.isInteger();
        case AttributeType::Double: return value.isReal();
        case AttributeType::String: return value.isString();
        case AttributeType::StringList: return hasSettingKind(value, SettingKind::StringList);
        default: return false;
    }
}

class KeyTablesAgainstModel : public ::testing::Test {
protected:
    // Runs before each test. A fatal failure here keeps the test body from running, so the tests
    // may use model_ and canonical_ without checking them again.
    void SetUp() override {
        model_ = projectObjectModel();
        ASSERT_TRUE(model_);
        std::optional<Value> plist = readPlistFile(testing::appDefaultsPlistPath());
        ASSERT_TRUE(plist && plist->isDictionary());
        canonical_ = *plist->dictionaryPtr();
    }
    // ASSERT macros need a void function, so a missing entity is recorded with EXPECT and an empty
    // description is returned. The test then goes on and fails at its lookups instead of following
    // a null pointer.
    const EntityDescription& entity(std::string_view name) {
        const EntityDescription* e = model_->entity(name);
        EXPECT_NE(e, nullptr) << name;
        static EntityDescription none("none");
        return e ? *e : none;
    }
    // A failed ASSERT leaves only this helper: the remaining keys of the span go unchecked, but
    // the calling test continues. A null canonical dictionary limits the check to names and kinds.
    void expectAttributes(std::string_view entityName, std::span<const SettingKeySpec> keys,
                          const Value::Dictionary* canonical) {
        const EntityDescription& e = entity(entityName);
        for (const SettingKeySpec& spec : keys) {
            const AttributeDescription* a = e.attribute(spec.key);
            ASSERT_NE(a, nullptr) << entityName << "." << spec.key;
            EXPECT_TRUE(kindFits(spec.kind, a->type)) << entityName << "." << spec.key;
            if (!canonical) continue;
            auto it = canonical->find(spec.key);
            // A key without a shipped default is not a failure; only the values that are present
            // must fit.
            if (it != canonical->end()) {
                EXPECT_TRUE(valueFits(it->second, a->type)) << "canonical value of " << entityName << "." << spec.key;
            }
        }
    }
    std::shared_ptr<const ObjectModel> model_;
    Value::Dictionary canonical_;
};

TEST_F(KeyTablesAgainstModel, SettingsAndLanguages) {
    // The scalar defaults lie at the top level of the shipped dictionary, so it is passed whole,
    // while each language below gets its own member.
    expectAttributes("LPProjectSettings", projectSettingsScalarKeys(), &canonical_);
    const EntityDescription& settings = entity("LPProjectSettings");
    for (const LanguageDefaultsSpec& language : builtInLanguageDefaults()) {
        const RelationshipDescription* relation = settings.relationship(language.keyName);
        ASSERT_NE(relation, nullptr) << language.keyName;
        EXPECT_EQ(relation->destinationName, language.entityName);
        EXPECT_FALSE(relation->toMany);
        const Value::Dictionary* canonical = dictionaryMember(&canonical_, language.keyName);
        expectAttributes(language.entityName, languageDefaultsBaseKeys(), canonical);
        expectAttributes(language.entityName, language.options, canonical);
    }
    const RelationshipDescription* user = settings.relationship(userDefinedLanguageDefaults().keyName);
    ASSERT_NE(user, nullptr);
    // The built-in languages are to-one relations, but this one holds a list, which is why it has
    // a spec of its own. Its options are checked for name and kind, without shipped values.
    EXPECT_TRUE(user->toMany);
    EXPECT_EQ(user->destinationName, userDefinedLanguageDefaults().entityName);
    expectAttributes(userDefinedLanguageDefaults().entityName, userDefinedLanguageDefaults().options, nullptr);
}

TEST_F(KeyTablesAgainstModel, FileKinds) {
    for (const FileKindSpec& kind : fileKindSpecs()) {
        const EntityDescription& e = entity(kind.entityName);
        EXPECT_TRUE(e.isKindOf(entity("LPFile"))) << kind.entityName;
        // A file's entry holds each key once: its options' short keys differ
        // from one another and from the members every item has.
        std::set<std::string> keys = {"ft", "oAP", "oA", "oF"};
        for (const FileOptionSpec& option : kind.options)
            EXPECT_TRUE(keys.insert(option.shortKey).second) << kind.entityName << "." << option.shortKey;
        // This is a second loop because the ASSERT below would end the test at the first missing
        // attribute; all short keys of the kind have been compared by then.
        for (const FileOptionSpec& option : kind.options) {
            const AttributeDescription* a = e.attribute(option.attribute);
            ASSERT_NE(a, nullptr) << kind.entityName << "." << option.attribute;
            EXPECT_TRUE(kindFits(option.kind, a->type)) << kind.entityName << "." << option.attribute;
        }
        // applyTypeSpecificSettings() follows this relation from the settings to find the language
        // defaults, and gives up when it leads nowhere.
        EXPECT_NE(entity("LPProjectSettings").relationship(kind.languageRelation), nullptr);
    }
}

TEST_F(KeyTablesAgainstModel, ListSettings) {
    namespace PS = PSDictKey::ProjectSettings;
    const Value::Dictionary* purge = dictionaryMember(&canonical_, PS::PurgeCSSSettings::KeyName::purgeCSS);
    const std::span<const SettingKeySpec> purgeKeys = testing::purgeCSSKeySpecs();
    // A missing dictionary is passed on as null and skips the value checks, whereas the preset
    // template below is required.
    expectAttributes("LPPurgeCSSSettings", purgeKeys, purge);

    const Value::Dictionary* preset = dictionaryMember(&canonical_, "webpPresetCanonicalTemplate");
    ASSERT_NE(preset, nullptr);
    // The check runs from the shipped data to the model here, so a template member that is no
    // attribute fails the test.
    for (const auto& [key, value] : *preset) {
        const AttributeDescription* a = entity("LPWebpPreset").attribute(key);
        ASSERT_NE(a, nullptr) << key;
        EXPECT_TRUE(valueFits(value, a->type)) << key;
    }

    struct Catalogue {
        const char* key;
        const char* entity;
    };
    // These pairs repeat the defaults key and entity of the three catalogue lists in the
    // configuration file code, and have to follow a change there.
    for (const Catalogue& c : {Catalogue{"uglifyFlags", "LPLintFlag"}, Catalogue{"babelPlugins", "LPBabelPlugin"},
                               Catalogue{"esLintRules", "LPESLintRule"}}) {
        const Value::Dictionary* entries = dictionaryMember(&canonical_, c.key);
        ASSERT_NE(entries, nullptr) << c.key;
        for (const auto& [name, entry] : *entries) {
            for (const auto& [key, value] : *entry.dictionaryPtr()) {
                const AttributeDescription* a = entity(c.entity).attribute(key);
                if (!a) continue;  // descriptive members that only the panes read
                EXPECT_TRUE(valueFits(value, a->type)) << c.key << " " << name << " " << key;
            }
        }
    }
}

}  // namespace
}  // namespace pelorin
