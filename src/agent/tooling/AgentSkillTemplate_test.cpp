/*
 * Checks the assembled skill text by its size, its edges and the place of the path, then checks
 * that installed text is told apart from edited text. The byte counts are tied to the template, so
 * a change of wording means new numbers here.
 */
#include "agent/tooling/AgentSkillTemplate.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

// Moves on by one character after each match, so overlapping matches count too. The part must not
// be empty.
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(AgentSkillTemplateTest, WholeTextHasTheFrontMatterThePathAloneOnItsLineAndTheExpectedLength) {
    const std::string path = "/opt/My Tools/pelorin";
    const std::string text = AgentSkillTemplate::text(true, path);
    // Bytes, not characters: the dash looked for below takes three in UTF-8. 1513 is the template
    // without its placeholder.
    EXPECT_EQ(text.size(), 1513 + path.size());
    EXPECT_TRUE(text.starts_with("---\nname: pelorin\ndescription: Drive the Pelorin app"));
    EXPECT_NE(text.find("```\n" + path + "\n```\n"), std::string::npos) << "the path is inserted unquoted";
    EXPECT_TRUE(text.ends_with("or to run the command from a terminal.\n"));
    EXPECT_FALSE(text.ends_with("\n\n"));
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.find("—"), std::string::npos);
}

TEST(AgentSkillTemplateTest, BodyAndMarkedBlockCarryNoFrontMatter) {
    const std::string body = AgentSkillTemplate::text(false, "/p");
    EXPECT_TRUE(body.starts_with("# Pelorin\n"));
    // 554 bytes before the path, 2 for "/p" and 640 after it. Against the 1513 above, that leaves
    // 319 for the front matter.
    EXPECT_EQ(body.size(), 554 + 2 + 640);

    const std::string block = AgentSkillTemplate::markedBlock("/p");
    EXPECT_TRUE(block.starts_with(std::string(AgentSkillTemplate::beginMarker) + "\n# Pelorin\n"));
    EXPECT_TRUE(block.ends_with("terminal.\n" + std::string(AgentSkillTemplate::endMarker) + "\n"));
    EXPECT_EQ(count(block, AgentSkillTemplate::beginMarker), 1u);
    EXPECT_EQ(count(block, AgentSkillTemplate::endMarker), 1u);
    EXPECT_EQ(block.find("name: pelorin"), std::string::npos);
}

// Any one-line path counts as installed, since the check does not know which path was used. An
// edit, an empty path or a path with a newline does not.
TEST(AgentSkillTemplateTest, TellsTheInstalledTextFromChangedText) {
    const std::string installed = AgentSkillTemplate::text(true, "/usr/bin/pelorin");
    struct Case {
        const char* what;
        std::string text;
        bool installed;
    } cases[] = {
        {"as written", installed, true},
        {"another client path", AgentSkillTemplate::text(true, "/elsewhere/pelorin"), true},
        {"a line added at the end", installed + "my note\n", false},
        {"a word changed",
         [&] {
             std::string t = installed;
             t.replace(t.find("Do not guess"), 2, "Go");
             return t;
         }(),
         false},
        {"the path split over two lines", AgentSkillTemplate::text(true, "/a\n/b"), false},
        {"no path", AgentSkillTemplate::text(true, ""), false},
        {"the body alone", AgentSkillTemplate::text(false, "/usr/bin/pelorin"), false},
        {"empty", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(AgentSkillTemplate::isInstalledText(c.text), c.installed) << c.what;
}

}  // namespace
}  // namespace pelorin
