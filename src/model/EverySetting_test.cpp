// Walks every row of ProjectSettingsTable.inc and finds the setting where
// the row says it is: a column of the settings in a real data file, a member
// of "projectSettings" that the configuration file's reader takes and its
// writer writes, and the default of the shipped "AppDefaults" property list,
// which is what a new project gets. Walks every language option of
// EntityTable.inc the same way: a member of its language's dictionary, read
// and written, with a shipped default, and a file key that the entries of
// the language's files are read and written with. (The choices of the
// enumerated ones are walked in ui/kit/EnumChoices_test.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "model/AppDefaultsTesting.h"
#include "model/ConfigFileKeyTables.h"
#include "model/ConfigFileRepresentation.h"
#include "model/ConfigFileTestModel.h"
#include "model/Entities.h"
#include "model/ModelStore.h"
#include "model/PSKeys.h"
#include "model/ProjectSettingValues.h"
#include "model/SettingsFallback.h"
#include "platform/Plist.h"
#include "platform/store/ObjectContext.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

// Turns a table default or a typed getter's result into a Value. Enumerations become their number,
// since their rows have the type Integer.
template <class T>
Value valueOf(const T& value) {
    if constexpr (std::is_enum_v<T>) {
        return Value(static_cast<std::int64_t>(value));
    } else {
        return Value(value);
    }
}

// One row of the settings table. The key serves as attribute name, as member of "projectSettings"
// and as key in the shipped property list alike.
struct SettingRow {
    const char* key;
    AttributeType type;
    Value defaultValue;
};

// The table is included with macros that turn each row into an initializer, so a setting added to
// the table is tested without a change here. Built once and shared by the tests.
const std::vector<SettingRow>& settingRows() {
    static const std::vector<SettingRow> rows = {
#define PELORIN_SETTING(name, Name, Type, Default) {#name, AttributeType::Type, valueOf(Default)},
#define PELORIN_ENUM_SETTING(name, Name, Enum, Default) {#name, AttributeType::Integer, valueOf(Default)},
#include "model/ProjectSettingsTable.inc"
    };
    return rows;
}

// A value of the row's type that is not its default.
Value otherThanDefault(const SettingRow& row) {
    // The result depends on the row alone, so a test can call this again later and compare with
    // the same value.
    switch (row.type) {
        case AttributeType::Boolean:
            // A default that does not read as a flag counts as false and gives true.
            return Value(!row.defaultValue.toBool().value_or(false));
        case AttributeType::Integer:
            // A default of 2 gives 9. For an enumeration that may be none of its choices; the
            // tests just follow the number through.
            return Value(row.defaultValue.toInteger().value_or(0) + 7);
        case AttributeType::Double:
            return Value(row.defaultValue.toReal().value_or(0) + 0.5);
        case AttributeType::String:
            return Value(row.defaultValue.toString().value_or("") + "-other");
        case AttributeType::StringList:
            // The second text holds ":::" to show that a list's entries come back whole, separator
            // included.
            return Value(Value::Array{"one", "two:::2"});
        default:
            return Value();
    }
}

// The same setting value, whichever number kind holds a flag.
bool sameSetting(const SettingRow& row, const Value& a, const Value& b) {
    // Two values that cannot be read as flags would compare equal as empty optionals, hence the
    // has_value test first. The numbers below are guarded the same way.
    if (row.type == AttributeType::Boolean) return a.toBool().has_value() && a.toBool() == b.toBool();
    // Compared as reals, so that 2 and 2.0 are the same setting.
    if (row.type == AttributeType::Integer || row.type == AttributeType::Double)
        return a.toReal().has_value() && a.toReal() == b.toReal();
    return a == b;
}

ManagedObject* settingsOf(ManagedObject& project) { return project.objectForKey("settings"); }

