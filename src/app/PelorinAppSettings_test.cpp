// Black-box tests of project settings that decide where outputs go: the
// build-folder switch and folder names changed through the client or in the
// configuration file, output folders outside the project, what the log
// says of a configuration file that does not parse, and changes whose files
// cannot be written because the disk is full.
#include <fcntl.h>
#include <sys/mount.h>

#include "app/testing/PelorinAppFixture.h"

namespace pelorin {
namespace {

class PelorinAppSettingsTest : public PelorinAppProjectTest {
protected:
    fs::path configFile() const { return project_ / "config.pelorin3"; }

    void writeConfigWith(const json& projectSettings) {
        std::ofstream(configFile()) << json({{"settingsFileVersion", "3"},
                                             {"creatorBuild", "999999"},
                                             {"projectSettings", projectSettings}})
                                           .dump(2);
    }

    // Changes project settings the way `how` says: "client" through the
    // client, "file" by editing the configuration file as a person would.
    void change(const std::string& how, const json& values) {
        if (how == "client") {
            std::vector<std::string> arguments{"settings", "set", "--values", values.dump()};
            CommandResult r = cli(arguments, project_);
            ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
            return;
        }
        json config = json::parse(readFile(configFile()));
        for (const auto& [key, value] : values.items()) config["projectSettings"][key] = value;
        const fs::path edited = project_ / "edited.tmp";
        std::ofstream(edited, std::ios::binary | std::ios::trunc) << config.dump(2);
        fs::rename(edited, configFile());
    }

