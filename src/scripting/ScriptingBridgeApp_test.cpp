// The scripting commands as a script sees them: the real headless
// application on a private D-Bus session bus, called with gdbus.
#include <gmock/gmock.h>

#include "app/testing/PelorinAppBusFixture.h"
#include "platform/testing/Eventually.h"
#include "preview/WebSocketTestClient.h"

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
             ("Received a script command to add a path as a new project, but the supplied path parameter was "
              "missing."),
             "Received a script command to add \"" + (site_ / "index.html").string() +
                 "\" as a project, but it could not be carried out.",
             "Received a script command to refresh the project containing \"" + (root_ / "nowhere").string() +
                 "\", but it could not be carried out.",
             ("Received a script command to rename a project or framework, but the proposed new name was "
              "missing."),
             "Received a script command to build the project containing \"" + site_.string() +
                 "\", but it could not be carried out. This project is not set to use a build folder",
         })
        EXPECT_THAT(out, HasSubstr(line));
}

// The preview's commands against running servers, on ports of the test's
// own; browsers are stand-ins that write down the address they were given.
class ScriptingBridgePreviewTest : public ScriptingBridgeAppTest {
  protected:
    void SetUp() override {
        ScriptingBridgeAppTest::SetUp();
        port_ = freePort();
        ASSERT_NE(port_, 0);
        env_["PELORIN_PREVIEW_PORT"] = std::to_string(port_);
        // A short throttle window, quickly waited out between refreshes.
        env_["PELORIN_REFRESH_THROTTLE_MS"] = std::to_string(kThrottle.count());
    }

    static constexpr std::chrono::milliseconds kThrottle{500};

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // The page the preview serves at `path`.
    std::string page(const std::string& path = "/") {
        ProcessOptions o;
        o.executable = "curl";
        o.arguments = {"-s", "--max-time", "20", origin() + path};
        o.timeout = std::chrono::seconds(60);
        return Process::runSync(o).standardOutput;
    }

    std::string waitForPage(const std::function<bool(const std::string&)>& accept) {
        std::string last;
        if (testing::eventually([&] { return accept(last = page()); }, std::chrono::seconds(90))) return last;
        ADD_FAILURE() << "the preview never served the page wanted; it served " << last;
        return last;
    }

    // A socket of a page of the preview, once the refresh server takes it.
    std::unique_ptr<testing::WebSocketTestClient> pageSocket() {
        std::unique_ptr<testing::WebSocketTestClient> client;
        if (testing::eventually(
                [&] {
                    client = std::make_unique<testing::WebSocketTestClient>(port_ + 1);
                    return client->connected() && client->upgrade(origin());
                },
                std::chrono::seconds(90), std::chrono::milliseconds(100)))
            return client;
        ADD_FAILURE() << "the refresh server never took a page's socket";
        return nullptr;
    }

    // The next message other than the heartbeat, or nothing.
    static std::optional<json> nextCommand(testing::WebSocketTestClient& client) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            std::optional<std::string> message = client.nextMessage(std::chrono::seconds(20));
            if (!message) return std::nullopt;
            json command = json::parse(*message, nullptr, false);
            if (command.is_object() && command.value("c", std::string()) != "pnhb") return command;
        }
        return std::nullopt;
    }
    static std::optional<json> nextCommandNamed(testing::WebSocketTestClient& client, const std::string& name) {
        for (std::optional<json> command = nextCommand(client); command; command = nextCommand(client))
            if (command->value("c", std::string()) == name) return command;
        return std::nullopt;
    }

    int port_ = 0;
};

// Selecting a project makes it the current one: the preview serves it at
// once (open pages go to its root), the preview verb names its address,
// scripts get its path, and the next run starts with it.
TEST_F(ScriptingBridgePreviewTest, SelectingAProjectMakesThePreviewServeIt) {
    const fs::path second = root_ / "second";
    fs::create_directories(second);
    std::ofstream(second / "index.html") << "<!doctype html><title>second</title>\n";
    start({site_.string(), second.string()});
    waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 2; });
    cli({"wait", "--timeout", "60"});

    // Whichever was served first, the other one is selected.
    const std::string first = waitForPage([](const std::string& p) { return p.find("<title>") != std::string::npos; });
    const bool secondServed = first.find("<title>second</title>") != std::string::npos;
    const fs::path chosen = secondServed ? site_ : second;
    const std::string title = secondServed ? "<title>x</title>" : "<title>second</title>";
    CommandResult set = cli({"settings", "set", "previewPathAddition=start here.html", "--path", chosen.string()});
    ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
    std::unique_ptr<testing::WebSocketTestClient> socket = pageSocket();
    ASSERT_TRUE(socket);

    EXPECT_EQ(call("SelectProject", {(chosen / "index.html").string()}), "(0,)");
    std::optional<json> command = nextCommandNamed(*socket, "rtr");
    ASSERT_TRUE(command);
    EXPECT_EQ(*command, json({{"c", "rtr"}, {"rtrppa", "start%20here.html"}}));
    waitForPage([&](const std::string& p) { return p.find(title) != std::string::npos; });
    EXPECT_EQ(call("GetActiveProjectPath"), quoted(chosen));
    // Asked in the chosen project's folder, the client previews that project.
    json preview = cli({"preview", "--address", "localhost"}, chosen).reply();
    EXPECT_EQ(preview["result"].value("url", std::string()),
              "http://localhost:" + std::to_string(port_) + "/start%20here.html")
        << preview.dump();
    // Selecting it again changes nothing.
    EXPECT_EQ(call("SelectProject", {chosen.string()}), "(0,)");

    stop(SIGTERM);
    start();
    waitForPage([&](const std::string& p) { return p.find(title) != std::string::npos; });
    EXPECT_EQ(call("GetActiveProjectPath"), quoted(chosen));
}

