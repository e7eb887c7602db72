#include "platform/Uuid.h"

#include <gtest/gtest.h>

#include <set>

namespace pelorin {
namespace {

TEST(UuidTest, RandomVersion4UpperCase) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        std::string u = makeUuidString();
        ASSERT_TRUE(isUuidString(u)) << u;
        EXPECT_EQ(u[14], '4') << u;
        EXPECT_NE(std::string("89AB").find(u[19]), std::string::npos) << u;
        EXPECT_EQ(u.find_first_of("abcdef"), std::string::npos) << u;
        seen.insert(u);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(UuidTest, Recognition) {
    EXPECT_TRUE(isUuidString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    EXPECT_FALSE(isUuidString("E621E1F8C36C495A93FC0C247A3E6E5F"));
    EXPECT_FALSE(isUuidString("E621E1F8-C36C-495A-93FC-0C247A3E6E5"));
    EXPECT_FALSE(isUuidString("G621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    EXPECT_FALSE(isUuidString(""));
}

}  // namespace
}  // namespace pelorin
