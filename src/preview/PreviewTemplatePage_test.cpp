/*
 * Tests two producers of preview HTML: the template pages and the directory listing. The template
 * tests call fill() with literal text and render() with the application's own template files, so
 * the second depends on the resource folder being in place. The listing tests build a small folder
 * on disk for each case and search the rendered HTML for links.
 */
#include "preview/PreviewTemplatePage.h"
#include "preview/DirectoryListingRenderer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

TEST(PreviewTemplatePageTest, FillsKnownTokensAndKeepsTheRest) {
    // UNKNOWN has a value on purpose, to show that a value alone does not make a name replaceable.
    const std::map<std::string, std::string, std::less<>> values = {{"TARGETPAGE", "/x"}, {"UNKNOWN", "no"}};
    struct Case {
        const char* text;
        const char* filled;
    };
    const Case cases[] = {
        {"a %%TARGETPAGE%% b", "a /x b"},
        {"%%DETAILS%%", "%%DETAILS%%"},        // a known token without a value
        {"%%targetpage%%", "%%targetpage%%"},  // names are case-sensitive
        {"%%UNKNOWN%%", "%%UNKNOWN%%"},        // only the five names are replaced
        {"odd %%tail", "odd %%tail%%"},        // an odd count reads the tail as a token
        {"%%TARGETPAGE%%%%TARGETPAGE%%", "/x/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(PreviewTemplatePage::fill(c.text, values), c.filled) << c.text;
}

TEST(PreviewTemplatePageTest, EveryPageHasATemplate) {
    using Page = PreviewTemplatePage::Page;
    for (Page page : {Page::noProject, Page::notFound, Page::directoryListing, Page::requiresExternalServer,
                      Page::originServerUnreachable}) {
        auto bytes = PreviewTemplatePage::render(page, {{"INJECTION", "<!--injected-->"}});
        ASSERT_TRUE(bytes) << PreviewTemplatePage::resourceName(page);
        // Also pins the place of the token: each template must have it directly before the closing
        // head tag.
        EXPECT_NE(bytes->find("<!--injected--></head>"), std::string::npos);
    }
    EXPECT_EQ(PreviewTemplatePage::htmlEscaped("a&b<c>\"d'e"), "a&amp;b&lt;c&gt;&quot;d&#39;e");
}

class DirectoryListingRendererTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = temp_.string();
    }
    void touch(const std::string& name) { std::ofstream(dir + "/" + name) << "x"; }
    testing::TempFolder temp_;
    std::string dir;
};

TEST_F(DirectoryListingRendererTest, OrdersEntriesInFinderOrder) {
    for (const char* name : {"b", "A", "c10", "c9"}) touch(name);
    std::filesystem::create_directories(dir + "/z");
    // Reduces a listing to its link texts in order. From "<a href='/docs/A'>A</a>" it skips past
    // "'>" and reads up to the next "<", which gives "A ".
    auto names = [&](bool foldersFirst) {
        std::string listing = *DirectoryListingRenderer::render(dir, "/docs", foldersFirst);
        std::string order;
        for (std::size_t at = 0; (at = listing.find("<a href=", at)) != std::string::npos;) {
            at = listing.find("'>", at) + 2;
            order += listing.substr(at, listing.find('<', at) - at) + " ";
        }
        return order;
    };
    // c9 comes before c10 because digits compare as numbers; a plain character comparison would
    // put c10 first. The flag only moves the folder z, whose link text starts with a slash.
    EXPECT_EQ(names(true), "/z A b c9 c10 ");
    EXPECT_EQ(names(false), "A b c9 c10 /z ");
}

TEST_F(DirectoryListingRendererTest, LeavesOutWhatIsNeverServedAndLinksBelowThePath) {
    std::filesystem::create_directories(dir + "/.git");
    touch(".env");
    // Both entries are left out, so a folder that is not empty on disk still gives the empty
    // message.
    EXPECT_EQ(*DirectoryListingRenderer::render(dir, "/", false), DirectoryListingRenderer::emptyMessage);
    // A leading dot alone does not hide a file: this one is expected in the listing.
    touch(".htaccess");
    touch("a b.html");
    std::string listing = *DirectoryListingRenderer::render(dir, "/docs", false);
    EXPECT_NE(listing.find("href='/docs/.htaccess'"), std::string::npos) << listing;
    EXPECT_NE(listing.find("<a href='/docs/a%20b.html'>a b.html</a>"), std::string::npos) << listing;
    // A path that begins with "//" does not turn the links into another host.
    listing = *DirectoryListingRenderer::render(dir, "//evil.example/", false);
    EXPECT_NE(listing.find("href='/evil.example/a%20b.html'"), std::string::npos) << listing;
    // A folder that does not exist gives no listing at all, which callers can tell apart from the
    // empty message.
    EXPECT_FALSE(DirectoryListingRenderer::render(dir + "/missing", "/", false));
}

}  // namespace
}  // namespace pelorin
