// Black-box tests of how the application program starts: its command line,
// the one instance per data folder, and the data folder's ownership and mode.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "app/testing/PelorinAppFixture.h"

namespace pelorin {
namespace {

class PelorinAppStartupTest : public PelorinAppTest {
protected:
    fs::path dataFolder() const { return root_ / "data/com.mirrowdale.Pelorin3"; }

    // One run of the program that is expected to end by itself.
    ProcessResult runApp(const std::vector<std::string>& arguments, const fs::path& workingDirectory = {}) {
        ProcessOptions o;
        o.executable = kAppProgram.string();
        o.arguments = arguments;
        o.environment = env_;
        o.workingDirectory = workingDirectory.string();
        o.timeout = std::chrono::seconds(30);
        return Process::runSync(o);
    }

    bool logMentions(const std::string& title) {
        json entries = cli({"log"}).reply()["result"]["entries"];
        for (const json& e : entries)
            if (e["title"] == title) return true;
        return false;
    }
};

TEST_F(PelorinAppStartupTest, HelpPrintsTheUsageAndAMistakenCommandLineIsRefused) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        bool usageOnStandardOutput;
        const char* complaint;
    } cases[] = {
        {{"--help"}, 0, true, nullptr},
        {{"-h"}, 0, true, nullptr},
        {{"--headless", "--help", site_.string()}, 0, true, nullptr},
        {{"--bogus"}, 2, false, "pelorin-app: unknown option --bogus\n"},
        {{"--headless", "-x", site_.string()}, 2, false, "pelorin-app: unknown option -x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        ProcessResult r = runApp(c.arguments);
        EXPECT_FALSE(r.timedOut) << "the application started";
        EXPECT_EQ(r.terminationStatus, c.status);
        const std::string& usage = c.usageOnStandardOutput ? r.standardOutput : r.standardError;
        EXPECT_EQ(usage.find("Usage: pelorin-app [--headless] [--safe-start] [--] [FOLDER...]\n"),
                  c.usageOnStandardOutput ? 0u : usage.find("Usage:"));
        EXPECT_NE(usage.find("--safe-start"), std::string::npos) << usage;
        EXPECT_NE(usage.find("-h, --help"), std::string::npos) << usage;
        if (c.usageOnStandardOutput) {
            EXPECT_EQ(r.standardError, "");
        } else {
            EXPECT_EQ(r.standardOutput, "");
            EXPECT_EQ(r.standardError.find(c.complaint), 0u) << r.standardError;
            EXPECT_NE(r.standardError.find("Usage:"), std::string::npos);
        }
        // Nothing was started: no data folder, no preferences, no project.
        EXPECT_FALSE(fs::exists(dataFolder()));
        EXPECT_FALSE(fs::exists(preferencesPath()));
        EXPECT_FALSE(fs::exists(configFile()));
    }
}

TEST_F(PelorinAppStartupTest, ASecondStartOnTheSameDataFolderSaysSoAndLeavesTheFirstAlone) {
    start();
    const int firstPid = app_->pid();
    // The running instance holds the data folder's lock and has signed it.
    EXPECT_EQ(readFile(dataFolder() / "pelorin-app.lock"), std::to_string(firstPid) + "\n");
    ProcessResult second = runApp({"--headless"});
    EXPECT_FALSE(second.timedOut) << "the second application kept running";
    EXPECT_EQ(second.terminationStatus, 1);
    EXPECT_EQ(second.standardError, "pelorin-app: Pelorin is already running (process " + std::to_string(firstPid) +
                                        ") with the data folder " + dataFolder().string() +
                                        ". Only one Pelorin runs per data folder; use the pelorin command to talk "
                                        "to it.\n");

    // The first serves on, and the second left no sign of a crash.
    CommandResult status = cli({"status"});
    EXPECT_EQ(status.exitCode, 0) << status.err;
    EXPECT_TRUE(fs::exists(socketPath()));
    EXPECT_FALSE(logMentions("Pelorin Did Not Quit Correctly"));
    ProcessResult first = stop(SIGTERM);
    EXPECT_EQ(first.terminationStatus, 0) << first.standardError;
    EXPECT_EQ(quitMarker(), std::optional<bool>(true));
    start();
    EXPECT_FALSE(logMentions("Pelorin Did Not Quit Correctly"));
}

TEST_F(PelorinAppStartupTest, AnotherDataFolderGetsItsOwnPelorinWithItsOwnQuitMarker) {
    start();
    // A second data folder beside the first, with the same preferences: the
    // client starts a Pelorin for it, though the first runs.
    const std::map<std::string, std::string> first = env_;
    env_["XDG_DATA_HOME"] = (root_ / "data2").string();
    env_["PELORIN_APP"] = kAppProgram.string();
    CommandResult status = runClient({"status"}, {});
    EXPECT_EQ(status.exitCode, 0) << status.err;
    EXPECT_EQ(status.err.find("already running"), std::string::npos) << status.err;
    const fs::path secondLock = root_ / "data2/com.mirrowdale.Pelorin3/pelorin-app.lock";
    const pid_t second = std::atoi(readFile(secondLock).c_str());
    ASSERT_GT(second, 0);
    ASSERT_NE(second, app_->pid());
    // The first's run is no crash of the second's.
    bool secondSawCrash = false;
    for (const json& e : cli({"log"}).reply()["result"]["entries"])
        secondSawCrash = secondSawCrash || e["title"] == "Pelorin Did Not Quit Correctly";
    EXPECT_FALSE(secondSawCrash);
    ::kill(second, SIGTERM);
    EXPECT_TRUE(testing::endsSoon(second));
    env_ = first;

    // The second's clean quit does not hide that the first was killed.
    stop(SIGKILL);
    EXPECT_EQ(quitMarker(), std::optional<bool>(false));
    start();
    EXPECT_TRUE(logMentions("Pelorin Did Not Quit Correctly"));
}

TEST_F(PelorinAppStartupTest, AQuitMarkerLeftAmongThePreferencesIsTakenOverOnce) {
    fs::create_directories(preferencesPath().parent_path());
    ASSERT_TRUE(writePlistFile(
        preferencesPath(), Value(Value::Dictionary{{"appQuitCorrectly", Value(false)}}), PlistFormat::Xml));
    start();
    EXPECT_TRUE(logMentions("Pelorin Did Not Quit Correctly"));
    EXPECT_EQ(storedBool("appQuitCorrectly"), std::nullopt);
    EXPECT_EQ(quitMarker(), std::optional<bool>(false));
    stop(SIGTERM);
    EXPECT_EQ(quitMarker(), std::optional<bool>(true));
}

TEST_F(PelorinAppStartupTest, ASecondStartThatWouldShowAWindowBringsTheFirstsForwardAndLeavesItRunning) {
    // Both starts can show a window (the offscreen platform needs no display).
    env_["QT_QPA_PLATFORM"] = "offscreen";
    launchOptions_.clear();
    start();
    const int firstPid = app_->pid();
    for (int attempt = 0; attempt < 2; ++attempt) {
        ProcessResult second = runApp({});
        EXPECT_FALSE(second.timedOut) << "the second application kept running";
        EXPECT_EQ(second.terminationStatus, 0) << second.standardError;
        EXPECT_EQ(second.standardOutput, "pelorin-app: Pelorin is already running (process " +
                                             std::to_string(firstPid) + "); its window is brought to the front.\n");
        EXPECT_EQ(second.standardError, "");
        // The request did not end the first, which serves on.
        CommandResult status = cli({"status"});
        EXPECT_EQ(status.exitCode, 0) << status.err;
    }
    // A start that would show no window has nothing to bring forward.
    ProcessResult headless = runApp({"--headless"});
    EXPECT_EQ(headless.terminationStatus, 1);
    EXPECT_NE(headless.standardError.find("Pelorin is already running"), std::string::npos) << headless.standardError;

    ProcessResult first = stop(SIGTERM);
    EXPECT_EQ(first.terminationStatus, 0) << first.standardError;
}

// With its window, the client's preview opens the address in the browser
// asked for, as the window's Preview does; without it, it only answers with
// the address.
TEST_F(PelorinAppStartupTest, ThePreviewVerbOpensABrowserWhenTheWindowIsShown) {
    const fs::path opened = root_ / "opened.txt";
    const fs::path browser = root_ / "browser.sh";
    {
        std::ofstream script(browser);
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << opened.string() << "'\n";
    }
    fs::permissions(browser, fs::perms::owner_all);
    fs::create_directories(root_ / "data/applications");
    std::ofstream(root_ / "data/applications/recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << browser.string()
        << " %u\nMimeType=text/html;x-scheme-handler/http;\n";
    struct Case {
        bool window;
        bool opens;
    } cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window ? "window" : "headless");
        fs::remove(opened);
        if (c.window) {
            env_["QT_QPA_PLATFORM"] = "offscreen";
            launchOptions_.clear();
        }
        startWithSite();
        CommandResult preview =
            cli({"preview", "--project", site_.string(), "--browser", "recorder.desktop"});
        EXPECT_EQ(preview.exitCode, 0) << preview.out << preview.err;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(c.opens ? 30 : 2);
        while (!fs::exists(opened) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(fs::exists(opened), c.opens);
        if (c.opens) {
            std::ifstream in(opened);
            std::string line;
            std::getline(in, line);
            EXPECT_EQ(line.rfind("http://", 0), 0u) << line;
        }
        stop(SIGTERM);
    }
}

TEST_F(PelorinAppStartupTest, ASecondStartHandsItsFoldersToTheFirst) {
    start();
    // A relative folder is taken from where the second was started.
    ProcessResult handed = runApp({"--headless", "site"}, root_);
    EXPECT_FALSE(handed.timedOut);
    EXPECT_EQ(handed.terminationStatus, 0) << handed.standardError;
    json projects = waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 1; })["result"];
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0]["path"], site_.string());

    // Folders that already are in a project are fine, as on a first start;
    // one that is not a folder is reported, and the exit says so.
    ProcessResult again = runApp({"--headless", site_.string(), (site_ / "scss").string()});
    EXPECT_EQ(again.terminationStatus, 0) << again.standardError;
    ProcessResult missing = runApp({"--headless", (root_ / "no-such-folder").string()});
    EXPECT_NE(missing.terminationStatus, 0);
    EXPECT_NE(missing.standardError, "");
    EXPECT_EQ(cli({"projects"}).reply()["result"].size(), 1u);
    EXPECT_EQ(cli({"status"}).exitCode, 0);
}

