// Black-box tests of what the window shows once the application has
// started, through pelorin-ui-harness on a private home: the coding-agent
// tooling offer and its report, the window offered after a run that did
// not end cleanly, and the server popover over the real preview server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "BuildPaths.h"
#include "ui/testing/HarnessTesting.h"
#include "platform/Process.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Resolved once for the whole program, so all tests here start the same harness.
const fs::path kHarness = testing::harnessProgram();


// Gives each test a folder of its own with a one-page project, a home and an output folder.
// GoogleTest builds a new fixture object per test, so nothing kept by one test reaches another,
// while two runs inside one test share the same home.
class WindowStartupTest : public ::testing::Test {
protected:
    // The folders come first because an output stream does not create missing parents.
    void SetUp() override {
        fs::create_directories(folder_ / "fixture/site");
        std::ofstream(folder_ / "fixture/site/index.html") << "<h1>site</h1>\n";
        fs::create_directories(home());
    }
    // Passed as --home on each run, so what an earlier run stored is still there for the next one
    // in the same test.
    fs::path home() const { return folder_ / "kept"; }
    fs::path output() const { return folder_ / "out"; }
    json outputJson(const std::string& name) const { return testing::readJson(output() / name); }

    // Writes the script to disk, starts the harness on it and blocks until it exits. Script and
    // output paths are the same on each call, so a test reads a run's output before starting
    // another that writes the same names.
    ProcessResult run(const json& script) {
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before the harness opens it.
        std::ofstream(folder_ / "script.json") << script.dump(2);
        ProcessOptions o;
        o.executable = kHarness.string();
        o.arguments = {"--fixture", (folder_ / "fixture").string(), "--home", home().string(),
                       (folder_ / "script.json").string(), output().string()};
        std::map<std::string, std::string> environment = testing::offscreenEnvironment();
        o.environment = environment;
        // Bounds the whole run, so it must stay well above the sum of the waits in a script, the
        // longest single one here being 20 s.
        o.timeout = std::chrono::minutes(5);
        return Process::runSync(o);
    }

    testing::TempFolder folder_{"window-startup"};
};

TEST_F(WindowStartupTest, TheToolingOfferAndItsReportAreAskedInTheWindowAndInstall) {
    // An agent's folder in the home: the offer comes a few seconds after
    // launch, with the sandbox check box on.
    fs::create_directories(home() / "home/.claude");
    // In these scripts a braced list made only of pairs that begin with a string becomes a JSON
    // object, and other lists become arrays: {"site"} is an array of one, {{"answer", "Install"}}
    // an object. Both answers stand ahead of the wait during which the alerts come up.
    const ProcessResult result = run({{"projects", {"site"}},
                                      {"steps",
                                       {{{"answer", "Install"}},
                                        {{"answer", "OK"}},
                                        // The offer waits 5 s after launch; generous for a loaded machine.
                                        {{"wait", {{"ms", 20000}}}}}}});
    ASSERT_EQ(result.terminationStatus, 0) << result.standardError;
    const json alerts = outputJson("alerts.json");
    // Stops the test here on a wrong count, since the lines below index both entries.
    ASSERT_EQ(alerts.size(), 2u) << alerts.dump(2);
    EXPECT_EQ(alerts[0]["messageText"], "Install AI Agent Skills?");
    EXPECT_EQ(alerts[0]["buttons"], json({"Install", "Skip", "Help"}));
    EXPECT_EQ(alerts[1]["messageText"], "AI Skills Installed");
    EXPECT_TRUE(fs::exists(home() / "home/.agents/skills/pelorin/SKILL.md"));
    EXPECT_TRUE(fs::exists(home() / "home/.claude/skills/pelorin/SKILL.md"));
    // The check box was left on: Claude Code's sandbox may reach the socket.
    EXPECT_NE(testing::readFile(home() / "home/.claude/settings.json").find("agent.sock"), std::string::npos);
}

TEST_F(WindowStartupTest, TheFirstLaunchShowsTheWelcomePageAndTheNextDoesNot) {
    const ProcessResult first = run({{"projects", {"site"}},
                                     {"firstLaunch", true},
                                     {"steps", {{{"wait", {{"visible", "splashWebView"}}}}}}});
    // The only check on this run: its script has a single step, which waits for the welcome page
    // to be visible.
    ASSERT_EQ(first.terminationStatus, 0) << first.standardError;
    // Shown once: the preferences kept in the home say so.
    const ProcessResult next =
        run({{"projects", {"site"}},
             {"firstLaunch", true},
             {"steps", {{{"wait", "idle"}}, {{"wait", {{"ms", 2500}}}}, {{"tree", "next.json"}}}}});
    ASSERT_EQ(next.terminationStatus, 0) << next.standardError;
    // Both scripts set firstLaunch, so only what the first run left in the home can keep the page
    // away. The 2500 ms wait before the tree gives a late page time to appear.
    EXPECT_TRUE(testing::widgetNamed(outputJson("next.json"), "splashWebView").is_null());
}

