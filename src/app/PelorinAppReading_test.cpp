// Black-box tests of how the application program reads what a project
// holds: named pipes where files belong, configuration-file problems in the
// log, and the temporary files of its own writes.
#include <sys/stat.h>

#include "app/testing/PelorinAppFixture.h"

namespace pelorin {
namespace {

class PelorinAppReadingTest : public PelorinAppTest {
protected:
    // The application answers at once, finishes a refresh it is asked for,
    // and quits on SIGTERM: nothing it reads keeps it waiting.
    void expectResponsiveAndQuitting() {
        const auto before = std::chrono::steady_clock::now();
        CommandResult status = runClient({"status"}, {});
        EXPECT_EQ(status.exitCode, 0) << status.out << status.err;
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));

        CommandResult refresh = cli({"refresh", "--timeout", "20"});
        EXPECT_EQ(refresh.exitCode, 0) << refresh.out << refresh.err;
        EXPECT_EQ(refresh.reply()["result"]["timedOut"], false) << refresh.out;
        EXPECT_EQ(cli({"status"}).reply()["result"]["isIndexing"], false);

        ProcessResult quit = stop(SIGTERM);
        EXPECT_EQ(quit.terminationStatus, 0) << "the application did not quit on SIGTERM";
    }

    static bool listsFile(const json& reply, const std::string& relative) {
        for (const json& f : reply["result"]["files"])
            if (f["relativePath"] == relative) return true;
        return false;
    }
};

TEST_F(PelorinAppReadingTest, ANamedPipeMadeAsTheConfigurationFileWhileRunningBlocksNothing) {
    startWithSite();
    waitForReply({"files"}, [](const json& j) { return j["result"]["total"] == 7; });
    fs::remove(configFile());
    ASSERT_EQ(::mkfifo(configFile().c_str(), 0600), 0);
    // The watcher reports the new pipe; give it the time to look at it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    expectResponsiveAndQuitting();
    EXPECT_EQ(fs::status(configFile()).type(), fs::file_type::fifo) << "the pipe is not ours to replace";
}

TEST_F(PelorinAppReadingTest, ANamedPipeAsTheConfigurationFileAtLaunchBlocksNothing) {
    for (bool known : {false, true}) {
        SCOPED_TRACE(known ? "a project the store knows" : "a folder added at launch");
        if (known) {
            startWithSite();
            stop(SIGTERM);
        }
        fs::remove(configFile());
        ASSERT_EQ(::mkfifo(configFile().c_str(), 0600), 0);
        if (known)
            start();
        else
            startWithSite();
        expectResponsiveAndQuitting();
        EXPECT_EQ(fs::status(configFile()).type(), fs::file_type::fifo);
    }
}

TEST_F(PelorinAppReadingTest, ANamedPipeAsTheTailwindManifestBlocksNothing) {
    std::ofstream(site_ / "tailwind.config.js") << "module.exports = { mode: 'jit' }\n";
    fs::create_directories(site_ / "node_modules/tailwindcss");
    ASSERT_EQ(::mkfifo((site_ / "node_modules/tailwindcss/package.json").c_str(), 0600), 0);
    startWithSite();
    waitForReply({"files"}, [](const json& j) { return listsFile(j, "/tailwind.config.js"); });
    expectResponsiveAndQuitting();
}

// A configuration file that cannot be read is a problem the log reports as
// a warning, so a filter on warnings shows it.
TEST_F(PelorinAppReadingTest, ConfigurationFileProblemsAreLoggedAsWarnings) {
    std::ofstream(configFile()) << "{ \"settingsFileVersion\": \"3\", ";
    startWithSite();
    auto problems = [](const json& entries) {
        std::vector<json> found;
        for (const json& e : entries)
            if (e.value("title", "") == "Project Settings") found.push_back(e);
        return found;
    };
    json all = waitForReply({"log"}, [&](const json& j) { return !problems(j["result"]["entries"]).empty(); });
    for (const json& e : problems(all["result"]["entries"])) EXPECT_EQ(e["severity"], "warning") << e.dump();

    int status = 0;
    json warnings = curl("POST", "/v1/log", json{{"minimumSeverity", "warning"}}.dump(), &status);
    EXPECT_EQ(status, 200);
    EXPECT_FALSE(problems(warnings["result"]["entries"]).empty()) << warnings.dump();
}

// A configuration file that is a link leading out of the project is neither
// read (its settings are not applied) nor replaced, and the log says so.
TEST_F(PelorinAppReadingTest, AConfigurationFileLinkedFromOutsideIsNeitherReadNorReplaced) {
    const fs::path outside = root_ / "elsewhere.json";
    const std::string text = R"({"settingsFileVersion": "3", "creatorBuild": "99999",
                                 "projectSettings": {"buildFolderName": "from-elsewhere"}})";
    std::ofstream(outside) << text;
    fs::create_symlink(outside, configFile());
    startWithSite();
    waitForReply({"log"}, [](const json& j) {
        for (const json& e : j["result"]["entries"])
            if (e.value("message", "").find("leads outside the project") != std::string::npos) return true;
        return false;
    });
    EXPECT_NE(cli({"settings"}).reply()["result"]["project"]["buildFolderName"], "from-elsewhere");
    ASSERT_EQ(cli({"settings", "set", "buildFolderName=public"}).exitCode, 0);
    ASSERT_EQ(cli({"refresh"}).exitCode, 0);
    EXPECT_TRUE(fs::is_symlink(configFile()));
    EXPECT_EQ(readFile(outside), text);
}

// What a killed write of the configuration file leaves behind is removed at
// the next start, never listed; a temporary file of ours that appears while
// the application runs is passed over too.
TEST_F(PelorinAppReadingTest, TemporaryFilesOfOurWritesAreNeverIndexedAndStaleOnesGo) {
    startWithSite();
    waitForReply({"files"}, [](const json& j) { return j["result"]["total"] == 7; });
    stop(SIGTERM);
    const fs::path stale = site_ / ".config.pelorin3.tmp-k1ll3dwr1t";
    std::ofstream(stale) << "{ \"settingsFileVersion\": ";
    const fs::path alike = site_ / "config.pelorin3.tmp-k1ll3dwr1t";  // not one of ours
    std::ofstream(alike) << "user's";

    start();
    json files = waitForReply({"files"}, [](const json& j) { return j["result"]["total"] == 8; });
    EXPECT_FALSE(listsFile(files, "/.config.pelorin3.tmp-k1ll3dwr1t")) << files.dump();
    EXPECT_TRUE(listsFile(files, "/config.pelorin3.tmp-k1ll3dwr1t")) << files.dump();
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(alike));
    EXPECT_EQ(readFile(configFile()).find(".config.pelorin3.tmp-"), std::string::npos);

    const fs::path appearing = site_ / "js/.app.js.tmp-0123456789";
    std::ofstream(appearing) << "var x;";
    std::ofstream(site_ / "js/seen.js") << "var y;";
    files = waitForReply({"files"}, [](const json& j) { return listsFile(j, "/js/seen.js"); });
    EXPECT_FALSE(listsFile(files, "/js/.app.js.tmp-0123456789")) << files.dump();
    CommandResult refresh = cli({"refresh"});
    ASSERT_EQ(refresh.exitCode, 0) << refresh.err;
    files = cli({"files"}).reply();
    EXPECT_FALSE(listsFile(files, "/js/.app.js.tmp-0123456789")) << files.dump();
    EXPECT_EQ(readFile(configFile()).find(".app.js.tmp-"), std::string::npos);
}

}  // namespace
}  // namespace pelorin
