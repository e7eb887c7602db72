/*
 * Tests the changelog page in two ways: the text functions directly on short HTML samples, and the
 * whole fetch with the real tool. For the second, the fixture starts a local server under node,
 * points the proxy variables at it and stops it again through a file. The order matters: the
 * certificate must exist before the server starts, and the server must have written its port
 * before the proxy address can be set. The main loop has to be run while waiting, since the page
 * arrives through a callback.
 */
#include "packages/ChangelogPage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "BuildPaths.h"
#include "pipeline/BundledTools.h"
#include "pipeline/MarkdownEngine.h"
#include "platform/Process.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// Each case pairs an input with the exact output, so the rewriting of names and quotes is checked
// along with the removals: an unquoted src=x comes back as src="x", while alt='pic' keeps its
// single quotes.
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
    // Prints the input on a mismatch, as the outputs of several cases look alike.
    for (const Case& c : cases) EXPECT_EQ(ChangelogPage::withoutScripts(c.html), c.shown) << c.html;
}

TEST(ChangelogPageTest, TheStyleSheetGoesBeforeTheHeadsEnd) {
    // The head tags are in capitals on purpose: the place must be found in any letter case, and
    // withoutScripts() writes them back in small letters, which the "</head>" expected below
    // shows.
    const std::string page = ChangelogPage::pageForDisplay("<html><HEAD><title>t</title></HEAD><body>x</body></html>");
    const std::size_t css = page.find(ChangelogPage::changelogCSS());
    // Stops the test here, because the lines below compute positions from css.
    ASSERT_NE(css, std::string::npos);
    // The policy comes before the style sheet, and the sheet is followed directly by the 7
    // characters of "</head>".
    EXPECT_LT(page.find("script-src 'none'"), css);
    EXPECT_EQ(page.substr(css + ChangelogPage::changelogCSS().size(), 7), "</head>");
    EXPECT_EQ(ChangelogPage::pageForDisplay("<p>no head</p>"), "<p>no head</p>");
    EXPECT_NE(ChangelogPage::noChangelogHTML().find("No Changelog Available"), std::string::npos);
}

// The changelog tool of the engines folder, run as the pane runs it. It asks
// the registry over http and the code host's API over https; both answer on
// loopback (testdata/changelog/remote.js), reached through the proxy the
// tool's environment names and trusted through node's extra authorities.
class ChangelogPageToolTest : public ::testing::Test {
protected:
    // Makes a throwaway certificate for the API's host name, starts the server with it and sends
    // the tool's traffic there. A failed ASSERT leaves this method early, yet TearDown() still
    // runs.
    void SetUp() override {
        const fs::path dir = folder_.path();
        ProcessOptions certificate;
        certificate.executable = "openssl";
        certificate.arguments = {"req",
                                 "-x509",
                                 "-newkey",
                                 "rsa:2048",
                                 "-nodes",
                                 "-keyout",
                                 (dir / "key.pem").string(),
                                 "-out",
                                 (dir / "cert.pem").string(),
                                 "-days",
                                 "2",
                                 "-subj",
                                 "/CN=api.github.com",
                                 "-addext",
                                 "subjectAltName=DNS:api.github.com"};
        certificate.timeout = std::chrono::seconds(60);
        ProcessResult made = Process::runSync(certificate);
        ASSERT_EQ(made.terminationStatus, 0) << made.standardError;
        const fs::path testdata = fs::path(PELORIN_TESTDATA_DIR) / "changelog";
        // The paths are captured by value because the thread goes on after SetUp() has returned
        // and its locals are gone.
        server_ = std::thread([dir, testdata] {
            ProcessOptions remote;
            remote.executable = BundledTools::nodeExecutablePath();
            remote.arguments = {(testdata / "remote.js").string(), (dir / "cert.pem").string(),
                                (dir / "key.pem").string(),        (testdata / "answers").string(),
                                (dir / "port").string(),           (dir / "stop").string()};
            // Covers the longest waits of a test together: 30 seconds for the port below and 120
            // for the page in fetch().
            remote.timeout = std::chrono::seconds(150);
            Process::runSync(remote);
        });
        // The port file is the sign that the server is up. Its number is not known beforehand, so
        // it is read from there.
        ASSERT_TRUE(
            testing::runLoopUntil([&] { return fs::exists(dir / "port"); }, std::chrono::seconds(30)));
        std::ifstream in(dir / "port");
        std::string port;
        in >> port;
        // One port serves both schemes. The variables are set in both letter cases, since programs
        // differ in which they read, and only now, after the server process was launched without
        // them.
        const std::string proxy = "http://127.0.0.1:" + port;
        for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"})
            ::setenv(name, proxy.c_str(), 1);
        ::unsetenv("NO_PROXY");
        ::unsetenv("no_proxy");
        ::setenv("NODE_EXTRA_CA_CERTS", (dir / "cert.pem").c_str(), 1);
    }
    void TearDown() override {
        // The environment belongs to the whole test process, so later tests would otherwise still
        // be sent to a stopped server.
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "NODE_EXTRA_CA_CERTS"})
            ::unsetenv(name);
        // Must come before join(): the thread ends when the server process does, and this file is
        // what asks the server to stop.
        std::ofstream(folder_.path() / "stop") << "";
        // Not joinable when SetUp() stopped before starting the thread.
        if (server_.joinable()) server_.join();
    }
    // As the packages pane of the window asks: rendered by the Markdown
    // service.
    static std::string fetch(const std::string& name, std::string* markdown) {
        // Shared with the renderer lambda, which keeps the engine alive for as long as the fetch
        // may call it.
        auto engine =
            std::make_shared<MarkdownEngine>(std::string(PELORIN_BINARY_DIR) + "/bin/pelorin-markdown");
        std::optional<std::string> page;
        ChangelogPage::fetchChangelog(name, [engine, markdown](std::string text) {
            *markdown = text;
            return engine->renderForDisplay(std::move(text));
        }).start([&](std::string html) { page = std::move(html); });
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value. After a
        // timeout the empty text is returned, so the caller's searches in the page fail as well.
        EXPECT_TRUE(testing::runLoopUntil([&] { return page.has_value(); }, std::chrono::seconds(120)));
        return page.value_or("");
    }

    // Declared before the thread and so destroyed after it; the server's files lie in this folder.
    pelorin::testing::TempFolder folder_{"pelorin-changelog"};
    std::thread server_;
};

TEST_F(ChangelogPageToolTest, TheInstalledToolWritesThePackagesVersionsWithTheirChanges) {
    // Without the tool fetchChangelog() would answer with the fallback page, and the checks below
    // would fail with a less telling message.
    ASSERT_FALSE(ChangelogPage::pathToChangelogModule().empty());
    std::string markdown;
    const std::string page = fetch("pel-changes", &markdown);
    EXPECT_NE(markdown.find("1.1.0 / 2024-06-01"), std::string::npos) << markdown;
    // The newer version's change must stand above the older version's heading. If the change is
    // missing, find() gives npos, the largest value, and the check fails too.
    EXPECT_LT(markdown.find("Reads nested tables in one pass"), markdown.find("1.0.0 / 2024-01-01"))
        << markdown;
    EXPECT_NE(markdown.find("First release of the table reader"), std::string::npos) << markdown;
    // Looks in the final page, so the entry must have come through the Markdown service as a list
    // item and through withoutScripts() unchanged.
    EXPECT_NE(page.find("<li>Reads nested tables in one pass</li>"), std::string::npos) << page;
}

}  // namespace
}  // namespace pelorin
