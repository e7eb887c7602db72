#include "ui/settings/EnvironmentVariableItem.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(EnvironmentVariableItemTest, NameRuleMakesEveryTextAName) {
    const std::pair<const char*, const char*> cases[] = {
        {"node_env", "NODE_ENV"}, {"my-var.2", "MYVAR2"}, {"9lives", "_9LIVES"}, {"straße", "STRASSE"},
        {"ñu", "U"},              {"---", "UNDEFINED"},   {"", "UNDEFINED"},     {"A:B", "AB"},
    };
    for (const auto& [proposed, expected] : cases) {
        SCOPED_TRACE(proposed);
        EXPECT_EQ(EnvironmentVariableItem::validatedName(proposed), expected);
        EXPECT_EQ(EnvironmentVariableItem::validatedName(expected), expected);
    }
}

TEST(EnvironmentVariableItemTest, ParsingKeepsValuesAndFillsBlanks) {
    struct Case {
        const char* raw;
        const char* name;
        const char* value;
    } cases[] = {
        {"NODE_ENV:::production", "NODE_ENV", "production"},
        {"A:::  spaced  ", "A", "  spaced  "},
        {"A:::   ", "A", "undefined"},
        {"A:::", "A", "undefined"},
        {"justaname", "JUSTANAME", "undefined"},
        {"", "UNDEFINED", "undefined"},
        {"A:::b:::c", "A", "b"},
        {"lower:::x", "LOWER", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        const EnvironmentVariableItem item = EnvironmentVariableItem::fromRawString(c.raw);
        EXPECT_EQ(item.name(), c.name);
        EXPECT_EQ(item.value(), c.value);
    }
}

TEST(EnvironmentVariableItemTest, StoredListIsSortedStablyByName) {
    const std::vector<std::string> stored = EnvironmentVariableItem::stringifyEntries(
        EnvironmentVariableItem::entriesFromStrings({"_Z:::1", "B:::first", "AB:::x", "A1:::y", "B:::second", "A:::z"}));
    EXPECT_EQ(stored, (std::vector<std::string>{"A:::z", "A1:::y", "AB:::x", "B:::first", "B:::second", "_Z:::1"}));
}

TEST(EnvironmentVariableItemTest, TypedValuesCannotHoldTheSeparators) {
    EXPECT_EQ(EnvironmentVariableItem::sanitizedValue("a:::b"), "a::b");
    EXPECT_EQ(EnvironmentVariableItem::sanitizedValue("x,,,y"), "x,,y");
    EXPECT_EQ(EnvironmentVariableItem::sanitizedValue("::::"), ":::");
    EXPECT_EQ(EnvironmentVariableItem::sanitizedValue("$(rm -rf ~); `x`"), "$(rm -rf ~); `x`");
}

}  // namespace
}  // namespace pelorin
