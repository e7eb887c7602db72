// Black-box test with a real headless Chromium: an XHTML page is parsed as
// XML by the browser, so the refresh script injected into it must keep the
// page well-formed, and must still run.
#include "app/testing/HeadlessChromium.h"
#include "app/testing/PelorinAppFixture.h"

namespace pelorin {
namespace {

using testing::HeadlessChromium;

class PelorinAppXHTMLTest : public PelorinAppTest {
protected:
    void SetUp() override {
        PelorinAppTest::SetUp();
        if (HeadlessChromium::program().empty()) GTEST_SKIP() << "chromium is not installed";
        port_ = freePort();
        ASSERT_NE(port_, 0);
        env_["PELORIN_PREVIEW_PORT"] = std::to_string(port_);
    }

    int port_ = 0;
};

TEST_F(PelorinAppXHTMLTest, AnXHTMLPageStaysWellFormedAndGetsItsRefreshScript) {
    const std::string page =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>XHTML</title></head>"
        "<body><p id=\"text\">well formed</p></body></html>\n";
    for (const char* name : {"page.xhtml", "page.xht"}) std::ofstream(site_ / name, std::ios::binary) << page;
    startWithSite();
    for (const char* name : {"page.xhtml", "page.xht"}) {
        const std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
        HeadlessChromium browser(url, root_ / (std::string("chromium-") + name));
        ASSERT_TRUE(browser.attached()) << "Chromium did not open " << url;
        json last;
        EXPECT_TRUE(browser.waitFor(
            "document.getElementsByTagName('parsererror').length + ' ' + "
            "(document.getElementById('text') ? document.getElementById('text').textContent : '-') + ' ' + "
            "typeof window.pelorinRefresh",
            [](const json& v) { return v == "0 well formed object"; }, std::chrono::seconds(60), &last))
            << name << " did not show as a page with its refresh script; it showed " << last.dump();
    }
}

}  // namespace
}  // namespace pelorin
