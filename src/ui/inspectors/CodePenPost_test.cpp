/*
 * Pins down the JSON that a CodePenPost yields and the lookup of its enum values from strings. The
 * cases fill a post's optional texts and settings, call jsonRepresentation(), then compare the
 * string and the editors field. The lookups go from raw string to enum, and once back through
 * rawValue().
 */
#include "ui/inspectors/CodePenPost.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(CodePenPostTest, AFreshRecordsJson) {
    // None of the three texts is set, so the expected JSON has no html, css or js key and editors
    // is "000".
    CodePenPost post;
    EXPECT_EQ(post.jsonRepresentation(),
              R"({"title":"New Pen","description":"A Pen exported from Pelorin.","private":false,"tags":[],)"
              R"("editors":"000","layout":"left","html_pre_processor":"none","css_pre_processor":"none",)"
              R"("css_starter":"neither","css_prefix":"autoprefixer","js_pre_processor":"none"})");
    EXPECT_EQ(post.editors, "000");
}

TEST(CodePenPostTest, EditorsFollowTheTextsPresent) {
    struct Case {
        std::optional<std::string> html, css, js;
        std::string editors;
    };
    // The digits stand for html, css and js in that order. Presence counts, not length: an empty
    // html alone gives "100", while css and js without html give "011".
    for (const Case& c : std::vector<Case>{{"", std::nullopt, std::nullopt, "100"},
                                           {std::nullopt, "a{}", "x()", "011"},
                                           {"<p>", "", "", "111"}}) {
        CodePenPost post;
        post.html = c.html;
        post.css = c.css;
        post.js = c.js;
        const std::string json = post.jsonRepresentation();
        EXPECT_EQ(post.editors, c.editors);
        EXPECT_NE(json.find("\"editors\":\"" + c.editors + "\""), std::string::npos) << json;
        // A text's key appears exactly when the optional holds a value, so an empty string still
        // has to be written.
        EXPECT_EQ(json.find("\"html\":") != std::string::npos, c.html.has_value()) << json;
    }
    CodePenPost post;
    post.html = "";
    post.tags = {"a", "b"};
    post.isPrivate = true;
    post.layout = CodePenLayout::top;
    post.cssPreProcessor = CodePenCSSPreProcessor::scss;
    EXPECT_EQ(
        post.jsonRepresentation(),
        R"({"title":"New Pen","description":"A Pen exported from Pelorin.","private":true,"tags":["a","b"],)"
        R"("editors":"100","layout":"top","html":"","html_pre_processor":"none","css_pre_processor":"scss",)"
        R"("css_starter":"neither","css_prefix":"autoprefixer","js_pre_processor":"none"})");
}

TEST(CodePenPostTest, RawValuesAreMatchedExactly) {
    EXPECT_EQ(codePenCSSPreProcessor("scss"), CodePenCSSPreProcessor::scss);
    // Case matters, and an unknown value gives nullopt rather than a default.
    EXPECT_EQ(codePenCSSPreProcessor("SCSS"), std::nullopt);
    EXPECT_EQ(codePenLayout("right"), CodePenLayout::right);
    EXPECT_EQ(codePenJSPreProcessor("babel"), CodePenJSPreProcessor::babel);
    EXPECT_EQ(codePenCSSStarter("reset"), CodePenCSSStarter::reset);
    EXPECT_EQ(codePenCSSPrefix("prefixfree"), CodePenCSSPrefix::prefixfree);
    EXPECT_EQ(codePenHTMLPreProcessor("markdown"), CodePenHTMLPreProcessor::markdown);
    EXPECT_EQ(codePenHTMLPreProcessor(""), std::nullopt);
    EXPECT_EQ(rawValue(CodePenJSPreProcessor::livescript), "livescript");
}

}  // namespace
}  // namespace pelorin