    // Waits until the file's output is listed at `expected`, and until the
    // configuration file says so too (so that an edit made next is not
    // followed by the application's own rewrite of what it had).
    void expectOutput(const std::string& relative, const fs::path& expected) {
        waitForReply(
            {"files"},
            [&](const json& j) {
                for (const json& f : j["result"]["files"])
                    if (f["relativePath"] == relative)
                        return f.value("outputPath", std::string()) == expected.string();
                return false;
            },
            project_);
        const std::string stored = "/" + expected.lexically_relative(project_).string();
        json files;
        if (testing::eventually(
                [&] {
                    files = json::parse(readFile(configFile()), nullptr, false);
                    return files.is_object() && files["files"].contains(relative) &&
                           files["files"][relative].value("oAP", std::string()) == stored;
                },
                std::chrono::seconds(90), std::chrono::milliseconds(100)))
            return;
        ADD_FAILURE() << "the configuration file does not say " << stored << ": " << files.dump();
    }
};

// Turning the build folder on or off, or renaming it while it is on, moves
// the outputs and the next build writes there, whichever way it was changed.
TEST_F(PelorinAppSettingsTest, TheBuildFolderSwitchMovesOutputsHoweverItIsTurned) {
    put("scss/site.scss", "$c: red;\nbody { color: $c; }\n");
    startWithProject();
    ASSERT_TRUE(fs::exists(configFile()));
    for (const std::string how : {"client", "file"}) {
        SCOPED_TRACE(how);
        change(how, {{"buildFolderActive", true}, {"buildFolderName", "build"}});
        expectOutput("/scss/site.scss", project_ / "build/scss/site.css");
        if (HasFailure()) return;
        if (how == "client") {
            // (A build rewrites the configuration file a little later, which
            // an edit by hand right after it would race with.)
            ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
            CommandResult built = cli({"build"}, project_);
            ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
            EXPECT_TRUE(fs::exists(project_ / "build/scss/site.css"));
            EXPECT_FALSE(fs::exists(project_ / "scss/site.css")) << "the build wrote beside its source";
            EXPECT_EQ(cli({"settings"}, project_).reply()["result"]["project"]["websiteRelativeRoot"], "build");
        }

        change(how, {{"buildFolderName", "public"}});
        expectOutput("/scss/site.scss", project_ / "public/scss/site.css");
        if (HasFailure()) return;

        change(how, {{"buildFolderActive", false}});
        expectOutput("/scss/site.scss", project_ / "scss/site.css");
        ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
        fs::remove_all(project_ / "build");
        fs::remove_all(project_ / "public");
        ASSERT_EQ(cli({"refresh", "--timeout", "60"}, project_).exitCode, 0);
    }
}

// The tools read NODE_ENV from the project's environment variables: it
// follows the build environment however that is set, and a NODE_ENV set
// through the client sets the build environment.
TEST_F(PelorinAppSettingsTest, NodeEnvFollowsTheBuildEnvironmentHoweverItIsSet) {
    writeConfigWith(
        {{"buildEnvironment", 0}, {"environmentVariableEntries", {"NODE_ENV:::development", "A:::1"}}});
    startWithProject();
    const auto settingsSay = [&](std::int64_t environment, const std::string& nodeEnv) {
        const json expected = {"NODE_ENV:::" + nodeEnv, "A:::1"};
        json project;
        if (testing::eventually([&] {
                project = cli({"settings"}, project_).reply()["result"]["project"];
                return project["buildEnvironment"] == environment &&
                       project["environmentVariableEntries"] == expected;
            }))
            return;
        ADD_FAILURE() << project.dump();
    };
    // As the configuration file gives it.
    settingsSay(0, "production");
    struct Case {
        const char* how;
        json values;
        std::int64_t environment;
        const char* nodeEnv;
    } cases[] = {
        {"client", {{"buildEnvironment", 1}}, 1, "development"},
        {"client", {{"buildEnvironment", 0}}, 0, "production"},
        {"client", {{"environmentVariableEntries", {"NODE_ENV:::development", "A:::1"}}}, 1, "development"},
        {"file", {{"buildEnvironment", 0}}, 0, "production"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " " + c.values.dump());
        ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
        change(c.how, c.values);
        settingsSay(c.environment, c.nodeEnv);
    }
}

// An output place outside the project is refused at once: nothing on this
// computer could confirm it, so a build would never write there.
TEST_F(PelorinAppSettingsTest, AnOutputFolderOutsideTheProjectIsRefusedAtOnce) {
    put("scss/site.scss", "body { color: red; }\n");
    fs::create_directories(root_ / "elsewhere");
    startWithProject();
    const std::string automatic = outputOf("/scss/site.scss");
    struct Case {
        fs::path folder;
        std::vector<std::string> more;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {root_ / "elsewhere", {}, false},
        {project_ / "css", {"--output-name", "../../elsewhere/*.css"}, false},
        {project_ / "..", {}, false},
        {project_ / "css", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.string());
        std::vector<std::string> arguments{"files", "set", path("scss/site.scss"), "--output-folder", c.folder.string()};
        arguments.insert(arguments.end(), c.more.begin(), c.more.end());
        CommandResult r = cli(arguments, project_);
        if (c.accepted) {
            EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
            EXPECT_EQ(outputOf("/scss/site.scss"), (project_ / "css/site.css").string());
            continue;
        }
        EXPECT_NE(r.exitCode, 0) << r.out;
        const json reply = json::parse(r.out.empty() ? r.err : r.out, nullptr, false);
        EXPECT_EQ(reply["error"]["code"], "patchRefused") << r.out << r.err;
        EXPECT_NE(reply["error"].value("message", std::string()).find("has not been confirmed on this computer"),
                  std::string::npos)
            << r.out << r.err;
        EXPECT_EQ(outputOf("/scss/site.scss"), automatic);
    }
}

// A configuration file that does not parse is named in the log with the
// line that is wrong.
TEST_F(PelorinAppSettingsTest, TheLogSaysWhichLineOfABrokenConfigurationFileIsWrong) {
    put("index.html", "<p>hi</p>\n");
    put("config.pelorin3",
        "{\n  \"settingsFileVersion\": \"3\",\n  \"creatorBuild\": \"1\",\n  \"projectSettings\": {\n"
        "    \"buildFolderName\": \"x\" \"y\"\n  }\n}\n");
    startWithProject();
    const std::string expected =
        "Could not parse the JSON in the project configuration file at: " + configFile().string() + ", line 5,";
    waitForReply({"log"}, [&](const json& j) {
        for (const json& e : j["result"]["entries"])
            if (e.value("message", std::string()).find(expected) != std::string::npos) return true;
        return false;
    });
}

// An enumerated setting takes only its choices and a number only its range,
// through every broker that sets them; the refusal says what is taken, and
// nothing of a refused change is kept.
TEST_F(PelorinAppSettingsTest, NumbersASettingDoesNotTakeAreRefusedNamingWhatItTakes) {
    put("scss/site.scss", "body { color: red; }\n");
    startWithProject();
    const std::string before = readFile(configFile());
    struct Case {
        std::vector<std::string> arguments;
        const char* says;
    };
    const std::vector<Case> refusals = {
        {{"settings", "set", "outputStyle=999999999999", "--language", "sass"},
         "outputStyle takes only 0, 1, 2 or 3, not 999999999999"},
        {{"settings", "set", "outputStyle=-5", "--language", "sass"},
         "outputStyle takes only 0, 1, 2 or 3, not -5"},
        {{"settings", "set", "browserRefreshDelay=1e300"},
         "browserRefreshDelay takes a number from 0 to 60, not 1e+300"},
        {{"settings", "set", "browserRefreshDelay=-0.5"},
         "browserRefreshDelay takes a number from 0 to 60, not -0.5"},
        {{"settings", "set", "tsConfigFileHandlingType=2"},
         "tsConfigFileHandlingType takes only 0 or 1, not 2"},
        {{"defaults", "set", "outputStyle=7", "--language", "less"}, "outputStyle takes only 0 or 1, not 7"},
        {{"defaults", "set", "browserRefreshDelay=1e308"}, "browserRefreshDelay takes a number from 0 to 60"},
        {{"files", "set", path("scss/site.scss"), "outputStyle=9"},
         "outputStyle takes only 0, 1, 2 or 3, not 9"},
        {{"files", "set", path("scss/site.scss"), "sourceMapStyle=4"},
         "sourceMapStyle takes only 0, 1, 2 or 3, not 4"},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.arguments[2]);
        const CommandResult r = cli(c.arguments, project_);
        EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
        const json reply = json::parse(r.out.empty() ? r.err : r.out, nullptr, false);
        EXPECT_EQ(reply["error"]["code"], "patchRefused") << r.out << r.err;
        EXPECT_NE(reply["error"].value("message", std::string()).find(c.says), std::string::npos)
            << r.out << r.err;
    }
    // A lib list far longer than any the compiler knows, too long to pass it
    // (the body goes from a file: it is too long for curl's arguments too).
    const fs::path body = root_ / "long-lib.json";
    std::ofstream(body, std::ios::binary)
        << json{{"path", project_.string()},
                {"values", {{"tsLibString", std::string(std::size_t{140} * 1024, 'x')}}}}
               .dump();
    int status = 0;
    const json longLib = curl("POST", "/v1/settings/set", "@" + body.string(), &status);
    EXPECT_EQ(status, 422) << longLib.dump();
    EXPECT_NE(
        longLib["error"].value("message", std::string()).find("tsLibString takes at most 8192 characters"),
        std::string::npos)
        << longLib.dump();
    EXPECT_EQ(readFile(configFile()), before);
    EXPECT_EQ(cli({"settings"}, project_).reply()["result"]["languages"]["sass"]["outputStyle"],
              cli({"defaults"}).reply()["result"]["languages"]["sass"]["outputStyle"]);