TEST_F(PelorinAppStartupTest, ADataFolderOpenToOthersIsMadePrivate) {
    fs::create_directories(dataFolder());
    ASSERT_EQ(::chmod(dataFolder().c_str(), 0777), 0);
    start();
    struct stat st {};
    ASSERT_EQ(::stat(dataFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(PelorinAppStartupTest, ADataFolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the data folder to another user";
    fs::create_directories(dataFolder());
    ASSERT_EQ(::chmod(dataFolder().c_str(), 0777), 0);
    ASSERT_EQ(::chown(dataFolder().c_str(), 65534, 65534), 0);
    ProcessResult r = runApp({"--headless", site_.string()});
    EXPECT_FALSE(r.timedOut) << "the application started";
    EXPECT_EQ(r.terminationStatus, 1);
    EXPECT_NE(r.standardError.find("pelorin-app: The folder " + dataFolder().string() +
                                   " belongs to another user (uid 65534), so Pelorin does not use it"),
              std::string::npos)
        << r.standardError;
    // Nothing was put into it or changed, and nothing else was started.
    EXPECT_TRUE(fs::is_empty(dataFolder()));
    struct stat st {};
    ASSERT_EQ(::stat(dataFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777u);
    EXPECT_FALSE(fs::exists(preferencesPath()));
    EXPECT_FALSE(fs::exists(configFile()));
}

}  // namespace
}  // namespace pelorin