// The preview commands reach the running servers: their state, their
// addresses, the pages' refresh (injected or reloading, at once or after a
// delay) and opening the preview in the browser a script names.
TEST_F(ScriptingBridgePreviewTest, PreviewCommandsReachTheRunningServers) {
    // Stand-ins for the browsers and the desktop's opener.
    const fs::path bin = root_ / "bin";
    const fs::path record = root_ / "opened.txt";
    const fs::path applications = root_ / "data/applications";
    fs::create_directories(bin);
    fs::create_directories(applications);
    for (const char* name : {"xdg-open", "recorder", "chromium"}) {
        std::ofstream(bin / name) << "#!/bin/sh\necho \"" << name << " $*\" >> '" << record.string() << "'\n";
        fs::permissions(bin / name, fs::perms::owner_all);
    }
    for (const char* name : {"recorder", "chromium"})
        std::ofstream(applications / (std::string(name) + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << (bin / name).string()
            << " %u\nMimeType=text/html;x-scheme-handler/http;\n";
    env_["PATH"] = bin.string() + ":" + env_["PATH"];
    start({site_.string()});
    waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 1; });
    cli({"wait", "--timeout", "60"});

    std::string status;
    testing::eventually([&] { return (status = call("ServerStatus")) == "(4,)"; }, std::chrono::seconds(90));
    EXPECT_EQ(status, "(4,)");
    const std::string localhost = "http://localhost:" + std::to_string(port_);
    EXPECT_EQ(call("ServerAddress", {"3"}), "('" + localhost + "',)");

    std::unique_ptr<testing::WebSocketTestClient> socket = pageSocket();
    ASSERT_TRUE(socket);
    struct Refresh {
        const char* type;
        const char* delay;
        const char* command;
    } refreshes[] = {
        {"injectStylesheets", "0", "ia"},
        {"reload", "0", "r"},
        {"INJECTSTYLESHEETS", "10", "ia"},  // no such delay: at once
        {"", "1", "r"},
        {"injectstylesheets", "2", "ia"},
    };
    for (const Refresh& r : refreshes) {
        SCOPED_TRACE(std::string(r.type) + " after " + r.delay);
        EXPECT_EQ(call("RefreshBrowsers", {r.type, r.delay}), "()");
        std::optional<json> command = nextCommand(*socket);
        ASSERT_TRUE(command);
        EXPECT_EQ(command->value("c", std::string()), r.command);
        // The next request finds the throttle's window open.
        std::this_thread::sleep_for(kThrottle + std::chrono::milliseconds(500));
    }

    const std::string loopback = "http://127.0.0.1:" + std::to_string(port_);
    struct Open {
        const char* word;
        const char* desktopEntry;
        std::string line;
    } opens[] = {
        {"", "recorder.desktop", "recorder " + loopback},
        {"ChroMium", "", "chromium " + loopback},
        {"firefox", "recorder.desktop", "recorder " + loopback},  // the entry wins over the word
        {"edge", "", "xdg-open " + loopback},                     // no such word: the desktop's default
        {"", "", "xdg-open " + loopback},
    };
    for (const Open& o : opens) {
        SCOPED_TRACE(std::string(o.word) + " / " + o.desktopEntry);
        fs::remove(record);
        EXPECT_EQ(call("PreviewInBrowser", {o.word, "3", o.desktopEntry}), "()");
        std::string opened;
        testing::eventually([&] {
            opened = fs::exists(record) ? readFile(record) : std::string();
            return opened.find('\n') != std::string::npos;
        });
        EXPECT_EQ(opened, o.line + "\n");
    }
}

TEST_F(ScriptingBridgeAppTest, OffersTheToolingInTheLogAndInstallsAndRemovesIt) {
    const fs::path home = root_ / "home";
    fs::create_directories(home / ".claude");
    start();

    // Without a window the offer is a log entry, made once.
    bool offered = false;
    testing::eventually([&] {
        for (const json& entry : logEntries())
            if (entry["title"] == "Install AI Agent Skills?") {
                offered = true;
                EXPECT_THAT(entry["message"].get<std::string>(), HasSubstr("InstallAgentTooling"));
            }
        return offered;
    });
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
