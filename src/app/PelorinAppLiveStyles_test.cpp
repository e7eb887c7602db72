// Black-box tests of restyling open pages in place: the real application
// builds a watched project's Sass as it is saved, through its whole chain of
// steps (Sass, Autoprefixer, minification, with or without source maps), and
// a page open in headless Chromium takes the new stylesheet without being
// reloaded, also once the refresh throttle's window has passed; a saved
// stylesheet is the only one the page fetches again.
#include "app/testing/HeadlessChromium.h"
#include "app/testing/PelorinAppFixture.h"
#include "platform/testing/Eventually.h"

namespace pelorin {
namespace {

using testing::HeadlessChromium;

// The refresh throttle's window in these tests, shorter than the
// application's own so that waiting for it to pass is quick.
constexpr std::chrono::milliseconds kThrottle{500};

class PelorinAppLiveStylesTest : public PelorinAppProjectTest {
protected:
    void SetUp() override {
        PelorinAppProjectTest::SetUp();
        if (HeadlessChromium::program().empty()) GTEST_SKIP() << "chromium is not installed";
        port_ = freePort();
        ASSERT_NE(port_, 0);
        env_["PELORIN_PREVIEW_PORT"] = std::to_string(port_);
        env_["PELORIN_REFRESH_THROTTLE_MS"] = std::to_string(kThrottle.count());
    }

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void waitUntilServed(const std::string& url) {
        const bool served = testing::eventually([&] {
            ProcessOptions o;
            o.executable = "curl";
            o.arguments = {"-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "20", url};
            o.timeout = std::chrono::seconds(60);
            return Process::runSync(o).standardOutput == "200";
        });
        ASSERT_TRUE(served) << "the preview server never answered " << url;
    }

    // Sets a marker on the page's window until it outlives more than a
    // throttle window: a reload still on its way does not count later.
    static bool settleMarker(HeadlessChromium& browser, const std::string& marker) {
        const std::string set = "document.readyState === 'complete' && (window.pelorinTestMarker = '" + marker + "')";
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (!browser.waitFor(set, [&](const json& v) { return v == marker; })) return false;
            std::this_thread::sleep_for(kThrottle + std::chrono::milliseconds(500));
            if (browser.evaluate("window.pelorinTestMarker") == json(marker)) return true;
        }
        return false;
    }

    // Writes `content` to the project's file every few seconds (a save made
    // before the page's refresh socket was in place is not seen) until
    // `expression` in the page gives `wanted`.
    bool saveUntil(HeadlessChromium& browser, const std::string& relative, const std::string& content,
                   const std::string& expression, const std::string& wanted, json* last) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (std::chrono::steady_clock::now() < deadline) {
            put(relative, content);
            if (browser.waitFor(expression, [&](const json& v) { return v == wanted; }, std::chrono::seconds(4),
                                last))
                return true;
        }
        return false;
    }

