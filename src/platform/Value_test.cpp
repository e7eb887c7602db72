/*
 * Checks how Value converts, looks up, copies, moves and compares, using its public interface.
 * Values are built from literals or containers and read back through accessors that give an empty
 * result or a null pointer when the kind does not match. The copy tests change one of two equal
 * values and then read the other, which covers nested containers as well as strings that share
 * text. One test works on a single string from several threads; the others stay on one thread.
 */
#include "platform/Value.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace pelorin {
namespace {

TEST(Value, WrongKindReadsAsAbsent) {
    Value s("text");
    EXPECT_FALSE(s.toInteger());
    EXPECT_FALSE(s.toBool());
    EXPECT_EQ(s.boolPtr(), nullptr);
    Value b(true);
    EXPECT_FALSE(b.toInteger());
    EXPECT_FALSE(b.toString());
    // An integer does read as a real, unlike the pairs of kinds above.
    EXPECT_EQ(Value(3).toReal(), 3.0);
}

TEST(Value, RealToIntegerSaturates) {
    // 1e30 lies far beyond the 64-bit limit of about 9.2e18, where a plain cast would be undefined
    // behaviour, so the result clamps to the nearer end.
    EXPECT_EQ(Value(1e30).toInteger(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(Value(-1e30).toInteger(), std::numeric_limits<std::int64_t>::min());
    // NaN has no nearer end to clamp to, so it reads as absent.
    EXPECT_FALSE(Value(std::numeric_limits<double>::quiet_NaN()).toInteger());
    // Truncation goes towards zero; rounding down would give -3.
    EXPECT_EQ(Value(-2.7).toInteger(), -2);
}

TEST(Value, DictionaryLookup) {
    Value d(Value::Dictionary{{"a", 1}, {"b", Value::Array{"x", 2.5}}});
    ASSERT_NE(d.find("b"), nullptr);
    EXPECT_EQ(d.find("b")->arrayPtr()->size(), 2u);
    EXPECT_EQ(d.find("zz"), nullptr);
    EXPECT_EQ(Value(1).find("a"), nullptr);
}

TEST(Value, CopiesAreDeepAndMovesEmptyTheSource) {
    Value a(Value::Dictionary{{"list", Value::Array{"x", Bytes{1, 2}}}});
    Value b = a;
    // Only b's nested list grows to three elements. That a still counts two shows the copy reached
    // below the top level.
    b.dictionaryPtr()->at("list").arrayPtr()->push_back(7);
    EXPECT_EQ(a.find("list")->arrayPtr()->size(), 2u);
    EXPECT_NE(a, b);

    Value c = std::move(b);
    EXPECT_TRUE(b.isNull());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(c.find("list")->arrayPtr()->size(), 3u);
    c = a;
    EXPECT_EQ(c, a);
}

// Copies of a string share its text: a copy given another value, or
// dropped, leaves the others as they were, on any thread.
TEST(Value, StringCopiesShareTheirTextAndStayIndependent) {
    const std::string text = "/a/path/long/enough/to/be/held/apart.scss";
    Value original(text);
    Value copy = original;
    EXPECT_TRUE(copy.sharesTextWith(original));
    copy = Value("/another/path/of/some/length.css");
    EXPECT_FALSE(copy.sharesTextWith(original));
    EXPECT_EQ(original.toString(), text);

    Value inArray(Value::Array{original});
    Value arrayCopy = inArray;
    (*arrayCopy.arrayPtr())[0] = Value("changed");
    EXPECT_EQ((*inArray.arrayPtr())[0].toString(), text);
    EXPECT_FALSE(Value(text).sharesTextWith(original));  // equal, made apart
    EXPECT_EQ(Value(text), original);

    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&original] {
            for (int i = 0; i < 20000; ++i) {
                // Copying, moving and dropping the same text 80000 times across four threads gives
                // a lifetime error in the sharing many chances to show.
                Value held = original;
                Value moved = std::move(held);
                if (moved.stringPtr()->size() != original.stringPtr()->size()) std::abort();
            }
        });
    // One more copy made and dropped here while the threads run.
    Value(original).stringPtr();
    // The threads hold `original` by reference, so they must end before it does.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(original.toString(), text);
}

TEST(Value, AssigningAMemberToItsContainer) {
    // The member lives inside what the assignment replaces.
    Value moved(Value::Array{Value::Array{"inner", 1}, 2});
    // The source is an element of the array being replaced, so its content must be taken before
    // the old array is released.
    moved = std::move((*moved.arrayPtr())[0]);
    EXPECT_EQ(moved, Value(Value::Array{"inner", 1}));

    Value copied(Value::Dictionary{{"k", "a long string that is not held in place"}});
    copied = *copied.find("k");
    EXPECT_EQ(copied.toString(), "a long string that is not held in place");

    Value self("same");
    const Value& alias = self;
    self = alias;
    EXPECT_EQ(self.toString(), "same");
}

TEST(Value, EqualityByKindAndContent) {
    struct Case {
        Value a, b;
        bool equal;
    };
    // Kind is compared as well as content, and NaN differs from itself as in floating-point
    // arithmetic.
    const Case cases[] = {
        {Value(), Value(nullptr), true},
        {Value(1), Value(1.0), false},  // different kinds
        {Value(true), Value(1), false},
        {Value(std::numeric_limits<double>::quiet_NaN()), Value(std::numeric_limits<double>::quiet_NaN()), false},
        {Value(Date{5}), Value(Date{5}), true},
        {Value(Bytes{1}), Value(Bytes{1}), true},
        {Value("a"), Value(std::string("a")), true},
        {Value(Value::Array{1, "b"}), Value(Value::Array{1, "b"}), true},
        {Value(Value::Dictionary{{"a", 1}}), Value(Value::Dictionary{{"a", 2}}), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.a == c.b, c.equal);
}

}  // namespace
}  // namespace pelorin
