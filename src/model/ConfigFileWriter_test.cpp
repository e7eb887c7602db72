/*
 * Checks the exact text the writer gives for values built in code: layout, key order, scalars,
 * escapes and round trips. Most expected texts are spelled out as literals, so a change of a
 * single space or digit shows up. Two tests hold the writer against itself instead: one parses a
 * text and writes it again, the other compares a text put together from separately rendered
 * members with that of the whole dictionary. The tests share no state and can run in any order.
 */
#include "model/ConfigFileWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/Json.h"

namespace pelorin {
namespace {

// The inner keys are given as x, b and expected as b, x, so the order comes from sorting and not
// from the initializer. The inner object sits in a list in the top level, hence its braces at four
// spaces and its members at six.
TEST(ConfigFileWriter, LaysOutNestedValuesWithTwoSpaceIndentAndSpacedColons) {
    Value::Dictionary inner{{"x", 1}, {"b", true}};
    Value::Dictionary top{
        {"list", Value::Array{Value(1), Value("a"), Value(inner)}},
        {"emptyList", Value::Array{}},
        {"emptyObject", Value::Dictionary{}},
        {"none", Value()},
    };
    // An empty list or object still takes three lines: the opening bracket, a blank line with no
    // indent on it, and the closing bracket at the indent of its own key.
    const std::string expected =
        "{\n"
        "  \"emptyList\" : [\n"
        "\n"
        "  ],\n"
        "  \"emptyObject\" : {\n"
        "\n"
        "  },\n"
        "  \"list\" : [\n"
        "    1,\n"
        "    \"a\",\n"
        "    {\n"
        "      \"b\" : true,\n"
        "      \"x\" : 1\n"
        "    }\n"
        "  ],\n"
        "  \"none\" : null\n"
        "}";
    EXPECT_EQ(ConfigFileWriter::text(Value(top)), expected);
}

// The first bytes rise from A (0x41) over Z (0x5A), _ (0x5F), a (0x61) and b (0x62) to 0xC3, the
// lead byte of a two-byte character. A locale-aware or case-blind order would put them
// differently.
TEST(ConfigFileWriter, SortsKeysByCharacterValue) {
    Value::Dictionary top{{"b", 1}, {"AAInfo", 1}, {"Z", 1}, {"a", 1}, {"\xC3\xA9", 1}, {"_", 1}};
    EXPECT_EQ(ConfigFileWriter::text(Value(top)),
              "{\n  \"AAInfo\" : 1,\n  \"Z\" : 1,\n  \"_\" : 1,\n  \"a\" : 1,\n  \"b\" : 1,\n"
              "  \"\xC3\xA9\" : 1\n}");
}

TEST(ConfigFileWriter, WritesScalars) {
    struct Case {
        Value value;
        std::string text;
    };
    // 2.0 keeps its ".0" and -0.0 its sign, so a real is not read back as an integer or as plain
    // zero. The two 64-bit limits would lose digits if they went through a double.
    const Case cases[] = {
        {Value(std::int64_t{1} << 60), "1152921504606846976"},
        {Value(std::numeric_limits<std::int64_t>::max()), "9223372036854775807"},
        {Value(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {Value(0), "0"},
        {Value(false), "false"},
        {Value(2.5), "2.5"},
        {Value(0.1), "0.1"},
        {Value(2.0), "2.0"},
        {Value(-0.0), "-0.0"},
        {Value(1e30), "1e+30"},
        {Value(1.0 / 3.0), "0.3333333333333333"},
        {Value(std::numeric_limits<double>::infinity()), "null"},
        {Value(std::numeric_limits<double>::quiet_NaN()), "null"},
        {Value(Date{12.5}), "12.5"},
        {Value(Bytes{'h', 'i'}), "\"aGk=\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConfigFileWriter::text(c.value), c.text);
    }
}

TEST(ConfigFileWriter, EscapesStrings) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Two inputs depend on how C++ reads literals: the length 4 is passed along with the control
    // characters, and "a\xFF" is split from "b" because b is a hex digit and would join the
    // escape. In the malformed cases each bad byte gives its own U+FFFD: two for C0 AF, three for
    // ED A0 80.
    const Case cases[] = {
        {"/css/site.css", R"("\/css\/site.css")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")"},
        {"a\nb\tc\rd\be\ff", R"("a\nb\tc\rd\be\ff")"},
        {std::string("x\x01y\x1f", 4), R"("x\u0001y\u001f")"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
        // Bytes that are not UTF-8 become U+FFFD so the text stays valid JSON.
        {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},      // overlong "/"
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
        {"\xE2\x82", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},      // truncated at the end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConfigFileWriter::text(Value(c.in)), c.out) << c.in;
        // Every text parses again.
        EXPECT_TRUE(parseJson(ConfigFileWriter::text(Value(c.in)))) << c.in;
    }
    // Keys are escaped like values.
    EXPECT_EQ(ConfigFileWriter::text(Value(Value::Dictionary{{"/a", 1}})), "{\n  \"\\/a\" : 1\n}");
}

TEST(ConfigFileWriter, ParsedTextIsWrittenAgainByteForByte) {
    Value::Dictionary settings{
        {"browserRefreshDelay", 0.25},
        {"creationDate", 787654321.123456},
        {"hideConfigFile", false},
        {"environmentVariableEntries", Value::Array{Value("NODE_ENV:::production")}},
        {"skippedFoldersString", ""},
    };
    // 9007199254740993 is 2^53 + 1, the first positive integer a double can't hold, so a parser or
    // writer that went through a double would change it.
    Value::Dictionary files{
        {"/big.png", Value::Dictionary{{"ft", std::int64_t{1} << 60}, {"iS", std::int64_t{9007199254740993}}}},
        {"/css/a b.css", Value::Dictionary{{"ft", 16}, {"oAP", "/css/a b.min.css"}, {"co", 2.0}}},
        {"/\xC3\xA9t\xC3\xA9.md", Value::Dictionary{}},
    };
    Value top(Value::Dictionary{{"files", files}, {"projectSettings", settings}, {"hooks", Value::Array{}}});

    const std::string first = ConfigFileWriter::text(top);
    std::optional<Value> parsed = parseJson(first);
    // Stops the test here when parsing fails, since the lines below dereference the optional.
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, top);
    EXPECT_EQ(ConfigFileWriter::text(*parsed), first);
}

// A top level put together from rendered entries reads byte for byte as the
// whole dictionary written at once, wherever the member falls among the
// keys, with no entries, and with a key given twice (the last counts).
TEST(ConfigFileWriter, RenderedMemberGivesTheSameTextAsTheWholeDictionary) {
    const Value::Dictionary a{{"ft", 16}, {"oAP", "/a.min.css"}};
    const Value::Dictionary b{{"ft", 64}, {"nested", Value::Array{Value(1), Value("x")}}};
    // Level 2 is where an entry such as "/a" stands: a member of the "files" dictionary, which is
    // itself a member of the top level.
    auto render = [](const std::string& key, const Value::Dictionary& d) {
        return std::make_shared<const ConfigFileWriter::RenderedEntry>(
            ConfigFileWriter::RenderedEntry{key, ConfigFileWriter::memberText(Value(d), 2)});
    };
    // `top` lacks the "files" member, `members` are the rendered entries in the order handed over,
    // and `files` is the dictionary they should amount to. In "a key twice", "/a" comes first with
    // a and last with b, so `files` holds b.
    struct Case {
        const char* name;
        Value::Dictionary top;
        std::vector<ConfigFileWriter::RenderedMember> members;
        Value::Dictionary files;
    } cases[] = {
        {"in the middle", {{"a", 1}, {"z", "end"}}, {render("/b", b), render("/a", a)}, {{"/a", a}, {"/b", b}}},
        {"first", {{"g", 1}, {"h", 2}}, {render("/a", a)}, {{"/a", a}}},
        {"last", {{"AAInfo", "x"}, {"creatorBuild", "1"}}, {render("/a", a)}, {{"/a", a}}},
        {"alone", {}, {render("/a", a)}, {{"/a", a}}},
        {"no entries", {{"a", 1}, {"z", 2}}, {}, {}},
        {"a key twice", {{"a", 1}}, {render("/a", a), render("/b", b), render("/a", b)}, {{"/a", b}, {"/b", b}}},
        {"a key needing escapes", {{"a", 1}}, {render("/\"q\"/\xC3\xA9", a)}, {{"/\"q\"/\xC3\xA9", a}}},
    };
    for (const Case& c : cases) {
        Value::Dictionary whole = c.top;
        whole["files"] = c.files;
        EXPECT_EQ(ConfigFileWriter::textWithRenderedMember(c.top, "files", c.members), ConfigFileWriter::text(Value(whole)))
            << c.name;
    }
}

}  // namespace
}  // namespace pelorin
