// The choice tables: each enumerator once, each row offered somewhere, the
// inspector's items made from its own column only, and a table for every
// enumerated setting that offers its default.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/AppDefaultsTesting.h"
#include "platform/Plist.h"
#include "ui/kit/EnumChoices.h"

namespace pelorin {
namespace {

struct TableShape {
    std::set<std::int64_t> values;
    std::size_t rows = 0;
    std::size_t offeredNowhere = 0;
};

template <class Enum, std::size_t N>
TableShape shapeOf(const EnumChoice<Enum> (&table)[N]) {
    TableShape shape;
    for (const EnumChoice<Enum>& choice : table) {
        shape.values.insert(choice.number());
        ++shape.rows;
        if (!choice.label && !choice.inspectorLabel) ++shape.offeredNowhere;
    }
    return shape;
}

TEST(EnumChoices, EachTableListsEachValueOnceAndOffersEveryRow) {
    const struct {
        const char* name;
        std::function<TableShape()> shape;
    } cases[] = {
        {"EnvironmentalBool", [] { return shapeOf(kEnvironmentalBoolChoices); }},
        {"LPBuildEnvironment", [] { return shapeOf(kBuildEnvironmentChoices); }},
        {"BundleFormat", [] { return shapeOf(kBundleFormatChoices); }},
        {"SassOutputStyle", [] { return shapeOf(kSassOutputStyleChoices); }},
        {"LessOutputStyle", [] { return shapeOf(kLessOutputStyleChoices); }},
        {"StylusOutputStyle", [] { return shapeOf(kStylusOutputStyleChoices); }},
        {"CoffeeOutputStyle", [] { return shapeOf(kCoffeeOutputStyleChoices); }},
        {"JSONOutputStyle", [] { return shapeOf(kJSONOutputStyleChoices); }},
        {"MarkdownOutputStyle", [] { return shapeOf(kMarkdownOutputStyleChoices); }},
        {"SlimOutputStyle", [] { return shapeOf(kSlimOutputStyleChoices); }},
        {"PugOutputStyle", [] { return shapeOf(kPugOutputStyleChoices); }},
        {"JSTranspilerStyle", [] { return shapeOf(kJSTranspilerStyleChoices); }},
        {"CoffeeTranspilerStyle", [] { return shapeOf(kCoffeeTranspilerStyleChoices); }},
        {"TSConfigFileHandling", [] { return shapeOf(kTSConfigFileHandlingChoices); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TableShape shape = c.shape();
        EXPECT_EQ(shape.values.size(), shape.rows) << "a value is listed twice";
        EXPECT_EQ(shape.offeredNowhere, 0u);
    }
}

TEST(EnumChoices, InspectorItemsComeFromTheInspectorColumnInTableOrder) {
    // Sass: the inspector offers the nested style under "Expanded" and never
    // the expanded style, which only the settings pane offers.
    const std::vector<OptionItem> sass = inspectorChoiceItems(kSassOutputStyleChoices);
    ASSERT_EQ(sass.size(), 2u);
    EXPECT_EQ(sass[0].tag, 0);
    EXPECT_EQ(sass[0].title, "Expanded");
    EXPECT_EQ(sass[1].tag, 3);
    EXPECT_EQ(sass[1].title, "Compressed");
    EXPECT_EQ(settingsChoiceCount(kSassOutputStyleChoices), 2u);

    // Tool tips and separators travel with the item; the settings panes'
    // wording does not.
    const std::vector<OptionItem> when = inspectorChoiceItems(kEnvironmentalBoolChoices);
    ASSERT_EQ(when.size(), 4u);
    EXPECT_EQ(when[2].title, "Production Builds Only");
    EXPECT_EQ(when[2].toolTip, "Only in production builds");
    EXPECT_TRUE(when[2].separatorBefore);
    EXPECT_FALSE(when[3].separatorBefore);

    // A table only the settings panes use gives the inspector nothing.
    EXPECT_TRUE(inspectorChoiceItems(kTSConfigFileHandlingChoices).empty());
}

// The values a pop-up (of the settings panes or of the inspector) offers for
// an enumeration; none when it has no choice table. (Sass's shipped default
// is the nested style, which only the inspector offers.)
template <class Enum>
std::optional<std::set<std::int64_t>> offeredInPopUps() {
    if constexpr (requires { choicesOf(Enum{}); }) {
        std::set<std::int64_t> values;
        for (const auto& choice : choicesOf(Enum{}))
            if (choice.label || choice.inspectorLabel) values.insert(choice.number());
        return values;
    } else {
        return std::nullopt;
    }
}

TEST(EnumChoices, EveryEnumeratedProjectSettingOffersItsDefault) {
    const struct {
        const char* key;
        std::optional<std::set<std::int64_t>> offered;
        std::int64_t defaultValue;
    } cases[] = {
#define PELORIN_SETTING(name, Name, Type, Default)
#define PELORIN_ENUM_SETTING(name, Name, Enum, Default) \
    {#name, offeredInPopUps<Enum>(), static_cast<std::int64_t>(Default)},
#include "model/ProjectSettingsTable.inc"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(c.offered.has_value()) << "no choice table";
        EXPECT_TRUE(c.offered->contains(c.defaultValue));
    }
}

// Every enumerated option of a language's defaults has a choice table that
// offers the value the shipped defaults give new projects.
TEST(EnumChoices, EveryEnumeratedLanguageOptionOffersItsShippedDefault) {
    struct Option {
        const char* entity;
        const char* name;
        std::optional<std::set<std::int64_t>> offered;
    };
    const std::vector<Option> options = {
#define PELORIN_ENTITY(E, P, S)
#define PELORIN_ATTR_EX(E, n, N, T, D, I)
#define PELORIN_TO_ONE(E, n, N, Dest, inv, rule)
#define PELORIN_TO_MANY(E, n, N, Dest, inv, rule, ordered)
#define PELORIN_END(E)
#define PELORIN_ENUM_ATTR(E, n, N, Enum) {#E, #n, offeredInPopUps<Enum>()},
#define PELORIN_ENVBOOL_ATTR(E, n, N) {#E, #n, offeredInPopUps<EnvironmentalBool>()},
#include "model/EntityTable.inc"
    };
    std::string error;
    const std::optional<Value> plist = readPlistFile(testing::appDefaultsPlistPath(), &error);
    ASSERT_TRUE(plist && plist->isDictionary()) << error;
    std::size_t checked = 0;
    for (const Option& option : options) {
        const LanguageDefaultsSpec* language = languageDefaultsSpec(option.entity);
        if (!language) continue;
        SCOPED_TRACE(std::string(language->keyName) + " " + option.name);
        ASSERT_TRUE(option.offered.has_value()) << "no choice table";
        const Value* dictionary = plist->find(language->keyName);
        ASSERT_NE(dictionary, nullptr);
        const Value* shipped = dictionary->find(option.name);
        ASSERT_NE(shipped, nullptr);
        EXPECT_TRUE(option.offered->contains(shipped->toInteger().value_or(-1)));
        ++checked;
    }
    EXPECT_GT(checked, 0u);
}

}  // namespace
}  // namespace pelorin
