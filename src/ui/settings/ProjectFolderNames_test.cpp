/*
 * Runs both cleaning functions over one table of inputs, then checks which names the refusal lets
 * through and how its message is worded.
 */
#include "ui/settings/ProjectFolderNames.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(ProjectFolderNamesTest, TypingAndStoringNormaliseTheName) {
    // "//" shows the difference between the two: empty while typing, "build" when stored. "../out"
    // passes both unchanged, since leaving the project is for refusal() to judge.
    struct Case {
        const char* typed;
        const char* whileTyping;
        const char* stored;
    } cases[] = {
        {"/dist/", "dist/", "dist"},   {":www:", "www", "www"},       {"site/", "site/", "site"},
        {"site/assets", "site/assets", "site/assets"},                {"", "", "build"},
        {"//", "", "build"},           {"a:b", "ab", "ab"},           {"../out", "../out", "../out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ProjectFolderNames::normalizedWhileTyping(c.typed), c.whileTyping);
        EXPECT_EQ(ProjectFolderNames::normalized(c.typed, "build"), c.stored);
    }
}

TEST(ProjectFolderNamesTest, NamesLeadingOutOfTheProjectAreRefusedWithTheReason) {
    // "a/../b" climbs only back to the project's folder, "/abs" is taken as relative, and "..." is
    // an ordinary name.
    for (const char* inside : {"build", "site/assets", "", ".", "a/../b", "/abs", "...", "./x"}) {
        SCOPED_TRACE(inside);
        EXPECT_FALSE(ProjectFolderNames::refusal(inside, "build folder"));
    }
    for (const char* outside : {"..", "../out", "a/../../out", "x/../..", "../project-other"}) {
        SCOPED_TRACE(outside);
        const std::optional<std::string> reason = ProjectFolderNames::refusal(outside, "build folder");
        // Stops the test here when there is no reason, as the next line dereferences it.
        ASSERT_TRUE(reason);
        EXPECT_NE(reason->find("build folder \"" + std::string(outside) + "\" lies outside the project"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace pelorin
