// Walks every row of ProjectSettingsTable.inc and finds the setting where
// the row says it is: a column of the settings in a real data file, a member
// of "projectSettings" that the configuration file's reader takes and its
// writer writes, and the default of the shipped "AppDefaults" property list,
// which is what a new project gets. (The choices of the enumerated ones are
// walked in ui/kit/EnumChoices_test.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "model/AppDefaultsTesting.h"
#include "model/ConfigFileRepresentation.h"
#include "model/ConfigFileTestModel.h"
#include "model/Entities.h"
#include "model/ModelStore.h"
#include "platform/Plist.h"
#include "platform/store/ObjectContext.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

template <class T>
Value valueOf(const T& value) {
    if constexpr (std::is_enum_v<T>) {
        return Value(static_cast<std::int64_t>(value));
    } else {
        return Value(value);
    }
}

struct SettingRow {
    const char* key;
    AttributeType type;
    Value defaultValue;
};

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
    switch (row.type) {
        case AttributeType::Boolean:
            return Value(!row.defaultValue.toBool().value_or(false));
        case AttributeType::Integer:
            return Value(row.defaultValue.toInteger().value_or(0) + 7);
        case AttributeType::Double:
            return Value(row.defaultValue.toReal().value_or(0) + 0.5);
        case AttributeType::String:
            return Value(row.defaultValue.toString().value_or("") + "-other");
        case AttributeType::StringList:
            return Value(Value::Array{"one", "two:::2"});
        default:
            return Value();
    }
}

// The same setting value, whichever number kind holds a flag.
bool sameSetting(const SettingRow& row, const Value& a, const Value& b) {
    if (row.type == AttributeType::Boolean) return a.toBool().has_value() && a.toBool() == b.toBool();
    if (row.type == AttributeType::Integer || row.type == AttributeType::Double)
        return a.toReal().has_value() && a.toReal() == b.toReal();
    return a == b;
}

ManagedObject* settingsOf(ManagedObject& project) { return project.objectForKey("settings"); }

TEST(EverySetting, TheShippedDefaultsHoldTheRowsDefaultAndANewProjectTakesIt) {
    std::string error;
    const std::optional<Value> plist = readPlistFile(testing::appDefaultsPlistPath(), &error);
    ASSERT_TRUE(plist && plist->isDictionary()) << error;
    TestModel model;
    ManagedObject* settings = settingsOf(*model.newProject());
    ASSERT_NE(settings, nullptr);
    for (const SettingRow& row : settingRows()) {
        SCOPED_TRACE(row.key);
        const Value* shipped = plist->find(row.key);
        ASSERT_NE(shipped, nullptr);
        EXPECT_EQ(*shipped, row.defaultValue);
        EXPECT_TRUE(sameSetting(row, settings->valueForKey(row.key), row.defaultValue));
    }
}

TEST(EverySetting, TheConfigurationFileReadsAndWritesItUnderItsKey) {
    TestModel reading;
    TestModel again;
    for (const SettingRow& row : settingRows()) {
        SCOPED_TRACE(row.key);
        const Value other = otherThanDefault(row);
        ManagedObject* project = reading.loadProject(
            Value::Dictionary{{"projectSettings", Value(Value::Dictionary{{row.key, other}})}});
        EXPECT_TRUE(sameSetting(row, settingsOf(*project)->valueForKey(row.key), other)) << "not read";

        const Value::Dictionary written = projectConfigFileRepresentation(*project);
        const Value* members = written.count("projectSettings") ? &written.at("projectSettings") : nullptr;
        ASSERT_TRUE(members && members->isDictionary());
        const Value* member = members->find(row.key);
        ASSERT_NE(member, nullptr) << "not written";
        ManagedObject* reread = again.loadProject(written);
        EXPECT_TRUE(sameSetting(row, settingsOf(*reread)->valueForKey(row.key), other))
            << "not written as read";
    }
}

TEST(EverySetting, TheDataFileKeepsIt) {
    pelorin::testing::TempFolder folder{"pelorin-every-setting"};
    {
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
    ASSERT_EQ(stored.size(), 1u);
    for (const SettingRow& row : settingRows()) {
        EXPECT_TRUE(sameSetting(row, stored[0]->valueForKey(row.key), otherThanDefault(row))) << row.key;
    }
}

}  // namespace
}  // namespace pelorin