// Checks the row's default in two places: in the shipped property list and in the settings of a
// project just made.
TEST(EverySetting, TheShippedDefaultsHoldTheRowsDefaultAndANewProjectTakesIt) {
    std::string error;
    const std::optional<Value> plist = readPlistFile(testing::appDefaultsPlistPath(), &error);
    ASSERT_TRUE(plist && plist->isDictionary()) << error;
    TestModel model;
    ManagedObject* settings = settingsOf(*model.newProject());
    ASSERT_NE(settings, nullptr);
    for (const SettingRow& row : settingRows()) {
        SCOPED_TRACE(row.key);
        // A row missing from the property list ends the test at that row, as the pointer is used
        // next.
        const Value* shipped = plist->find(row.key);
        ASSERT_NE(shipped, nullptr);
        // Compared with == and not with sameSetting: the shipped value has to equal the row's own
        // Value, while the new project's may hold it as another kind of number.
        EXPECT_EQ(*shipped, row.defaultValue);
        EXPECT_TRUE(sameSetting(row, settings->valueForKey(row.key), row.defaultValue));
    }
}

// Each setting read through ProjectSettingValues, as a Value.
struct ValueReader {
    const char* key;
    // A plain function pointer, which the table's lambdas convert to because they capture nothing.
    Value (*read)(const LPProjectSettings&);
};

// Lists of strings are built up as a Value::Array element by element; every other type goes
// through valueOf.
template <class T>
Value readValue(const T& value) {
    if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        Value::Array array;
        for (const std::string& text : value) array.emplace_back(text);
        return Value(std::move(array));
    } else {
        return valueOf(value);
    }
}

