/*
 * Pins down how JSON text and Value map onto each other: which number becomes which kind, what an
 * error says about its place, how deep nesting may go and what the written text looks like. Most
 * cases go in one direction only; the round trip joins both and compares the result with the value
 * it started from.
 */
#include "platform/Json.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(JsonTest, ParsesEveryKind) {
    auto v = parseJson(R"({"s":"t\u00e9xt","i":42,"neg":-7,"r":1.5,"whole":2.0,"b":true,
                           "n":null,"a":[1,"two",[]],"o":{}})");
    ASSERT_TRUE(v.has_value());
    ASSERT_TRUE(v->dictionaryPtr());
    const Value::Dictionary& r = *v->dictionaryPtr();
    EXPECT_EQ(r.at("s"), Value("t\xC3\xA9xt"));
    EXPECT_EQ(r.at("i"), Value(std::int64_t{42}));
    EXPECT_EQ(r.at("neg"), Value(std::int64_t{-7}));
    EXPECT_EQ(r.at("r"), Value(1.5));
    // A number written with a fraction stays real even when it is whole, and toInteger() still
    // reads it as 2.
    EXPECT_TRUE(r.at("whole").isReal());
    EXPECT_EQ(r.at("whole").toInteger(), 2);
    EXPECT_EQ(r.at("b"), Value(true));
    EXPECT_TRUE(r.at("n").isNull());
    ASSERT_TRUE(r.at("a").arrayPtr());
    EXPECT_EQ(r.at("a").arrayPtr()->size(), 3u);
    EXPECT_EQ(r.at("a").arrayPtr()->at(1), Value("two"));
    EXPECT_TRUE(r.at("o").dictionaryPtr() && r.at("o").dictionaryPtr()->empty());
    EXPECT_EQ(r.size(), 9u);
}

TEST(JsonTest, SixtyFourBitIntegersStayExact) {
    // The values sit on the edges: the largest and smallest signed 64-bit integers, 2 to the power
    // 53 plus 1, and the largest unsigned 64-bit integer, which no longer fits a signed one.
    auto v = parseJson("[9223372036854775807,-9223372036854775808,9007199254740993,"
                       "18446744073709551615]");
    ASSERT_TRUE(v.has_value());
    const auto& a = *v->arrayPtr();
    EXPECT_EQ(*a[0].integerPtr(), INT64_MAX);
    EXPECT_EQ(*a[1].integerPtr(), INT64_MIN);
    EXPECT_EQ(*a[2].integerPtr(), 9007199254740993LL);  // not representable as a double
    EXPECT_TRUE(a[3].isReal());                         // beyond 64-bit signed
    EXPECT_EQ(writeJson(Value(Value::Array{a[0], a[1], a[2]})),
              "[9223372036854775807,-9223372036854775808,9007199254740993]");
}

TEST(JsonTest, ParseErrorsNameTheKeyPath) {
    // An error inside an array names the element being read. After "[1,2," two elements are
    // complete, so the missing third gives index 2. Text that fails outside any member or element
    // has an empty path.
    struct Case {
        const char* text;
        const char* keyPath;
    } cases[] = {
        {R"({"projectSettings":{"languageDefaults":[1,2,{"x":}]}})",
         "projectSettings.languageDefaults[2].x"},
        {R"({"projectSettings":{"languageDefaults":[1,2,)", "projectSettings.languageDefaults[2]"},
        {R"({"a":1,"b":[true,fals]})", "b[1]"},
        {R"([0,1,{"k":"unterminated)", "[2].k"},
        {"", ""},
        {"{} trailing", ""},
        {"{'single':1}", ""},
    };
    for (const auto& c : cases) {
        JsonError error;
        EXPECT_FALSE(parseJson(c.text, &error).has_value()) << c.text;
        EXPECT_EQ(error.keyPath, c.keyPath) << c.text;
        EXPECT_FALSE(error.message.empty());
        // With a key path the message must begin with it; at the top level there is nothing to put
        // in front.
        if (*c.keyPath) {
            EXPECT_EQ(error.message.rfind(c.keyPath, 0), 0u) << error.message;
        }
    }
}

