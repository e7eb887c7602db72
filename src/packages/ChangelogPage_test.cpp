#include "packages/ChangelogPage.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(ChangelogPageTest, ARenderedChangelogCarriesNoScripts) {
    struct Case {
        const char* html;
        const char* shown;
    } cases[] = {
        {"<p>Fixed <b>bugs</b></p>", "<p>Fixed <b>bugs</b></p>"},
        {"<p>a</p><script>alert(1)</script><p>b</p>", "<p>a</p><p>b</p>"},
        {"<SCRIPT type=x>alert(1)</SCRIPT >ok", "ok"},
        {"<img src=x onerror=\"alert(1)\" alt='pic'>", "<img src=\"x\" alt='pic'>"},
        {"<a href=\"javascript:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\" JaVaScRiPt:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"&#106;avascript:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"https://example.org/\" title=\"a&quot;b\">x</a>",
         "<a href=\"https://example.org/\" title=\"a&quot;b\">x</a>"},
        {"<iframe src=\"https://x\"></iframe><object data=x></object><embed src=x>after", "after"},
        {"<svg onload=alert(1)><circle r=1 /></svg>", "<svg><circle r=\"1\" /></svg>"},
        {"<div style=\"background:url(javascript:x)\">t</div>", "<div>t</div>"},
        {"<meta http-equiv=refresh content=\"0;url=javascript:x\"><base href=x>t", "t"},
        {"<!-- <script>x</script> -->kept", "kept"},
        {"1 < 2 and <p>ok</p>", "1 &lt; 2 and <p>ok</p>"},
        {"<a href=\"data:text/html,<script>x</script>\">d</a><img src=\"data:image/png;base64,AAAA\">",
         "<a>d</a><img src=\"data:image/png;base64,AAAA\">"},
    };
    for (const Case& c : cases) EXPECT_EQ(ChangelogPage::withoutScripts(c.html), c.shown) << c.html;
}

TEST(ChangelogPageTest, TheStyleSheetGoesBeforeTheHeadsEnd) {
    const std::string page = ChangelogPage::pageForDisplay("<html><HEAD><title>t</title></HEAD><body>x</body></html>");
    const std::size_t css = page.find(ChangelogPage::changelogCSS());
    ASSERT_NE(css, std::string::npos);
    EXPECT_LT(page.find("script-src 'none'"), css);
    EXPECT_EQ(page.substr(css + ChangelogPage::changelogCSS().size(), 7), "</head>");
    EXPECT_EQ(ChangelogPage::pageForDisplay("<p>no head</p>"), "<p>no head</p>");
    EXPECT_NE(ChangelogPage::noChangelogHTML().find("No Changelog Available"), std::string::npos);
}

}  // namespace
}  // namespace pelorin
