// Black-box tests with a real headless Chromium: the real application serves
// a project on its preview port, Chromium opens the page, and the test reads
// what the page shows through Chromium's DevTools socket. A saved stylesheet
// is swapped into the open page without a reload, a saved page reloads, and
// an HTTPS preview is trusted through the user's NSS database.
#include "app/testing/HeadlessChromium.h"
#include "app/testing/PelorinAppFixture.h"
#include "preview/AddressDiscovery.h"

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

// The authority the user's browsers trust vouches for the preview's own
// addresses only: each address the preview offers opens over HTTPS, and a
// certificate the same authority signs for another site (made here with its
// key, as a tool run by a project could) is refused.
TEST_F(PelorinAppBrowserTest, ChromiumRefusesWhatTheAuthoritySignsForAnotherSite) {
    if (const char* path = std::getenv("PATH"); Process::findExecutable("certutil", path ? path : "").empty())
        GTEST_SKIP() << "certutil is not installed";
    fs::create_directories(preferencesPath().parent_path());
    ASSERT_TRUE(writePlistFile(preferencesPath(),
                               Value(Value::Dictionary{{"previewServerUsesSSL", Value(true)}}),
                               PlistFormat::Xml));
    startWithSite();
    const fs::path tls = root_ / "data/com.mirrowdale.Pelorin3/TLS";
    const std::string port = std::to_string(port_);
    waitUntilServed("https://localhost:" + port + "/", {"--cacert", (tls / "pelorinCA.pem").string()});

    // A leaf for another site, served by openssl on a port of its own.
    const fs::path other = root_ / "other";
    fs::create_directories(other);
    auto openssl = [&](std::vector<std::string> arguments) {
        ProcessOptions o;
        o.executable = "openssl";
        o.arguments = std::move(arguments);
        o.workingDirectory = other.string();
        o.timeout = std::chrono::seconds(60);
        return Process::runSync(o);
    };
    ASSERT_TRUE(openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                         "-keyout", "key.pem", "-subj", "/CN=Another Site", "-out", "leaf.csr"})
                    .succeeded());
    writeFile(other / "leaf.ext", "subjectAltName=DNS:bank.example\nextendedKeyUsage=serverAuth\n");
    ASSERT_TRUE(openssl({"x509", "-req", "-in", "leaf.csr", "-CA", (tls / "pelorinCA.pem").string(), "-CAkey",
                         (tls / "pelorinCA-key.pem").string(), "-set_serial", "5", "-days", "30", "-extfile",
                         "leaf.ext", "-out", "leaf.pem"})
                    .succeeded());
    const int otherPort = freePort();
    ASSERT_NE(otherPort, 0);
    ProcessOptions server;
    server.executable = "openssl";
    server.arguments = {"s_server", "-quiet",   "-www", "-accept", std::to_string(otherPort),
                        "-cert",    "leaf.pem", "-key", "key.pem"};
    server.workingDirectory = other.string();
    server.timeout = std::chrono::minutes(5);
    auto served = std::make_shared<std::promise<ProcessResult>>();
    std::future<ProcessResult> serverDone = served->get_future();
    std::shared_ptr<Process> otherServer =
        Process::runAsync(server, [served](ProcessResult r) { served->set_value(std::move(r)); });
    struct Ending {
        std::shared_ptr<Process>& process;
        ~Ending() { process->terminate(SIGKILL); }
    } ending{otherServer};
    const std::string bank = "https://bank.example:" + std::to_string(otherPort) + "/";
    waitUntilServed(bank, {"--cacert", (other / "leaf.pem").string(), "--resolve",
                           "bank.example:" + std::to_string(otherPort) + ":127.0.0.1"});

    const DiscoveredAddresses offered = AddressDiscovery::discover();
    std::vector<std::string> pages{"https://localhost:" + port + "/", "https://127.0.0.1:" + port + "/"};
    std::string rules = "MAP bank.example 127.0.0.1";
    if (offered.bestHostname) {
        pages.push_back("https://" + *offered.bestHostname + ":" + port + "/");
        rules += ", MAP " + *offered.bestHostname + " 127.0.0.1";
    }
    if (offered.bestIPAddress) pages.push_back("https://" + *offered.bestIPAddress + ":" + port + "/");
    HeadlessChromium browser(pages.front(), root_ / "chromium", {{"HOME", env_["HOME"]}},
                             {"--host-resolver-rules=" + rules});
    ASSERT_TRUE(browser.attached()) << "Chromium did not open the page";
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        browser.evaluate("location.href = " + json(page).dump());
        json last;
        EXPECT_TRUE(browser.waitFor(
            "location.href + ' ' + document.title", [&](const json& v) { return v == page + " Browser"; },
            std::chrono::seconds(60), &last))
            << "Chromium did not show the HTTPS preview; the page was " << last.dump();
    }
    browser.evaluate("location.href = " + json(bank).dump());
    json last;
    EXPECT_TRUE(browser.waitFor(
        "location.protocol", [](const json& v) { return v == "chrome-error:"; }, std::chrono::seconds(60),
        &last))
        << "Chromium opened the other site; the page was " << last.dump();
    EXPECT_EQ(browser.evaluate("document.body ? document.body.innerText.indexOf('s_server') : -1"), json(-1));
}

}  // namespace
}  // namespace pelorin
