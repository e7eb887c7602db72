#include "platform/store/AttributeSlot.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace pelorin {
namespace {

const std::string kPath = "/projects/site/section4/part49/s4944.scss";

// Every kind of value comes back equal, including those at the edges of
// what the word holds in place (integers of 61 bits, strings of 7 bytes).
TEST(AttributeSlotTest, HoldsEveryKindOfValue) {
    const std::int64_t edge = std::int64_t{1} << 60;
    const std::vector<std::pair<const char*, Value>> cases = {
        {"null", Value()},
        {"true", Value(true)},
        {"false", Value(false)},
        {"zero", Value(0)},
        {"negative", Value(-42)},
        {"largest inline integer", Value(edge - 1)},
        {"smallest inline integer", Value(-edge)},
        {"integer just past the inline range", Value(edge)},
        {"integer just below the inline range", Value(-edge - 1)},
        {"largest integer", Value(std::numeric_limits<std::int64_t>::max())},
        {"smallest integer", Value(std::numeric_limits<std::int64_t>::min())},
        {"real", Value(2.5)},
        {"date", Value(Date{123456.5})},
        {"empty string", Value("")},
        {"string of 7 bytes", Value("abcdefg")},
        {"string of 8 bytes", Value("abcdefgh")},
        {"string with a zero byte", Value(std::string("a\0b", 3))},
        {"long string", Value(kPath)},
        {"empty data", Value(Bytes{})},
        {"data", Value(Bytes{0, 1, 2, 255, 0})},
        {"string list", Value(Value::Array{Value("a"), Value(kPath)})},
        {"dictionary", Value(Value::Dictionary{{"k", Value(1)}})},
    };
    for (const auto& [name, v] : cases) {
        SCOPED_TRACE(name);
        AttributeSlot slot;
        slot.assign(v);
        EXPECT_EQ(slot.value(), v);
        EXPECT_TRUE(slot.equals(v));
        EXPECT_EQ(slot.isNull(), v.isNull());
        EXPECT_EQ(slot.text().has_value(), v.isString());
        if (v.isString()) {
            EXPECT_EQ(*slot.text(), *v.stringPtr());
        }
        EXPECT_FALSE(slot.equals(Value("something else")));
        // Copies share and outlive the original.
        AttributeSlot copy;
        copy.copyFrom(slot);
        slot.assign(Value(7));
        EXPECT_EQ(copy.value(), v);
    }
    // Kinds that compare equal in numbers are still told apart.
    AttributeSlot one;
    one.assign(Value(1));
    EXPECT_FALSE(one.equals(Value(true)));
    EXPECT_FALSE(one.equals(Value(1.0)));
}

// A string that ends another views the other's bytes, and stays what it
// was when the other changes or goes; one that does not end it keeps its
// own bytes.
TEST(AttributeSlotTest, AStringThatEndsAnotherViewsItsBytesAndStaysApart) {
    auto full = std::make_unique<AttributeSlot>();
    full->assign(Value(kPath));
    AttributeSlot within, name, other, same;
    within.assign(Value("/section4/part49/s4944.scss"));
    name.assign(Value("s4944.scss"));
    other.assign(Value("/section4/part49/elsewhere.scss"));
    same.assign(Value(kPath));
    EXPECT_TRUE(within.shareTextOf(*full));
    EXPECT_TRUE(name.shareTextOf(within));
    EXPECT_TRUE(same.shareTextOf(*full));
    EXPECT_FALSE(other.shareTextOf(*full));
    EXPECT_FALSE(full->shareTextOf(within)) << "a longer string never views a shorter one";
    EXPECT_TRUE(within.sharesBlockWith(*full));
    EXPECT_TRUE(name.sharesBlockWith(*full));
    EXPECT_FALSE(other.sharesBlockWith(*full));

    full->assign(Value("/renamed/elsewhere.scss"));
    EXPECT_EQ(*within.text(), "/section4/part49/s4944.scss");
    full.reset();
    EXPECT_EQ(*name.text(), "s4944.scss");
    EXPECT_EQ(*same.text(), kPath);
    EXPECT_EQ(*other.text(), "/section4/part49/elsewhere.scss");
    // Assigning a slot its own bytes (a view of them) keeps them.
    within.assignText(*within.text());
    EXPECT_EQ(*within.text(), "/section4/part49/s4944.scss");
    name.assignText(name.text()->substr(0, 5));
    EXPECT_EQ(*name.text(), "s4944");
}

// Slots in many threads copy and let go of one shared block at once (as
// the objects of work contexts and of the main context do); the bytes stay
// whole until the last one goes.
TEST(AttributeSlotTest, ABlockSharedAcrossThreadsLivesUntilItsLastHolderGoes) {
    auto original = std::make_unique<AttributeSlot>();
    original->assign(Value(kPath));
    std::vector<std::unique_ptr<AttributeSlot>> firsts;
    for (int t = 0; t < 8; ++t) {
        firsts.push_back(std::make_unique<AttributeSlot>());
        firsts.back()->copyFrom(*original);
    }
    original.reset();
    std::vector<std::thread> threads;
    threads.reserve(8);
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            std::unique_ptr<AttributeSlot> mine = std::move(firsts[static_cast<std::size_t>(t)]);
            for (int i = 0; i < 20000; ++i) {
                AttributeSlot copy, tail;
                copy.copyFrom(*mine);
                tail.assign(Value("s4944.scss"));
                tail.shareTextOf(copy);
                if (*tail.text() != "s4944.scss" || copy.value() != Value(kPath)) ++wrong[static_cast<std::size_t>(t)];
            }
        });
    for (auto& th : threads) th.join();
    for (int w : wrong) EXPECT_EQ(w, 0);
}

}  // namespace
}  // namespace pelorin