    int port_ = 0;
};

// Saving a partial or the Sass file itself swaps the built stylesheet into
// the open page. Nothing the build writes besides (the source map beside
// the output, the project's records) makes the page reload, whether the
// chain writes a source map and runs Autoprefixer or not.
TEST_F(PelorinAppLiveStylesTest, SavedSassRestylesTheOpenPageWithoutAReload) {
    put("index.html",
        "<!doctype html><html><head><title>Styles</title><link rel=\"stylesheet\" href=\"scss/main.css\">"
        "</head><body><p>text</p></body></html>\n");
    put("scss/_vars.scss", "$text: rgb(1, 2, 3);\n");
    auto mainFile = [](int red) {
        return "@use \"vars\";\nbody { color: vars.$text; background-color: rgb(" + std::to_string(red) +
               ", 0, 0); display: flex; }\n";
    };
    put("scss/main.scss", mainFile(1));
    startWithProject();
    setOptions("scss/main.scss", {"cssoStyle=1"});
    ASSERT_EQ(process("scss/main.scss").value("errorCount", -1), 0);
    waitUntilServed(origin() + "/scss/main.css");

    HeadlessChromium browser(origin() + "/", root_ / "chromium");
    ASSERT_TRUE(browser.attached()) << "Chromium did not open the page";
    json last;
    ASSERT_TRUE(browser.waitFor("document.readyState === 'complete' && getComputedStyle(document.body).color",
                                [](const json& v) { return v == "rgb(1, 2, 3)"; }, std::chrono::seconds(60), &last))
        << last.dump();

    struct Case {
        bool sourceMap;
        bool autoprefixer;
    };
    const Case cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    int round = 10;
    for (const Case& c : cases) {
        const std::string which = std::string("source map ") + (c.sourceMap ? "on" : "off") + ", Autoprefixer " +
                                  (c.autoprefixer ? "on" : "off");
        SCOPED_TRACE(which);
        setOptions("scss/main.scss", {c.sourceMap ? "sourceMapStyle=1" : "sourceMapStyle=0",
                                      c.autoprefixer ? "shouldRunAutoprefixer=1" : "shouldRunAutoprefixer=0"});

        struct Save {
            std::string file;
            std::string content;
            std::string property;
            std::string value;
        };
        ++round;
        // Far from the last colour, so that a fade's first frame shows.
        const std::string colour = "rgb(" + std::to_string(round % 2 ? 250 : 5) + ", 2, 3)";
        const std::string background = "rgb(" + std::to_string(round) + ", 0, 0)";
        const Save saves[] = {
            {"scss/_vars.scss", "$text: " + colour + ";\n", "color", colour},
            {"scss/main.scss", mainFile(round), "backgroundColor", background},
        };
        for (const Save& save : saves) {
            SCOPED_TRACE(save.file);
            const std::string marker = which + " " + save.file;
            ASSERT_TRUE(settleMarker(browser, marker)) << "the page kept reloading on its own";
            // The text colour the page shows the moment the new stylesheet
            // has loaded.
            const std::optional<json> before = browser.evaluate("getComputedStyle(document.body).color");
            browser.evaluate(
                "window.pelorinTestAtLoad = null; if (!window.pelorinTestListening) { window.pelorinTestListening = "
                "true; document.addEventListener('load', function (e) { if (e.target.tagName === 'LINK' && "
                "window.pelorinTestAtLoad === null) window.pelorinTestAtLoad = getComputedStyle(document.body).color; "
                "}, true); } true");
            ASSERT_TRUE(saveUntil(browser, save.file, save.content,
                                  "getComputedStyle(document.body)." + save.property, save.value, &last))
                << "the saved style never reached the page; it stayed " << last.dump();
            // The swap (faded in, as the project's default asks) shows in the
            // very frame the new stylesheet arrives in.
            if (save.property == "color") {
                EXPECT_NE(browser.evaluate("window.pelorinTestAtLoad"), before);
            }
            // A reload queued behind the swap leaves when the throttle's
            // window ends: wait until the build is over and that has passed,
            // with time for the page to begin a reload.
            ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
            std::this_thread::sleep_for(2 * kThrottle + std::chrono::milliseconds(500));
            EXPECT_EQ(browser.evaluate("window.pelorinTestMarker"), json(marker)) << "the page was reloaded";
        }
    }
}

// A partial that several Sass files use: every importer is built anew, and
// each open page takes the new styles of the stylesheets it shows (a page
// showing two importers included) by one swap in place, without a reload.
TEST_F(PelorinAppLiveStylesTest, ASavedPartialRestylesEachPageOfItsImportersByOneSwap) {
    const std::vector<std::string> importers = {"main", "one", "two", "three"};
    put("scss/_vars.scss", "$accent: rgb(1, 2, 3);\n");
    for (const std::string& name : importers)
        put("scss/" + name + ".scss", "@use \"vars\";\n." + name + " { color: vars.$accent; display: flex; }\n");
    auto page = [](const std::vector<std::string>& shown) {
        std::string links, body;
        for (const std::string& name : shown) {
            links += "<link rel=\"stylesheet\" href=\"scss/" + name + ".css\">";
            body.append("<p class=\"").append(name).append("\">").append(name).append("</p>");
        }
        std::string html = "<!doctype html><html><head><title>Styles</title>";
        html += links;
        html += "</head><body>";
        html += body;
        html += "</body></html>\n";
        return html;
    };
    put("index.html", page({"main"}));
    put("both.html", page({"main", "one"}));
    startWithProject();
    for (const std::string& name : importers)
        ASSERT_EQ(process("scss/" + name + ".scss").value("errorCount", -1), 0) << name;
    waitUntilServed(origin() + "/scss/main.css");

    struct Open {
        std::string name;
        std::vector<std::string> shown;
        std::unique_ptr<HeadlessChromium> browser;
    };
    std::vector<Open> pages;
    pages.push_back({"index.html", {"main"}, nullptr});
    pages.push_back({"both.html", {"main", "one"}, nullptr});
    auto colours = [](const Open& open) {
        std::string expression = "document.readyState === 'complete' && [";
        for (const std::string& name : open.shown)
            expression += "getComputedStyle(document.querySelector('." + name + "')).color,";
        return expression + "].join(' ')";
    };
    auto all = [](const Open& open, const std::string& colour) {
        std::string text;
        for (std::size_t i = 0; i < open.shown.size(); ++i) text += (i ? " " : "") + colour;
        return text;
    };
    json last;
    for (Open& open : pages) {
        open.browser = std::make_unique<HeadlessChromium>(origin() + "/" + open.name, root_ / ("chromium-" + open.name));
        ASSERT_TRUE(open.browser->attached()) << open.name;
        ASSERT_TRUE(open.browser->waitFor(colours(open), [&](const json& v) { return v == all(open, "rgb(1, 2, 3)"); },
                                          std::chrono::seconds(60), &last))
            << open.name << ": " << last.dump();
    }
    // A first save until both pages follow: their refresh sockets are in
    // place. Then the build is left to end and the throttle's window to pass.
    const std::string first = "rgb(5, 2, 3)";
    for (Open& open : pages) {
        SCOPED_TRACE(open.name);
        ASSERT_TRUE(saveUntil(*open.browser, "scss/_vars.scss", "$accent: " + first + ";\n", colours(open),
                              all(open, first), &last))
            << last.dump();
    }
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    for (Open& open : pages) {
        ASSERT_TRUE(settleMarker(*open.browser, "before the save")) << open.name << " kept reloading";
        // Every stylesheet link a swap adds, by the file it loads.
        open.browser->evaluate(
            "window.pelorinTestSwaps = {}; new MutationObserver(function (records) { records.forEach(function (r) { "
            "r.addedNodes.forEach(function (n) { if (n.tagName === 'LINK') { var f = new URL(n.href).pathname.slice(1);"
            " window.pelorinTestSwaps[f] = (window.pelorinTestSwaps[f] || 0) + 1; } }); }); })"
            ".observe(document.head, { childList: true }); true");
    }

    std::map<std::string, std::string> before;
    for (const std::string& name : importers) before[name] = readFile(path("scss/" + name + ".css"));
    const std::string colour = "rgb(250, 2, 3)";
    put("scss/_vars.scss", "$accent: " + colour + ";\n");
    for (Open& open : pages)
        EXPECT_TRUE(open.browser->waitFor(colours(open), [&](const json& v) { return v == all(open, colour); },
                                          std::chrono::seconds(60), &last))
            << open.name << " never took the new styles: " << last.dump();
    // Once the build is over and a throttle window has passed, no second
    // swap or reload followed.
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    std::this_thread::sleep_for(2 * kThrottle + std::chrono::milliseconds(500));
    for (Open& open : pages) {
        SCOPED_TRACE(open.name);
        EXPECT_EQ(open.browser->evaluate("window.pelorinTestMarker"), json("before the save")) << "the page reloaded";
        json swaps = json::object();
        for (const std::string& name : open.shown) swaps["scss/" + name + ".css"] = 1;
        EXPECT_EQ(open.browser->evaluate("window.pelorinTestSwaps"), swaps);
    }
    for (const std::string& name : importers)
        EXPECT_NE(readFile(path("scss/" + name + ".css")), before[name]) << name << ".css was not built anew";
}

// A saved stylesheet that the page links is the only one it fetches again;
// one that no link names (another stylesheet imports it) makes the page
// fetch every linked stylesheet. Neither reloads the page.
TEST_F(PelorinAppLiveStylesTest, ASavedStylesheetIsTheOnlyOneThePageFetchesAgain) {
    put("index.html",
        "<!doctype html><html><head><title>Styles</title><link rel=\"stylesheet\" href=\"css/a.css\">"
        "<link rel=\"stylesheet\" href=\"css/b.css?v=1\"></head><body><p class=\"a\">a</p><p class=\"b\">b</p>"
        "<p class=\"c\">c</p></body></html>\n");
    auto rule = [](const std::string& name, int red) {
        return "." + name + " { color: rgb(" + std::to_string(red) + ", 2, 3); }\n";
    };
    put("css/a.css", "@import \"c.css\";\n" + rule("a", 1));
    put("css/b.css", rule("b", 1));
    put("css/c.css", rule("c", 1));
    startWithProject();
    waitUntilServed(origin() + "/css/a.css");

    HeadlessChromium browser(origin() + "/", root_ / "chromium");
    ASSERT_TRUE(browser.attached()) << "Chromium did not open the page";
    const std::string colours =
        "document.readyState === 'complete' && ['a', 'b', 'c'].map(function (n) { return "
        "getComputedStyle(document.querySelector('.' + n)).color; }).join(' ')";
    json last;
    ASSERT_TRUE(browser.waitFor(colours, [](const json& v) { return v == "rgb(1, 2, 3) rgb(1, 2, 3) rgb(1, 2, 3)"; },
                                std::chrono::seconds(60), &last))
        << last.dump();

    // What the page fetched again since it was last asked: the stylesheets a
    // swap asked for, by path.
    const std::string fetchedAgain =
        "(function () { var seen = {}; performance.getEntriesByType('resource').forEach(function (e) { var u = new "
        "URL(e.name); if (/[?&]pnrp=/.test(u.search)) seen[u.pathname] = true; }); "
        "performance.clearResourceTimings(); return Object.keys(seen).sort().join(' '); })()";
    browser.evaluate("performance.setResourceTimingBufferSize(10000); true");

    struct Save {
        std::string file;
        std::string content;
        std::string colours;
        std::string fetched;
    };
    const Save saves[] = {
        {"css/a.css", "@import \"c.css\";\n" + rule("a", 250), "rgb(250, 2, 3) rgb(1, 2, 3) rgb(1, 2, 3)", "/css/a.css"},
        {"css/b.css", rule("b", 250), "rgb(250, 2, 3) rgb(250, 2, 3) rgb(1, 2, 3)", "/css/b.css"},
        {"css/c.css", rule("c", 250), "rgb(250, 2, 3) rgb(250, 2, 3) rgb(250, 2, 3)", "/css/a.css /css/b.css"},
    };
    for (const Save& save : saves) {
        SCOPED_TRACE(save.file);
        ASSERT_TRUE(settleMarker(browser, save.file)) << "the page kept reloading on its own";
        browser.evaluate(fetchedAgain);
        ASSERT_TRUE(saveUntil(browser, save.file, save.content, colours, save.colours, &last))
            << "the saved style never reached the page; it showed " << last.dump();
        ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
        std::this_thread::sleep_for(2 * kThrottle + std::chrono::milliseconds(500));
        EXPECT_EQ(browser.evaluate("window.pelorinTestMarker"), json(save.file)) << "the page was reloaded";
        EXPECT_EQ(browser.evaluate(fetchedAgain), json(save.fetched));
    }
}

}  // namespace
}  // namespace pelorin
