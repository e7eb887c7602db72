// The scripting commands as a script sees them: the real headless
// application on a private D-Bus session bus, called with gdbus.
#include <gmock/gmock.h>


#include "app/PelorinAppBusFixture.h"

using ::testing::HasSubstr;

namespace pelorin {
namespace {

class ScriptingBridgeAppTest : public PelorinAppOnPrivateBusTest {
  protected:
    // As call(), with a refusal because the model is busy (a refresh the
    // application started on its own, say) waited out and asked again.
    std::string callWhenQuiet(const std::string& method, const std::vector<std::string>& arguments) {
        std::string answer;
        for (int attempt = 0; attempt < 20; ++attempt) {
            answer = call(method, arguments);
            if (answer != "(1,)") break;
            cli({"wait", "--timeout", "30"});
        }
        return answer;
    }

    std::string quoted(const fs::path& path) const { return "('" + path.string() + "',)"; }

    json logEntries() { return cli({"log"}).reply()["result"]["entries"]; }
};

TEST_F(ScriptingBridgeAppTest, EachCommandDoesItsWorkAndBadArgumentsGetTheirAnswers) {
    start();
    const fs::path other = root_ / "library";
    fs::create_directories(other);

    // Adding answers once the project is in the model.
    EXPECT_EQ(call("AddProject", {site_.string()}), "(0,)");
    waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 1; });
    EXPECT_EQ(call("AddFramework", {other.string()}), "(0,)");
    json projects = waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 2; });
    EXPECT_EQ(projects["result"][1]["isFramework"], true);
    cli({"wait", "--timeout", "30"});

    struct Case {
        const char* method;
        std::vector<std::string> arguments;
        std::string answer;
        bool whenQuiet = false;
    } cases[] = {
        {"RefreshProject", {(site_ / "scss").string()}, "(0,)", true},
        {"RefreshAllProjects", {}, "(0,)", true},
        {"SelectProject", {(site_ / "js/app.js").string()}, "(0,)"},
        {"GetActiveProjectPath", {}, quoted(site_)},
        {"RenameProject", {site_.string(), "  Docs\nSite "}, "(0,)"},
        {"ServerStatus", {}, "(0,)"},
        {"ServerAddress", {}, "('',)"},
        {"LogMessage", {"It went well", "From a script", "2", ""}, "()"},
        {"PauseFileWatching", {}, "(0,)"},
        {"PauseFileWatching", {}, "(1,)"},
        {"UnpauseFileWatching", {}, "(0,)"},
        {"UnpauseFileWatching", {}, "(1,)"},
        // Refusals.
        {"AddProject", {}, "(2,)"},
        {"AddProject", {site_.string()}, "(1,)"},
        {"AddProject", {(site_ / "scss").string()}, "(1,)"},
        {"AddProject", {(site_ / "index.html").string()}, "(2,)"},
        {"AddProject", {(root_ / "nowhere").string()}, "(2,)"},
        {"AddFramework", {}, "(2,)"},
        {"RefreshProject", {}, "(2,)"},
        {"RefreshProject", {(root_ / "nowhere").string()}, "(1,)"},
        {"SelectProject", {(root_ / "nowhere").string()}, "(1,)"},
        {"RenameProject", {site_.string()}, "(3,)"},
        {"RenameProject", {site_.string(), " \t "}, "(2,)"},
        {"RenameProject", {(root_ / "nowhere").string(), " \t "}, "(1,)"},
        {"ProcessFile", {}, "(2,)"},
        {"ProcessFile", {(site_ / "scss/missing.scss").string()}, "(1,)"},
        {"BuildProject", {}, "(2,)"},
        {"BuildProject", {(root_ / "nowhere").string()}, "(1,)"},
        // A known file is handed to the compiler; a project without a
        // build folder is not built, and the reason is said.
        {"ProcessFile", {(site_ / "scss/main.scss").string()}, "(0,)"},
        {"BuildProject", {site_.string()}, "(2,)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.whenQuiet ? callWhenQuiet(c.method, c.arguments) : call(c.method, c.arguments), c.answer)
            << c.method;

    EXPECT_THAT(call("Quit"), HasSubstr("UnknownMethod"));
    // A value of another type than text counts as a missing path.
    ProcessOptions send;
    send.executable = "dbus-send";
    send.arguments = {"--session", "--print-reply", "--dest=" + kService, kObject, kInterface + ".AddProject",
                      "int32:42"};
    send.environment = env_;
    send.timeout = std::chrono::seconds(60);
    EXPECT_THAT(Process::runSync(send).standardOutput, HasSubstr("int32 2"));

    projects = cli({"projects"}).reply();
    EXPECT_EQ(projects["result"][0]["name"], "DocsSite");
    EXPECT_EQ(cli({"status"}).reply()["result"]["isFileWatchingPaused"], false);
    bool logged = false;
    for (const json& entry : logEntries())
        if (entry["title"] == "From a script")
            logged = entry["message"] == "It went well" && entry["severity"] == "warning";
    EXPECT_TRUE(logged);

    const std::string out = stop(SIGTERM).standardOutput;
    for (const std::string& line : std::vector<std::string>{
             "Received a script command to add a path as a new project, but the supplied path parameter was "
             "missing.",
             "Received a script command to add \"" + (site_ / "index.html").string() +
                 "\" as a project, but it could not be carried out.",
             "Received a script command to refresh the project containing \"" + (root_ / "nowhere").string() +
                 "\", but it could not be carried out.",
             "Received a script command to rename a project or framework, but the proposed new name was "
             "missing.",
             "Received a script command to build the project containing \"" + site_.string() +
                 "\", but it could not be carried out. This project is not set to use a build folder",
         })
        EXPECT_THAT(out, HasSubstr(line));
}

TEST_F(ScriptingBridgeAppTest, OffersTheToolingInTheLogAndInstallsAndRemovesIt) {
    const fs::path home = root_ / "home";
    fs::create_directories(home / ".claude");
    start();

    // Without a window the offer is a log entry, made once.
    bool offered = false;
    for (int i = 0; i < 300 && !offered; ++i) {
        for (const json& entry : logEntries())
            if (entry["title"] == "Install AI Agent Skills?") {
                offered = true;
                EXPECT_THAT(entry["message"].get<std::string>(), HasSubstr("InstallAgentTooling"));
            }
        if (!offered) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(offered);

    EXPECT_THAT(call("InstallAgentTooling", {"true"}), HasSubstr("AI Skills Installed"));
    EXPECT_EQ(fs::read_symlink(home / ".local/bin/pelorin"), kClientProgram);
    const std::string skill = readFile(home / ".claude/skills/pelorin/SKILL.md");
    EXPECT_THAT(skill, HasSubstr("```\n" + kClientProgram.string() + "\n```\n"));
    EXPECT_EQ(readFile(home / ".agents/skills/pelorin/SKILL.md"), skill);
    EXPECT_THAT(readFile(home / ".claude/settings.json"), HasSubstr(socketPath().string()));

    EXPECT_THAT(call("UninstallAgentTooling"), HasSubstr("Removed"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(home / ".local/bin/pelorin")));
    EXPECT_FALSE(fs::exists(home / ".claude/skills/pelorin/SKILL.md"));
    EXPECT_FALSE(fs::exists(home / ".agents/skills/pelorin/SKILL.md"));
    EXPECT_THAT(readFile(home / ".claude/settings.json"), ::testing::Not(HasSubstr(socketPath().string())));
    stop(SIGTERM);
    std::optional<Value> preferences = readPlistFile(preferencesPath());
    const Value* offeredVersion = preferences ? preferences->find("agentToolingOfferedVersion") : nullptr;
    ASSERT_NE(offeredVersion, nullptr);
    EXPECT_EQ(offeredVersion->toInteger(), 0) << "uninstalling lets the next launch offer the tooling again";
}

}  // namespace
}  // namespace pelorin