TEST_F(WindowStartupTest, AfterAnUncleanEndTheCrashNoteIsShownAndMailedOnRequest) {
    const fs::path notes = home() / "data/com.mirrowdale.Pelorin3/CrashReports";
    fs::create_directories(notes);
    // The full path matters as well as the text: the mail request is expected to name this very
    // file.
    const fs::path note = notes / "crash-1700000000-4242.txt";
    std::ofstream(note) << "Pelorin 3.0.0 (build 37000)\nSignal: SIGSEGV (segment violation)\n";
    const ProcessResult result = run({{"projects", {"site"}},
                                      {"defaults", {{"appQuitCorrectly", false}}},
                                      {"steps",
                                       {{{"wait", {{"visible", "crashWindow"}}}},
                                        {{"tree", "crash.json"}},
                                        {{"click", "submitReportButton"}},
                                        {{"wait", {{"hidden", "crashWindow"}}}}}}});
    ASSERT_EQ(result.terminationStatus, 0) << result.standardError;
    const json text = testing::widgetNamed(outputJson("crash.json"), "crashNoteText");
    // Looking up a key with value() throws on a null JSON value, so a missing widget has to stop
    // the test first.
    ASSERT_FALSE(text.is_null());
    EXPECT_NE(text.value("text", std::string()).find("SIGSEGV"), std::string::npos) << text.dump(2);
    const json calls = outputJson("desktop-calls.json");
    // Exactly one request to the desktop: the click on the button may not lead to a second one.
    ASSERT_EQ(calls.size(), 1u) << calls.dump(2);
    EXPECT_EQ(calls[0]["action"], "composeEmail");
    EXPECT_EQ(calls[0]["arguments"].back(), note.string());
}

TEST_F(WindowStartupTest, AfterACleanEndNoCrashWindowShows) {
    // The tree is taken only once the window is idle, so that a window opened during startup would
    // be in it.
    const ProcessResult result = run({{"projects", {"site"}},
                                      {"defaults", {{"appQuitCorrectly", true}}},
                                      {"steps", {{{"wait", "idle"}}, {{"tree", "t.json"}}}}});
    ASSERT_EQ(result.terminationStatus, 0) << result.standardError;
    EXPECT_TRUE(testing::widgetNamed(outputJson("t.json"), "crashWindow").is_null());
}

TEST_F(WindowStartupTest, TheServerPopoverShowsTheRunningServerAndSwitchesItToHTTPS) {
    // The label already reads "Running" when the check box is clicked. Waiting for "Starting"
    // first keeps the second wait for "Running" from being met by the old server. The answer is
    // listed before the click, because the click brings up the alert.
    const ProcessResult result = run(
        {{"projects", {"site"}},
         {"steps",
          {{{"wait", "idle"}},
           {{"click", "serverButton"}},
           {{"wait", {{"control", "serverStateLabel"}, {"text", "Running"}}}},
           {{"tree", "plain.json"}},
           {{"answer", "OK"}},
           {{"click", "useTLSCheckbox"}},
           // The restart that follows serves the preview over HTTPS.
           {{"wait", {{"control", "serverStateLabel"}, {"text", "Starting"}}}},
           {{"wait", {{"control", "serverStateLabel"}, {"text", "Running"}}}},
           {{"tree", "tls.json"}}}}});
    ASSERT_EQ(result.terminationStatus, 0) << result.standardError;
    const std::string plain = testing::widgetNamed(outputJson("plain.json"), "localhostAddressButton").value("text", std::string());
    // rfind with position 0 tests for a prefix; the port after it can differ from run to run.
    EXPECT_EQ(plain.rfind("http://localhost:", 0), 0u) << plain;
    const std::string tls = testing::widgetNamed(outputJson("tls.json"), "localhostAddressButton").value("text", std::string());
    EXPECT_EQ(tls.rfind("https://localhost:", 0), 0u) << tls;
    const json alerts = outputJson("alerts.json");
    ASSERT_EQ(alerts.size(), 1u) << alerts.dump(2);
    EXPECT_EQ(alerts[0]["messageText"], "Important");
    // Only the authority's certificate is shared; its key stays the user's.
    const fs::path tlsFolder = home() / "data/com.mirrowdale.Pelorin3/TLS";
    EXPECT_TRUE(fs::exists(tlsFolder / "pelorinCA.pem"));
    // The mask leaves out the set-id and sticky bits, so the comparison is with plain 0600: read
    // and write for the owner, nothing for others.
    EXPECT_EQ(fs::status(tlsFolder / "pelorinCA-key.pem").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace pelorin