// Reads each setting twice through ProjectSettingValues, first with nothing stored and then with
// another value stored. The second reading shows that the getter looks at the settings and does
// not just return the default.
TEST(EverySetting, ASettingThatStoresNothingReadsAsTheRowsDefault) {
    // The same table as in settingRows, included with other macros, so both lists have the same
    // order and one index serves for both. The enumeration macro passes Integer on just to fill
    // the Type parameter, which the expansion does not use.
    static const ValueReader readers[] = {
#define PELORIN_SETTING(name, Name, Type, Default) \
    {#name, [](const LPProjectSettings& s) { return readValue(ProjectSettingValues::name(s)); }},
#define PELORIN_ENUM_SETTING(name, Name, Enum, Default) PELORIN_SETTING(name, Name, Integer, Default)
#include "model/ProjectSettingsTable.inc"
    };
    TestModel model;
    // Inserted on its own and not through newProject, which would fill in the shipped defaults.
    // The isNull check below confirms that nothing is stored.
    auto* bare = model.context().insert<LPProjectSettings>();
    ASSERT_NE(bare, nullptr);
    const std::vector<SettingRow>& rows = settingRows();
    // Has to hold before the loop, which indexes the readers by the number of rows.
    ASSERT_EQ(std::size(readers), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SettingRow& row = rows[i];
        SCOPED_TRACE(row.key);
        ASSERT_STREQ(readers[i].key, row.key);
        ASSERT_TRUE(bare->valueForKey(row.key).isNull());
        EXPECT_TRUE(sameSetting(row, readers[i].read(*bare), row.defaultValue));
        const Value other = otherThanDefault(row);
        ASSERT_TRUE(bare->setValueForKey(row.key, other));
        EXPECT_TRUE(sameSetting(row, readers[i].read(*bare), other));
    }
}

// Takes each setting once around: from a dictionary into a project, from the project into a
// written representation, and from that into a second project.
TEST(EverySetting, TheConfigurationFileReadsAndWritesItUnderItsKey) {
    TestModel reading;
    // Rereading in a model of its own means that the value found there can come from the written
    // representation alone.
    TestModel again;
    for (const SettingRow& row : settingRows()) {
        SCOPED_TRACE(row.key);
        const Value other = otherThanDefault(row);
        // The file holds this one setting with a value other than its default, so a reader that
        // ignored the key would show up as "not read".
        ManagedObject* project = reading.loadProject(
            Value::Dictionary{{"projectSettings", Value(Value::Dictionary{{row.key, other}})}});
        EXPECT_TRUE(sameSetting(row, settingsOf(*project)->valueForKey(row.key), other)) << "not read";

        const Value::Dictionary written = projectConfigFileRepresentation(*project);
        // Looked up with count first, since at throws when the key is missing; the null pointer
        // then fails the assertion below instead.
        const Value* members = written.count("projectSettings") ? &written.at("projectSettings") : nullptr;
        ASSERT_TRUE(members && members->isDictionary());
        const Value* member = members->find(row.key);
        ASSERT_NE(member, nullptr) << "not written";
        ManagedObject* reread = again.loadProject(written);
        EXPECT_TRUE(sameSetting(row, settingsOf(*reread)->valueForKey(row.key), other))
            << "not written as read";
    }
}

// One language option. "name" is both the attribute and the member of the language's dictionary,
// while "fileKey" is the key in the entry of a single file.
struct OptionRow {
    const char* entity;
    const char* name;
    AttributeType type;
    const char* fileKey;
};

// The options of the language-defaults classes (the file classes share them).
std::vector<OptionRow> languageOptionRows() {
    // The entity table also lists entities, attributes and relationships; their macros expand to
    // nothing, so just the options become rows. Enumerated and ENVBOOL options are entered as
    // Integer.
    const std::vector<OptionRow> all = {
#define PELORIN_ENTITY(E, P, S)
#define PELORIN_ATTR_EX(E, n, N, T, D, I)
#define PELORIN_TO_ONE(E, n, N, Dest, inv, rule)
#define PELORIN_TO_MANY(E, n, N, Dest, inv, rule, ordered)
#define PELORIN_END(E)
#define PELORIN_OPTION(E, n, N, T, fileKey) {E::entityName(), #n, AttributeType::T, PSDictKey::File::fileKey},
#define PELORIN_ENUM_OPTION(E, n, N, Enum, fileKey) \
    {E::entityName(), #n, AttributeType::Integer, PSDictKey::File::fileKey},
#define PELORIN_ENVBOOL_OPTION(E, n, N, fileKey) \
    {E::entityName(), #n, AttributeType::Integer, PSDictKey::File::fileKey},
#include "model/EntityTable.inc"
    };
    std::vector<OptionRow> rows;
    // Rows of classes without a language-defaults spec drop out here. That also lets the test
    // below dereference languageDefaultsSpec(row.entity) without a check.
    for (const OptionRow& row : all)
        if (languageDefaultsSpec(row.entity)) rows.push_back(row);
    return rows;
}

// A value of the option's type other than `shipped` (1 and 2 are values of
// every enumeration an option has).
Value otherThan(AttributeType type, const Value& shipped) {
    switch (type) {
        case AttributeType::Boolean:
            return Value(!shipped.toBool().value_or(false));
        case AttributeType::Integer:
            // A shipped 1 gives 2; 0, 2 or a value that is no integer gives 1. Adding 7 as for the
            // settings could leave an enumeration's range.
            return Value(shipped.toInteger() == 1 ? 2 : 1);
        case AttributeType::String:
            return Value(shipped.toString().value_or("") + "-other");
        default:
            return Value();
    }
}

// Follows the keys from one dictionary into the next and returns the value at the last one, or
// null as soon as a step fails. The pointer leads into the dictionary passed in, so that one has
// to outlive it.
const Value* memberAt(const Value::Dictionary& dictionary, std::initializer_list<std::string_view> path) {
    const Value::Dictionary* level = &dictionary;
    const Value* found = nullptr;
    for (std::string_view key : path) {
        if (!level) return nullptr;
        auto it = level->find(std::string(key));
        if (it == level->end()) return nullptr;
        found = &it->second;
        // Null when the value is no dictionary. That is fine for the last key; with a further key
        // to follow, the next round returns null.
        level = found->dictionaryPtr();
    }
    return found;
}

// Takes each option through two round trips: as a member of its language's dictionary in
// "projectSettings", then as a key in a file's entry, for every kind of file that belongs to the
// language.
TEST(EverySetting, EachLanguageOptionIsReadWrittenAndShippedUnderItsKeys) {
    std::string error;
    const std::optional<Value> plist = readPlistFile(testing::appDefaultsPlistPath(), &error);
    ASSERT_TRUE(plist && plist->isDictionary()) << error;
    const std::vector<OptionRow> rows = languageOptionRows();
    // An empty list would let the loop, and with it the test, pass without checking anything.
    ASSERT_FALSE(rows.empty());
    TestModel model;
    // Counts across all options and file kinds, so that no path is used twice in the one model
    // they share.
    int file = 0;
    for (const OptionRow& row : rows) {
        const LanguageDefaultsSpec& language = *languageDefaultsSpec(row.entity);
        SCOPED_TRACE(std::string(language.keyName) + " " + row.name);
        // Flags are looked up as numbers too: of the two kinds used here, just strings differ.
        const SettingKind kind =
            row.type == AttributeType::String ? SettingKind::String : SettingKind::Number;
        const Value* shipped =
            settingAtLevel(dictionaryMember(&*plist->dictionaryPtr(), language.keyName), row.name, kind);
        ASSERT_NE(shipped, nullptr) << "no shipped default of its kind";
        const Value other = otherThan(row.type, *shipped);
        // Wraps the option as a setting row so that sameSetting can compare its values;
        // sameSetting looks at nothing but the type.
        const SettingRow asSetting{row.name, row.type, *shipped};

        // Its language's dictionary.
        ManagedObject* project = model.loadProject(Value::Dictionary{
            {"projectSettings",
             Value(Value::Dictionary{{language.keyName, Value(Value::Dictionary{{row.name, other}})}})}});
        ManagedObject* defaults = settingsOf(*project)->objectForKey(language.keyName);
        ASSERT_NE(defaults, nullptr);
        EXPECT_TRUE(sameSetting(asSetting, defaults->valueForKey(row.name), other)) << "not read";
        const Value::Dictionary written = projectConfigFileRepresentation(*project);
        const Value* member = memberAt(written, {"projectSettings", language.keyName, row.name});
        ASSERT_NE(member, nullptr) << "not written";
        EXPECT_TRUE(sameSetting(asSetting, *member, other)) << "not written as read";

        // The entries of each kind of its files.
        for (const FileKindSpec& fileKind : fileKindSpecs()) {
            // Compared as string_view so that the text decides. Two bare char pointers would be
            // compared by address.
            if (std::string_view(fileKind.languageRelation) != language.keyName) continue;
            SCOPED_TRACE(fileKind.entityName);
            const std::string path = "/file" + std::to_string(++file);
            // The entry names its file type under "ft", which decides the kind of item made, and
            // holds the option under its short file key.
            ManagedObject* withFile = model.loadProject(Value::Dictionary{
                {"files", Value(Value::Dictionary{
                              {path, Value(Value::Dictionary{{"ft", Value(fileTypeBits(fileKind.fileType))},
                                                             {row.fileKey, other}})}})}});
            ManagedObject* item = nullptr;
            // The context also holds the items of the projects loaded in earlier rounds; the
            // unique path picks out the one just made.
            for (ManagedObject* candidate : model.context().fetchAll(fileKind.entityName))
                if (candidate->valueForKey("inputAbbreviatedPath") == Value(path)) item = candidate;
            ASSERT_NE(item, nullptr);
            EXPECT_TRUE(sameSetting(asSetting, item->valueForKey(row.name), other))
                << "not read from the entry";
            const Value::Dictionary entries = projectConfigFileRepresentation(*withFile);
            const Value* entry = memberAt(entries, {"files", path, row.fileKey});
            ASSERT_NE(entry, nullptr) << "not written to the entry";
            EXPECT_TRUE(sameSetting(asSetting, *entry, other)) << "not written to the entry as read";
        }
    }
}

// Saves one settings object with every setting changed from its default, then opens the same
// folder again and reads each one back.
TEST(EverySetting, TheDataFileKeepsIt) {
    pelorin::testing::TempFolder folder{"pelorin-every-setting"};
    {
        // The inner block ends the first context and store before the folder is opened again, so
        // the values below have to come from the file and not from objects in memory.
        ModelStore store(folder.path());
        auto context = store.makeMainContext(store.openCoordinator());
        ManagedObject* settings = context->insertNewObject("LPProjectSettings");
        ASSERT_NE(settings, nullptr);
        for (const SettingRow& row : settingRows())
            EXPECT_TRUE(settings->setValueForKey(row.key, otherThanDefault(row))) << row.key;
        std::string error;
        ASSERT_TRUE(context->save(&error)) << error;
    }
    ModelStore store(folder.path());
    auto context = store.makeMainContext(store.openCoordinator());
    const std::vector<ManagedObject*> stored = context->fetchAll("LPProjectSettings");
    // Checks that the one object was stored once, and guards the use of stored[0].
    ASSERT_EQ(stored.size(), 1u);
    for (const SettingRow& row : settingRows()) {
        EXPECT_TRUE(sameSetting(row, stored[0]->valueForKey(row.key), otherThanDefault(row))) << row.key;
    }
}

}  // namespace
}  // namespace pelorin
