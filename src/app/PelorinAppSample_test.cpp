// Black-box test of the first thing a new user runs: scripts/run starts the
// real application on the sample project, in a temporary HOME; the sample is
// built with the real client and its page opened in a real headless
// Chromium from the preview.
#include "app/testing/HeadlessChromium.h"
#include "app/testing/PelorinAppFixture.h"

namespace pelorin {
namespace {

using testing::HeadlessChromium;

const fs::path kSample = fs::path(PELORIN_SOURCE_DIR) / "examples/sample-site";

// Every file below `folder` with its bytes.
std::map<std::string, std::string> contentsOf(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[fs::relative(entry.path(), folder).string()] = entry.is_regular_file() ? readFile(entry.path()) : "";
    return files;
}

class PelorinAppSampleTest : public PelorinAppTest {
protected:
    void SetUp() override {
        PelorinAppTest::SetUp();
        if (HeadlessChromium::program().empty()) GTEST_SKIP() << "chromium is not installed";
        port_ = freePort();
        ASSERT_NE(port_, 0);
        env_["PELORIN_PREVIEW_PORT"] = std::to_string(port_);
        env_["PELORIN_BUILD_DIR"] = kBinaryDir.string();
        env_.erase("XDG_STATE_HOME");
    }

    // scripts/run, which ends by becoming the application.
    void run() {
        ProcessOptions o;
        o.executable = "/bin/bash";
        o.arguments = {(fs::path(PELORIN_SOURCE_DIR) / "scripts/run").string(), "--headless"};
        o.environment = env_;
        auto done = std::make_shared<std::promise<ProcessResult>>();
        finished_ = done->get_future();
        app_ = Process::runAsync(o, [done](ProcessResult r) { done->set_value(std::move(r)); });
        // Checking the installation and the build may take a while.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
        while (std::chrono::steady_clock::now() < deadline &&
               finished_.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) {
            if (fs::exists(socketPath()) && cli({"status"}).exitCode == 0) return;
        }
        if (finished_.valid() && finished_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            const ProcessResult r = finished_.get();
            app_.reset();
            FAIL() << "scripts/run ended: " << r.standardOutput << r.standardError;
        }
        FAIL() << "the application did not start listening";
    }

    int port_ = 0;
};

// The sample shows what a new project looks like: its sources in src, built
// into build, which the preview serves as a styled page whose script runs;
// the run works on a copy, so the checkout's sample stays as it was.
TEST_F(PelorinAppSampleTest, ScriptsRunServesTheSampleAsAStyledPageWhoseScriptRunsAndLeavesTheCheckoutAlone) {
    const std::map<std::string, std::string> before = contentsOf(kSample);
    run();
    const fs::path copy = root_ / "home/.local/state/pelorin/sample-site";
    waitForReply({"projects"}, [&](const json& j) {
        return j["result"].size() == 1 && j["result"][0]["path"] == copy.string();
    });
    const json project = cli({"projects"}).reply()["result"][0];
    EXPECT_EQ(project["usesBuildFolder"], true) << project.dump();
    EXPECT_EQ(project["buildFolderName"], "build") << project.dump();

    const CommandResult built = cli({"build", copy.string()}, copy);
    const json report = built.reply()["result"];
    ASSERT_TRUE(report.is_object()) << built.out << built.err;
    EXPECT_EQ(report["errorCount"], 0) << built.out;
    EXPECT_EQ(report["timedOut"], false) << built.out;
    EXPECT_TRUE(fs::is_regular_file(copy / "build/index.html"));

    HeadlessChromium browser("http://127.0.0.1:" + std::to_string(port_) + "/", root_ / "chromium");
    ASSERT_TRUE(browser.attached()) << "Chromium did not open the page";
    json last;
    ASSERT_TRUE(browser.waitFor("document.readyState === 'complete' && document.title",
                                [](const json& v) { return v == "Sample site"; }, std::chrono::seconds(60), &last))
        << last.dump();
    EXPECT_TRUE(browser.waitFor("document.getElementById('greeting').textContent",
                                [](const json& v) { return v == "Hello, world"; }, std::chrono::seconds(30), &last))
        << "the page's script did not run; the heading reads " << last.dump();
    // Its stylesheet arrived and applies.
    EXPECT_EQ(browser.evaluate("[...document.styleSheets].filter(s => s.cssRules.length > 0).length"), json(1));
    EXPECT_NE(browser.evaluate("getComputedStyle(document.body).backgroundColor"), json("rgba(0, 0, 0, 0)"));
    // Every resource the page asked for was served.
    const std::optional<json> resources =
        browser.evaluate("performance.getEntriesByType('resource').map(e => [e.name, e.responseStatus])");
    ASSERT_TRUE(resources && resources->is_array());
    EXPECT_GE(resources->size(), 2u) << resources->dump();
    for (const json& resource : *resources) EXPECT_EQ(resource[1], 200) << resource.dump();

    stop(SIGTERM);
    EXPECT_EQ(contentsOf(kSample), before) << "running the sample changed the checkout";
}

}  // namespace
}  // namespace pelorin
