// The choice tables: each enumerator once, each row offered somewhere, and
// the inspector's items made from its own column only.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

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

}  // namespace
}  // namespace pelorin
