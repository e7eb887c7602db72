#include "ui/settings/ProjectFolderNames.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(ProjectFolderNamesTest, TypingNormalisesTheName) {
    const std::pair<const char*, const char*> cases[] = {
        {"/dist/", "dist"}, {":www:", "www"},          {"../out", "out"},     {"site/assets", "site/assets"},
        {"", "build"},      {"//", "build"},           {"a:b", "ab"},         {"./x", "x"},
        {"...", ".."},      {"a/../b", "a/b"},        {"public", "public"},
    };
    for (const auto& [typed, expected] : cases) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(ProjectFolderNames::normalizedWhileTyping(typed, "build"), expected);
    }
}

TEST(ProjectFolderNamesTest, NamesLeadingOutOfTheProjectAreRefusedWithTheReason) {
    for (const char* inside : {"build", "site/assets", "", ".", "a/../b", "/abs"}) {
        SCOPED_TRACE(inside);
        EXPECT_FALSE(ProjectFolderNames::refusal(inside, "build folder"));
    }
    for (const char* outside : {"..", "../out", "a/../../out", "x/../.."}) {
        SCOPED_TRACE(outside);
        const std::optional<std::string> reason = ProjectFolderNames::refusal(outside, "build folder");
        ASSERT_TRUE(reason);
        EXPECT_NE(reason->find("build folder \"" + std::string(outside) + "\" lies outside the project"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace pelorin
