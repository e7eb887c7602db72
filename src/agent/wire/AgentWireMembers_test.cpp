/*
 * Runs one small record through the three kinds of member coder, in both directions. The tests
 * share the coding made by sampleCoding(), so its order and its two lambdas shape the expected
 * values. Reading goes from body text through parseBody to read(), which gives a Sample or throws;
 * writing goes by a tree or straight into a string.
 */
#include "agent/wire/AgentWireMembers.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

using namespace wirejson;

// A record with one member of each kind.
struct Sample {
    std::string name;
    std::optional<std::int64_t> count;
    bool on = true;
    std::int64_t level = 5;
    bool operator==(const Sample&) const = default;
};

// Tuple order is the order of writing, while a body may list its keys in any order. leftOutWhen
// drops a negative count when writing; adjusted caps a level that is read at 10.
auto sampleCoding() {
    return objectCoding<Sample>(std::tuple{
        required("name", &Sample::name),
        optional("count", &Sample::count).leftOutWhen([](const std::int64_t& n) { return n < 0; }),
        defaulted("on", &Sample::on),
        defaulted("level", &Sample::level).adjusted([](std::int64_t v) { return v > 10 ? std::int64_t{10} : v; })});
}

TEST(AgentWireMembers, EachKindOfMemberReads) {
    struct Case {
        const char* body;
        Sample read;
    };
    // Null counts as missing for count, on and level. Level 50 is capped to 10, and the unknown
    // key "extra" is ignored.
    const Case cases[] = {
        {R"({"name":"a"})", {"a", std::nullopt, true, 5}},
        {R"({"name":"a","count":null,"on":null,"level":null})", {"a", std::nullopt, true, 5}},
        {R"({"name":"a","count":3,"on":false,"level":7})", {"a", 3, false, 7}},
        {R"({"name":"a","level":50})", {"a", std::nullopt, true, 10}},
        {R"({"level":1,"name":"b","extra":[]})", {"b", std::nullopt, true, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(sampleCoding().read(parseBody(c.body), {}), c.read);
    }
}

TEST(AgentWireMembers, ReadingFailuresNameTheMember) {
    using K = AgentDecodingError::Kind;
    struct Case {
        const char* body;
        K kind;
        const char* path;
    };
    // A missing name is keyNotFound, a null one valueNotFound. 1.5 is a number but not an integer,
    // hence dataCorrupted and not typeMismatch. A failure at the root has an empty path.
    const Case cases[] = {
        {"{}", K::keyNotFound, "name"},
        {R"({"name":null})", K::valueNotFound, "name"},
        {R"({"name":1})", K::typeMismatch, "name"},
        {R"({"name":"a","count":"3"})", K::typeMismatch, "count"},
        {R"({"name":"a","on":"yes"})", K::typeMismatch, "on"},
        {R"({"name":"a","level":1.5})", K::dataCorrupted, "level"},
        {"[]", K::typeMismatch, ""},
        {"null", K::valueNotFound, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        try {
            sampleCoding().read(parseBody(c.body), {});
            ADD_FAILURE() << "read";
        } catch (const AgentDecodingError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.joinedPath(), c.path);
        }
    }
}

// The tree and the direct text give the same bytes, in list order, with
// absent and left-out members missing.
TEST(AgentWireMembers, TreeAndTextWriteTheSameBytes) {
    struct Case {
        Sample sample;
        const char* json;
    };
    // A count of -4 is left out, while 0 is kept.
    const Case cases[] = {
        {{"a/b", std::nullopt, true, 5}, R"({"name":"a\/b","on":true,"level":5})"},
        {{"", 0, false, -1}, R"({"name":"","count":0,"on":false,"level":-1})"},
        {{"x", -4, true, 5}, R"({"name":"x","on":true,"level":5})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(dump(sampleCoding().tree(c.sample)), c.json);
        std::string text;
        sampleCoding().text(text, c.sample);
        EXPECT_EQ(text, c.json);
    }
}

} // namespace
} // namespace pelorin