    // The ends of the range and every choice are taken.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"settings", "set", "browserRefreshDelay=60"},
             {"settings", "set", "browserRefreshDelay=0"},
             {"settings", "set", "outputStyle=3", "--language", "sass"},
             {"files", "set", path("scss/site.scss"), "outputStyle=1"},
         }) {
        const CommandResult r = cli(arguments, project_);
        EXPECT_EQ(r.exitCode, 0) << arguments[2] << r.out << r.err;
    }
}

// A configuration file's number out of its setting's range is passed over,
// and the log names the key.
TEST_F(PelorinAppSettingsTest, AConfigurationFilesNumberOutOfRangeIsPassedOverAndLogged) {
    put("index.html", "<p>hi</p>\n");
    put("config.pelorin3",
        "{\n  \"settingsFileVersion\": \"3\",\n  \"creatorBuild\": \"1\",\n  \"projectSettings\": {\n"
        "    \"browserRefreshDelay\": 1e308,\n    \"buildFolderName\": \"kept\"\n  }\n}\n");
    startWithProject();
    waitForReply({"log"}, [&](const json& j) {
        for (const json& e : j["result"]["entries"])
            if (e.value("message", std::string()).find("value of browserRefreshDelay was passed over") !=
                std::string::npos)
                return true;
        return false;
    });
    const json project = cli({"settings"}, project_).reply()["result"]["project"];
    EXPECT_EQ(project["buildFolderName"], "kept");
    ASSERT_TRUE(project["browserRefreshDelay"].is_number()) << project.dump();
    EXPECT_LE(project["browserRefreshDelay"].get<double>(), 60);
}

