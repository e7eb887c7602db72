/*
 * Checks the two built-in transformers in both directions, and the table they are looked up in.
 * The conversion tables feed the same input to the forward and the reverse call, so a reverse
 * result is not a round trip of the forward one.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include <string>

#include "ui/kit/ValueTransformer.h"

namespace pelorin {
namespace {

TEST(ValueTransformerTest, CapitalizedString) {
    const auto t = ValueTransformer::named("capitalizedString");
    ASSERT_TRUE(t);
    // Only the first character may change: "iOS" gives "IOS", while a leading digit or space
    // leaves the text alone. Anything that is not text gives an empty text.
    struct Case {
        Value in;
        Value out;
    } cases[] = {
        {"sass", "Sass"},   {"s", "S"},           {"iOS", "IOS"},        {"Less", "Less"},
        {"élan", "Élan"},   {"1st", "1st"},       {" x", " x"},          {"", ""},
        {Value(), ""},      {3, ""},              {true, ""},            {Value(Value::Array{"a"}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toString().value_or("(not a text)"));
        EXPECT_EQ(t->transformedValue(c.in), c.out);
        // Edits go back as they are, nothing included.
        EXPECT_EQ(t->reverseTransformedValue(c.in), c.in);
    }
}

TEST(ValueTransformerTest, CapitalizedStringFollowsTheUsersLanguage) {
    // A default-constructed QLocale is a copy of the current default, which is process-wide and so
    // has to be put back for later tests.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Turkish));
    EXPECT_EQ(ValueTransformer::named("capitalizedString")->transformedValue("istanbul"), Value("İstanbul"));
    QLocale::setDefault(saved);
}

TEST(ValueTransformerTest, DoubleToInt) {
    const auto t = ValueTransformer::named("doubleToInt");
    ASSERT_TRUE(t);
    struct Case {
        const char* name;
        Value in;
        Value forward;
        // Computed from `in`, not from `forward`: 3.7 gives 3.0 here, still a real.
        Value reverse;
    } cases[] = {
        {"fraction dropped", 2.5, 2, 2.0},
        {"towards zero", -2.9, -2, -2.0},
        {"whole", 7, 7, 7.0},
        {"reverse drops the fraction too", 3.7, 3, 3.0},
        {"boolean", true, 1, 1.0},
        {"text", "12", Value(), Value()},
        {"nothing", Value(), Value(), Value()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(t->transformedValue(c.in), c.forward);
        EXPECT_EQ(t->reverseTransformedValue(c.in), c.reverse);
    }
    // The kinds, not only the numbers: a whole number one way, a real back.
    EXPECT_TRUE(t->transformedValue(2.5).isInteger());
    EXPECT_TRUE(t->reverseTransformedValue(7).isReal());
}

TEST(ValueTransformerTest, RegistryByName) {
    EXPECT_EQ(ValueTransformer::named("noSuchTransformer"), nullptr);
    const auto original = ValueTransformer::named("doubleToInt");
    ValueTransformer::setNamed("plain", original);
    EXPECT_EQ(ValueTransformer::named("plain"), original);
    // Removes the extra name again, so the shared table is left as it was found.
    ValueTransformer::setNamed("plain", nullptr);
    EXPECT_EQ(ValueTransformer::named("plain"), nullptr);
}

}  // namespace
}  // namespace pelorin
