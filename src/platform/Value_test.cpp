#include "platform/Value.h"

#include <gtest/gtest.h>

#include <limits>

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
    EXPECT_EQ(Value(3).toReal(), 3.0);
}

TEST(Value, RealToIntegerSaturates) {
    EXPECT_EQ(Value(1e30).toInteger(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(Value(-1e30).toInteger(), std::numeric_limits<std::int64_t>::min());
    EXPECT_FALSE(Value(std::numeric_limits<double>::quiet_NaN()).toInteger());
    EXPECT_EQ(Value(-2.7).toInteger(), -2);
}

TEST(Value, DictionaryLookup) {
    Value d(Value::Dictionary{{"a", 1}, {"b", Value::Array{"x", 2.5}}});
    ASSERT_NE(d.find("b"), nullptr);
    EXPECT_EQ(d.find("b")->arrayPtr()->size(), 2u);
    EXPECT_EQ(d.find("zz"), nullptr);
    EXPECT_EQ(Value(1).find("a"), nullptr);
}

}  // namespace
}  // namespace pelorin
