// Black-box tests with a real headless Chromium: the real application serves
// a project on its preview port, Chromium opens the page, and the test reads
// what the page shows through Chromium's DevTools socket. A saved stylesheet
// is swapped into the open page without a reload, a saved page reloads, and
// an HTTPS preview is trusted through the user's NSS database.
#include "app/testing/HeadlessChromium.h"
#include "app/testing/PelorinAppFixture.h"

namespace pelorin {
namespace {

using testing::HeadlessChromium;

class PelorinAppBrowserTest : public PelorinAppTest {
protected:
    void SetUp() override {
        PelorinAppTest::SetUp();
        if (HeadlessChromium::program().empty()) GTEST_SKIP() << "chromium is not installed";
        port_ = freePort();
        ASSERT_NE(port_, 0);
        env_["PELORIN_PREVIEW_PORT"] = std::to_string(port_);

        fs::create_directories(site_ / "img");
        writeFile(site_ / "index.html",
                  "<!doctype html><html><head><title>Browser</title>"
                  "<link rel=\"stylesheet\" href=\"style.css\"></head>"
                  "<body><p id=\"text\">first</p><img id=\"pic\" src=\"img/dot.png\"></body></html>\n");
        writeFile(site_ / "style.css", "body { color: rgb(1, 2, 3); }\n");
        // A 1x1 opaque PNG.
        writeFile(site_ / "img/dot.png",
                  std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\x90wS\xde\0\0\0"
                              "\x0cIDATx\x9c\x63\xf8\xcf\xc0\0\0\x03\x01\x01\0\xc9\xfe\x92\xef\0\0\0\0IEND\xae"
                              "B`\x82",
                              69));
    }

    static void writeFile(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    int httpStatus(const std::string& url, std::vector<std::string> extra = {}) {
        ProcessOptions o;
        o.executable = "curl";
        o.arguments = {"-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "20"};
        o.arguments.insert(o.arguments.end(), extra.begin(), extra.end());
        o.arguments.push_back(url);
        o.timeout = std::chrono::seconds(60);
        return std::atoi(Process::runSync(o).standardOutput.c_str());
    }

    void waitUntilServed(const std::string& url, const std::vector<std::string>& extra = {}) {
        const bool served = testing::eventually([&] { return httpStatus(url, extra) == 200; },
                                                testing::eventuallyDeadline, std::chrono::milliseconds(100));
        ASSERT_TRUE(served) << "the preview server never answered " << url;
    }

    // Writes `content` to `file` every few seconds (a save made before the
    // watcher or the page's refresh socket was in place is not seen) until
    // `expression` evaluated in the page satisfies `accept`.
    static bool saveUntil(HeadlessChromium& browser, const fs::path& file, const std::string& content,
                          const std::string& expression, const std::function<bool(const json&)>& accept,
                          json* last) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (std::chrono::steady_clock::now() < deadline) {
            writeFile(file, content);
            if (browser.waitFor(expression, accept, std::chrono::seconds(4), last)) return true;
        }
        return false;
    }

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

    int port_ = 0;
};

TEST_F(PelorinAppBrowserTest, AnOpenPageShowsTheProjectSwapsStylesheetsInPlaceAndReloadsOnPageSaves) {
    startWithSite();
    waitUntilServed(origin() + "/");
    // Pages reload once the project is fully read at startup: let that pass.
    cli({"wait", "--timeout", "60"});
    HeadlessChromium browser(origin() + "/", root_ / "chromium");
    ASSERT_TRUE(browser.attached()) << "Chromium did not open the page";

    // The page as served: its stylesheet applied, its image decoded, and the
    // refresh script in place.
    json last;
    ASSERT_TRUE(browser.waitFor("document.readyState === 'complete' && document.title",
                                [](const json& v) { return v == "Browser"; }, std::chrono::seconds(60), &last))
        << last.dump();
    EXPECT_EQ(browser.evaluate("getComputedStyle(document.body).color"), json("rgb(1, 2, 3)"));
    EXPECT_EQ(browser.evaluate("document.getElementById('pic').naturalWidth"), json(1));
    EXPECT_EQ(browser.evaluate("typeof pnrpLibrary"), json("object"));

    // A marker on the page's window survives a stylesheet swap, not a
    // reload. It is set again until it outlives a quiet moment, so that a
    // reload still on its way from startup does not count.
    bool markerHolds = false;
    for (int attempt = 0; attempt < 10 && !markerHolds; ++attempt) {
        ASSERT_TRUE(browser.waitFor("document.readyState === 'complete' && (window.pelorinTestMarker = 'kept')",
                                    [](const json& v) { return v == "kept"; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        markerHolds = browser.evaluate("window.pelorinTestMarker") == json("kept");
    }
    ASSERT_TRUE(markerHolds) << "the page kept reloading on its own";
    ASSERT_TRUE(saveUntil(browser, site_ / "style.css", "body { color: rgb(4, 5, 6); }\n",
                          "getComputedStyle(document.body).color",
                          [](const json& v) { return v == "rgb(4, 5, 6)"; }, &last))
        << "the saved stylesheet never reached the page; its colour stayed " << last.dump();
    EXPECT_EQ(browser.evaluate("window.pelorinTestMarker"), json("kept")) << "the page reloaded for a stylesheet";
    EXPECT_EQ(browser.evaluate("document.getElementById('text').textContent"), json("first"));

    // A saved page reloads: the marker is gone and the new text shows.
    ASSERT_TRUE(saveUntil(browser, site_ / "index.html",
                          "<!doctype html><html><head><title>Browser</title>"
                          "<link rel=\"stylesheet\" href=\"style.css\"></head>"
                          "<body><p id=\"text\">second</p></body></html>\n",
                          "document.getElementById('text') && document.getElementById('text').textContent",
                          [](const json& v) { return v == "second"; }, &last))
        << "the saved page never reloaded; it shows " << last.dump();
    EXPECT_EQ(browser.evaluate("typeof window.pelorinTestMarker"), json("undefined"));
}

// With HTTPS asked for, the local authority is added to the user's NSS
// database, and Chromium run as that user opens the page without a
// certificate error.
TEST_F(PelorinAppBrowserTest, ChromiumTrustsTheHTTPSPreviewThroughTheUsersNSSDatabase) {
    if (const char* path = std::getenv("PATH"); Process::findExecutable("certutil", path ? path : "").empty()) GTEST_SKIP() << "certutil is not installed";
    fs::create_directories(preferencesPath().parent_path());
    ASSERT_TRUE(writePlistFile(preferencesPath(), Value(Value::Dictionary{{"previewServerUsesSSL", Value(true)}}),
                               PlistFormat::Xml));
    startWithSite();
    const std::string page = "https://localhost:" + std::to_string(port_) + "/";
    const fs::path authority = root_ / "data/com.mirrowdale.Pelorin3/TLS/pelorinCA.pem";
    waitUntilServed(page, {"--cacert", authority.string()});
    ASSERT_TRUE(fs::exists(fs::path(env_["HOME"]) / ".pki/nssdb"));

    HeadlessChromium browser(page, root_ / "chromium", {{"HOME", env_["HOME"]}});
    ASSERT_TRUE(browser.attached()) << "Chromium did not open the page";
    json last;
    EXPECT_TRUE(browser.waitFor("location.protocol + ' ' + document.title",
                                [](const json& v) { return v == "https: Browser"; }, std::chrono::seconds(60),
                                &last))
        << "Chromium did not show the HTTPS preview; the page was " << last.dump();
}

}  // namespace
}  // namespace pelorin
