// Black-box tests of project settings that decide where outputs go: the
// build-folder switch and folder names changed through the client or in the
// configuration file, output folders outside the project, and what the log
// says of a configuration file that does not parse.
#include "app/PelorinAppFixture.h"

namespace pelorin {
namespace {

class PelorinAppSettingsTest : public PelorinAppProjectTest {
protected:
    fs::path configFile() const { return project_ / "config.pelorin3"; }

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
        waitForReply({"files", project_.string()}, [&](const json& j) {
            for (const json& f : j["result"]["files"])
                if (f["relativePath"] == relative) return f.value("outputPath", std::string()) == expected.string();
            return false;
        });
        const std::string stored = "/" + expected.lexically_relative(project_).string();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        json files;
        while (std::chrono::steady_clock::now() < deadline) {
            files = json::parse(readFile(configFile()), nullptr, false);
            if (files.is_object() && files["files"].contains(relative) &&
                files["files"][relative].value("oAP", std::string()) == stored)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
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

        change(how, {{"buildFolderActive", false}});
        expectOutput("/scss/site.scss", project_ / "scss/site.css");
        ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
        fs::remove_all(project_ / "build");
        fs::remove_all(project_ / "public");
        ASSERT_EQ(cli({"refresh", "--timeout", "60"}, project_).exitCode, 0);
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

}  // namespace
}  // namespace pelorin