TEST(JsonTest, AbsurdNestingIsRefused) {
    std::string reasonable = std::string(100, '[') + std::string(100, ']');
    EXPECT_TRUE(parseJson(reasonable).has_value());
    std::string hostile = std::string(100000, '[') + std::string(100000, ']');
    JsonError error;
    EXPECT_FALSE(parseJson(hostile, &error).has_value());
    EXPECT_NE(error.message.find("nested"), std::string::npos) << error.message;
    EXPECT_EQ(error.keyPath.rfind("[0][0]", 0), 0u);
    // The place is where the level too many opens, and the message quotes
    // only the start of the path to it.
    EXPECT_EQ(error.line, 1u);
    // All brackets are on one line and the limit is 512, so the refused one is the 513th
    // character.
    EXPECT_EQ(error.column, 513u);
    // The full path here is 512 times "[0]", or 1536 bytes. The message quotes 80 of them, then
    // the ellipsis and the reason, 114 bytes in all.
    EXPECT_LT(error.message.size(), 160u) << error.message;

    // Brackets inside strings are no levels; lines are counted.
    const std::string placed =
        "{\"a]\": \"[[\",\n \"b\":" + std::string(600, '[') + std::string(600, ']') + "}";
    EXPECT_FALSE(parseJson(placed, &error).has_value());
    EXPECT_EQ(error.line, 2u);
    // On the second line the first bracket stands in column 6, after a space, the quoted key and
    // the colon. It opens level 2, as the object is level 1, so level 513 opens 511 brackets
    // further on.
    EXPECT_EQ(error.column, 6u + 511u);
}

TEST(JsonTest, WritesSortedCompactOrPretty) {
    // The keys are given as b, a, c and must come out as a, b, c.
    Value::Dictionary d{{"b", Value(1)}, {"a", Value("x/y\"z")}, {"c", Value(Value::Array{})}};
    EXPECT_EQ(writeJson(Value(d)), R"({"a":"x/y\"z","b":1,"c":[]})");
    JsonWriteOptions slashes;
    slashes.escapeSlashes = true;
    EXPECT_EQ(writeJson(Value("a/b"), slashes), R"("a\/b")");
    JsonWriteOptions pretty;
    pretty.pretty = true;
    EXPECT_EQ(writeJson(Value(Value::Dictionary{{"k", Value(Value::Array{Value(true)})}}), pretty),
              "{\n  \"k\": [\n    true\n  ]\n}");
}

TEST(JsonTest, WritesKindsJsonLacks) {
    EXPECT_EQ(writeJson(Value(Bytes{'h', 'i'})), R"("aGk=")");
    // Date counts from the start of 2001 in UTC, not from 1970, so zero is that moment.
    EXPECT_EQ(writeJson(Value(Date{0})), R"("2001-01-01T00:00:00.000Z")");
    EXPECT_EQ(writeJson(Value(std::numeric_limits<double>::infinity())), "null");
    EXPECT_EQ(writeJson(Value(0.1)), "0.1");
    // Invalid UTF-8 is replaced, never thrown.
    EXPECT_NO_THROW(writeJson(Value(std::string("\xff\xfe"))));
}

TEST(JsonTest, RoundTrip) {
    // Data and dates are left out on purpose of the comparison: they are written as strings and
    // would come back as strings.
    Value original(Value::Dictionary{
        {"files", Value(Value::Dictionary{{"css/a.css", Value(Value::Dictionary{
                                                            {"ft", Value(16)},
                                                            {"oA", Value(0)},
                                                            {"ratio", Value(0.25)},
                                                            {"hidden", Value(false)}})}})},
        {"list", Value(Value::Array{Value(), Value("\n\t\x01"), Value(-3)})},
    });
    auto parsed = parseJson(writeJson(original));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, original);
    JsonWriteOptions pretty;
    pretty.pretty = true;
    EXPECT_EQ(parseJson(writeJson(original, pretty)), original);
}

TEST(JsonTest, RepeatedKeyKeepsTheLastValue) {
    // The second value is of another kind than the first, so the number must be replaced as a
    // whole by the object.
    auto v = parseJson(R"({"k":1,"k":{"nested":true}})");
    ASSERT_TRUE(v.has_value());
    const Value* k = v->find("k");
    ASSERT_TRUE(k);
    const Value* nested = k->find("nested");
    ASSERT_TRUE(nested);
    EXPECT_EQ(*nested, Value(true));
}

}  // namespace
}  // namespace pelorin