// A configuration file nested too deeply is named with the place it goes
// too deep, in a line of sane length.
TEST_F(PelorinAppSettingsTest, TheLogSaysWhereAConfigurationFileNestsTooDeeply) {
    put("index.html", "<p>hi</p>\n");
    put("config.pelorin3", "{\n  \"settingsFileVersion\": \"3\",\n  \"projectSettings\": {\n    \"x\": " +
                               std::string(600, '[') + std::string(600, ']') + "\n  }\n}\n");
    startWithProject();
    std::string line;
    waitForReply({"log"}, [&](const json& j) {
        for (const json& e : j["result"]["entries"]) {
            const std::string message = e.value("message", std::string());
            if (message.find("nested deeper than") != std::string::npos) {
                line = message;
                return true;
            }
        }
        return false;
    });
    // The file's fourth line holds "x"; the 512th level opens at column 10 + 510.
    EXPECT_NE(line.find(configFile().string() + ", line 4, column 520:"), std::string::npos) << line;
    EXPECT_LT(line.size(), configFile().string().size() + 400) << line;
}

// A small file system of its own mounted over a folder, which a test fills
// up: a real full disk under the application. Mounting takes the right to
// (root has it); without it the tests that need one are skipped.
class SmallDisk {
public:
    bool mount(const fs::path& at, const std::string& size) {
        at_ = at;
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
        return mounted_;
    }
    void fill() {
        const int fd = ::open((at_ / ".filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(std::size_t{64} * 1024, 'x');
        std::size_t size = block.size();
        while (size > 0) {
            if (::write(fd, block.data(), size) < 0) size /= 2;  // the last few bytes too
        }
        ::close(fd);
    }
    void makeRoom() { fs::remove(at_ / ".filler"); }
    void unmount() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
        mounted_ = false;
    }
    ~SmallDisk() { unmount(); }

private:
    fs::path at_;
    bool mounted_ = false;
};

class PelorinAppFullDiskTest : public PelorinAppSettingsTest {
protected:
    void TearDown() override {
        if (app_) stop(SIGKILL);
        disk_.unmount();
        PelorinAppSettingsTest::TearDown();
    }
    static bool logSays(const json& reply, const std::string& title) {
        for (const json& e : reply["result"]["entries"])
            if (e.value("title", std::string()) == title) return true;
        return false;
    }
    static std::string errorCode(const CommandResult& r) {
        const json reply = json::parse(r.out.empty() ? r.err : r.out, nullptr, false);
        return reply.is_object() ? reply["error"].value("code", std::string()) : std::string();
    }
    SmallDisk disk_;
};

// A settings change whose configuration file cannot be written is reported,
// survives a restart against the older file on disk, and reaches the file
// once there is room.
TEST_F(PelorinAppFullDiskTest, ASettingsChangeThatCouldNotBeWrittenIsReportedKeptAndWrittenLater) {
    if (!disk_.mount(project_, "1m")) GTEST_SKIP() << "no right to mount a small file system here";
    put("scss/site.scss", "body { color: red; }\n");
    startWithProject();
    ASSERT_TRUE(fs::exists(configFile()));
    disk_.fill();

    CommandResult set = cli({"settings", "set", "buildFolderName=kept"}, project_);
    EXPECT_NE(set.exitCode, 0) << set.out;
    EXPECT_EQ(errorCode(set), "configFileNotWritten") << set.out << set.err;
    waitForReply({"log"}, [](const json& j) { return logSays(j, "Unable to Write Project Settings"); });

    stop(SIGTERM);
    start();
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    EXPECT_EQ(cli({"settings"}, project_).reply()["result"]["project"]["buildFolderName"], "kept")
        << "the older file was read back over the change";

    disk_.makeRoom();
    json config;
    testing::eventually(
        [&] {
            config = json::parse(readFile(configFile()), nullptr, false);
            return config.is_object() && config["projectSettings"].value("buildFolderName", std::string()) == "kept";
        },
        std::chrono::seconds(90), std::chrono::milliseconds(100));
    EXPECT_EQ(config["projectSettings"].value("buildFolderName", std::string()), "kept");
}

// A project added while the data file cannot be saved is reported, saved
// once there is room, and still there after a restart.
TEST_F(PelorinAppFullDiskTest, AnAddThatCouldNotBeSavedIsReportedAndSavedLater) {
    if (!disk_.mount(root_ / "data", "8m")) GTEST_SKIP() << "no right to mount a small file system here";
    put("index.html", "<p>hi</p>\n");
    const fs::path other = root_ / "other";
    fs::create_directories(other / "css");
    std::ofstream(other / "css/a.css") << "a { color: red; }\n";
    startWithProject();
    disk_.fill();

    CommandResult added = cli({"add", other.string()}, project_);
    EXPECT_NE(added.exitCode, 0) << added.out;
    EXPECT_EQ(errorCode(added), "dataNotSaved") << added.out << added.err;
    waitForReply({"log"}, [](const json& j) { return logSays(j, "Unable to Save Data"); });

    disk_.makeRoom();
    waitForReply({"log"}, [](const json& j) { return logSays(j, "Data Saved"); });
    stop(SIGTERM);
    start();
    waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 2; });
}

