#include "shared/PNExceptionTrap.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace pelorin {
namespace {

TEST(PNExceptionTrapTest, TurnsExceptionsIntoAReason) {
    std::string reason = "untouched";
    EXPECT_TRUE(PNExceptionTrap::attempt([] {}, &reason));
    EXPECT_EQ(reason, "untouched");

    EXPECT_FALSE(PNExceptionTrap::attempt([] { throw std::invalid_argument("bad key path"); }, &reason));
    EXPECT_EQ(reason, "bad key path");

    EXPECT_FALSE(PNExceptionTrap::attempt([] { throw std::runtime_error(""); }, &reason));
    EXPECT_EQ(reason, "Unknown");

    // No reason reference: only the result.
    EXPECT_FALSE(PNExceptionTrap::attempt([] { throw std::logic_error("x"); }));

    // Anything that is not a std::exception passes through.
    EXPECT_THROW(PNExceptionTrap::attempt([] { throw 42; }, &reason), int);
}

}  // namespace
}  // namespace pelorin
