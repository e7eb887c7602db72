/*
 * Checks the shape and distinctness of generated UUIDs.
 */
#include "platform/Uuid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace pelorin {
namespace {

TEST(UuidTest, RandomVersion4UpperCase) {
    // The fixed 4 is the version digit; 8, 9, A or B are what variant bits 10 leave possible.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        std::string u = makeUuidString();
        EXPECT_TRUE(std::regex_match(u, form)) << u;
        seen.insert(u);
    }
    EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
}  // namespace pelorin