// An edit whose data file cannot be saved is refused in the reply, and
// kept and saved once there is room, before any quit.
TEST_F(PelorinAppFullDiskTest, AnEditThatCouldNotBeSavedIsReportedAndSavedLater) {
    if (!disk_.mount(root_ / "data", "8m")) GTEST_SKIP() << "no right to mount a small file system here";
    put("index.html", "<p>hi</p>\n");
    startWithProject();
    disk_.fill();

    CommandResult made = cli({"groups", "add", "Kept"}, project_);
    EXPECT_NE(made.exitCode, 0) << made.out;
    EXPECT_EQ(errorCode(made), "dataNotSaved") << made.out << made.err;

    disk_.makeRoom();
    waitForReply({"log"}, [](const json& j) { return logSays(j, "Data Saved"); });
    stop(SIGKILL);
    start();
    waitForReply({"groups"}, [](const json& j) {
        for (const json& g : j["result"]["groups"])
            if (g["name"] == "Kept") return true;
        return false;
    });
}

// A defaults change whose preferences file cannot be written is refused
// and taken back whole.
TEST_F(PelorinAppFullDiskTest, ADefaultsChangeThatCouldNotBeWrittenIsTakenBack) {
    if (!disk_.mount(root_ / "config", "1m")) GTEST_SKIP() << "no right to mount a small file system here";
    start();
    const json before = cli({"defaults"}).reply()["result"]["project"];
    disk_.fill();

    CommandResult set = cli({"defaults", "set", "buildFolderName=dist", "sourceFolderName=source"});
    EXPECT_NE(set.exitCode, 0) << set.out;
    EXPECT_EQ(errorCode(set), "preferencesNotWritten") << set.out << set.err;
    const json after = cli({"defaults"}).reply()["result"]["project"];
    EXPECT_EQ(after["buildFolderName"], before["buildFolderName"]);
    EXPECT_EQ(after["sourceFolderName"], before["sourceFolderName"]);

    disk_.makeRoom();
    set = cli({"defaults", "set", "buildFolderName=dist", "sourceFolderName=source"});
    ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
    stop(SIGKILL);
    start();
    const json kept = cli({"defaults"}).reply()["result"]["project"];
    EXPECT_EQ(kept["buildFolderName"], "dist");
    EXPECT_EQ(kept["sourceFolderName"], "source");
}

}  // namespace
}  // namespace pelorin
