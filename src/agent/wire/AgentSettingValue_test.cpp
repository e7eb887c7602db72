/*
 * Pins down how setting values and their descriptors pass through encodeAgentJson and
 * decodeAgentJson. The cases cover which alternative a JSON text becomes, which texts are refused
 * and with what error, and where a written value does not return as the same case. The descriptor
 * test adds the exact member order and the strictness of the names.
 */
#include "agent/wire/AgentCoding.h"
#include "agent/wire/AgentSettingValue.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pelorin {
namespace {

using V = AgentSettingValue;

struct ReadCase {
    const char* json;
    V expected;
};

TEST(AgentSettingValue, ReadsInTheFixedOrder) {
    // Because equality also compares the case, each row checks the alternative chosen and not just
    // the amount. Whole numbers become integers however they are spelled, so 3e2 gives 300.
    // 9223372036854775808 is one above the int64 maximum and falls to decimal, while quoted "12"
    // stays text.
    const ReadCase cases[] = {
        {"null", V::absent()},
        {"[]", V::list({})},
        {R"(["a","b"])", V::list({"a", "b"})},
        {"true", V::boolean(true)},
        {"1", V::integer(1)},
        {"1.0", V::integer(1)},
        {"3e2", V::integer(300)},
        {"1.5", V::decimal(1.5)},
        {"9223372036854775807", V::integer(9223372036854775807LL)},
        {"9223372036854775808", V::decimal(9223372036854775808.0)},
        {"-9223372036854775808", V::integer(-9223372036854775807LL - 1)},
        {R"("true")", V::text("true")},
        {R"("12")", V::text("12")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(decodeAgentJson<V>(c.json), c.expected);
    }
}

TEST(AgentSettingValue, RefusesWhatIsNoSettingValue) {
    // One item that is not a string spoils a whole list, as in ["a",2], although the empty list is
    // accepted above.
    for (const char* json : {"{}", "[1]", "[null]", R"([["a"]])", R"(["a",2])"}) {
        SCOPED_TRACE(json);
        try {
            decodeAgentJson<V>(json);
            // Reached only when decoding returns normally. A plain EXPECT_THROW would not give
            // access to the kind and message checked below.
            ADD_FAILURE();
        } catch (const AgentDecodingError& e) {
            EXPECT_EQ(e.kind(), AgentDecodingError::Kind::dataCorrupted);
            EXPECT_STREQ(e.what(), "A setting's value must be a boolean, a number, a string or null.");
        }
    }
}

TEST(AgentSettingValue, EqualityAndWriting) {
    // The variant compares its index first, so an integer 1 and a decimal 1.0 differ before their
    // payloads are looked at.
    EXPECT_NE(V::integer(1), V::decimal(1.0));
    EXPECT_EQ(V::decimal(0.0), V::decimal(-0.0));
    // NaN is unequal to itself, so a value holding it never equals even its own copy.
    EXPECT_NE(V::decimal(std::nan("")), V::decimal(std::nan("")));
    // A decimal 2.0 comes back as an integer, and the two differ.
    auto back = decodeAgentJson<V>(encodeAgentJson(V::decimal(2.0)));
    EXPECT_EQ(back, V::integer(2));
    EXPECT_NE(back, V::decimal(2.0));
    // absent keeps its member as null inside a map.
    EXPECT_EQ(encodeAgentJson(AgentSettingValueMap{{"a", V::absent()}}), R"({"a":null})");
    // JSON has no notation for infinity or NaN, so writing throws, also when the number sits
    // inside a map.
    EXPECT_THROW(encodeAgentJson(V::decimal(INFINITY)), AgentEncodingError);
    EXPECT_THROW(encodeAgentJson(AgentSettingValueMap{{"x", V::decimal(NAN)}}), AgentEncodingError);
}

TEST(AgentSettingValue, Descriptors) {
    AgentSettingDescriptor d{"minify", AgentSettingScope::language, std::nullopt, std::nullopt, std::nullopt,
                             AgentSettingValueType::boolean, AgentSettingPropagation::copiedToExistingFiles, false};
    // The three nullopt fields are left out rather than written as null, unlike an absent value in
    // a map.
    EXPECT_EQ(encodeAgentJson(d),
              R"({"name":"minify","scope":"language","valueType":"boolean","propagation":"copiedToExistingFiles","isOptional":false})");
    EXPECT_EQ(decodeAgentJson<AgentSettingDescriptor>(encodeAgentJson(d)), d);
    // The capital L in "Language" is enough for a refusal.
    EXPECT_THROW(decodeAgentJson<AgentSettingDescriptor>(
                     R"({"name":"x","scope":"Language","valueType":"boolean","propagation":"projectOnly","isOptional":true})"),
                 AgentDecodingError);
    EXPECT_THROW(decodeAgentJson<AgentSettingDescriptor>(
                     R"({"name":"x","scope":"language","valueType":"boolean","propagation":"projectOnly"})"),
                 AgentDecodingError);
    EXPECT_EQ(agentSettingScopeFromRaw("namedRow"), AgentSettingScope::namedRow);
    EXPECT_EQ(agentSettingValueTypeFromRaw("StringList"), std::nullopt);
}

} // namespace
} // namespace pelorin
