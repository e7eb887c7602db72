// Black-box tests of what the real application keeps from the programs it
// starts: its listening sockets are close-on-exec, so that no program it
// starts, by whatever means, holds its ports or its agent socket; and a
// program started through its tool launcher, or what that program starts,
// is refused on the agent socket and on the scripting bus.
#include <spawn.h>
#include <sys/wait.h>

#include "app/testing/PelorinAppBusFixture.h"
#include "app/testing/PelorinAppFixture.h"
#include "app/testing/RunningProcesses.h"
#include "platform/ReadSandbox.h"
#include "platform/ToolConfinement.h"
#include "platform/ToolNamespaces.h"

extern char** environ;

namespace pelorin {
namespace {

class PelorinAppChildrenTest : public PelorinAppTest {};

TEST_F(PelorinAppChildrenTest, TheListeningSocketsAreCloseOnExec) {
    startWithSite();
    // The preview's, the refresh server's and the agent socket at least.
    std::map<int, bool> listening;
    testing::eventually([&] { return (listening = testing::listeningDescriptors(app_->pid())).size() >= 3; },
                        testing::eventuallyDeadline, std::chrono::milliseconds(100));
    EXPECT_GE(listening.size(), 3u);
    for (const auto& [fd, closeOnExec] : listening) EXPECT_TRUE(closeOnExec) << "descriptor " << fd;
}

class PelorinAppToolDoorsTest : public PelorinAppOnPrivateBusTest {
protected:
    // Runs the script with sh through the built tool launcher, in the
    // application's environment, and waits for it.
    int runThroughLauncher(const std::string& script) {
        const std::string launcher = (kBinaryDir / "bin/pelorin-child").string();
        std::vector<std::string> argv{launcher, std::to_string(::getpid()), "/bin/sh", "sh", "-c", script};
        std::vector<std::string> env;
        for (const auto& [name, value] : env_) {
            std::string entry = name;
            entry += '=';
            entry += value;
            env.push_back(std::move(entry));
        }
        if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
        std::vector<char*> args, envp;
        for (std::string& a : argv) args.push_back(a.data());
        for (std::string& e : env) envp.push_back(e.data());
        args.push_back(nullptr);
        envp.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawn(&pid, launcher.c_str(), nullptr, nullptr, args.data(), envp.data()) != 0) return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The log's entry of that title once there is one.
    json logEntry(const std::string& title) {
        json found;
        testing::eventually([&] {
            const json log = cli({"log"}).reply();
            for (const json& e : log["result"]["entries"])
                if (e["title"] == title) {
                    found = e;
                    return true;
                }
            return false;
        });
        return found;
    }
};

// What a build tool runs (here a shell started through the launcher, and
// the programs it starts) is answered 403 on the agent socket, whatever it
// asks, and access-denied on the bus; the log says so. The user's client and
// a script of the user's own are served the same while.
TEST_F(PelorinAppToolDoorsTest, AToolAndWhatItStartsAreRefusedWhileTheUserIsServed) {
    startWithSite();
    ASSERT_EQ(cli({"status"}).exitCode, 0);
    ASSERT_EQ(call("GetActiveProjectPath").rfind("error: ", 0), std::string::npos);

    const fs::path out = folder_.path() / "from-the-tool";
    fs::create_directories(out);
    const std::string q = "'";
    const std::string script =
        "curl -s -w '\\n%{http_code}' --unix-socket " + q + socketPath().string() + q +
        " -X POST --data-binary '{\"action\":\"install\",\"runScripts\":true}' http://localhost/v1/packages "
        "> " +
        q + (out / "curl").string() + q + "; " + q + kClientProgram.string() + q + " status --no-launch > " +
        q + (out / "client").string() + q + " 2>&1; echo $? > " + q + (out / "client-exit").string() + q +
        "; gdbus call --session --dest " + kService + " --object-path " + kObject + " --method " +
        kInterface + ".InstallAgentTooling true > " + q + (out / "bus").string() + q + " 2>&1; exit 0";
    ASSERT_EQ(runThroughLauncher(script), 0);

    const std::string curled = readFile(out / "curl");
    EXPECT_TRUE(curled.ends_with("\n403")) << curled;
    const json refused = json::parse(curled.substr(0, curled.rfind('\n')), nullptr, false);
    EXPECT_EQ(refused.value("ok", true), false) << curled;
    EXPECT_EQ(refused["error"].value("code", ""), "peerRefused") << curled;
    EXPECT_NE(refused["error"].value("message", "").find("was started by a build tool"), std::string::npos)
        << curled;

    EXPECT_NE(readFile(out / "client-exit"), "0\n");
    EXPECT_NE(readFile(out / "client").find("Pelorin takes no commands from its build tools"),
              std::string::npos)
        << readFile(out / "client");
    EXPECT_NE(readFile(out / "bus").find("org.freedesktop.DBus.Error.AccessDenied"), std::string::npos)
        << readFile(out / "bus");
    EXPECT_FALSE(fs::exists(folder_.path() / "home/.local/bin/pelorin"));

    for (const char* title : {"Agent Request Refused", "Scripting Call Refused"}) {
        const json entry = logEntry(title);
        EXPECT_FALSE(entry.is_null()) << title << " not in " << cli({"log"}).out;
        EXPECT_NE(entry.dump().find("started by a build tool"), std::string::npos) << entry.dump();
    }

    // The user is still served, on both.
    EXPECT_EQ(cli({"status"}).exitCode, 0);
    EXPECT_EQ(call("GetActiveProjectPath").rfind("error: ", 0), std::string::npos);
}

// The status says which parts of the tools' confinement the kernel does not
// give, and the log says what it gives at startup.
TEST_F(PelorinAppToolDoorsTest, TheStatusAndTheLogTellTheToolsConfinement) {
    startWithSite();
    const CommandResult status = cli({"status"});
    ASSERT_EQ(status.exitCode, 0) << status.err;
    const json result = status.reply()["result"];
    // What the application's launcher keeps its tools to on this machine.
    const ToolConfinement offered =
        ToolConfinement::with(true, ReadSandbox::version(), ToolNamespaces::available());
    const std::vector<std::string> missing = offered.missing();
    if (missing.empty())
        EXPECT_FALSE(result.contains("toolsNotKeptFrom")) << result.dump();
    else
        EXPECT_EQ(result.value("toolsNotKeptFrom", std::vector<std::string>{}), missing) << result.dump();
    const json entry = logEntry("Build Tool Confinement");
    EXPECT_NE(entry.dump().find(offered.summary()), std::string::npos) << entry.dump();
}

}  // namespace
}  // namespace pelorin
