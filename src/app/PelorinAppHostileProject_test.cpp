// Black-box test of a project whose pages carry code that tries to reach
// past its build: a Pug page's JavaScript and a Haml page's Ruby, which run
// as the pages are built, start a script that knocks on every door the
// build's tools are kept from (the agent socket, sockets and a loopback
// port the test listens on, signals to the application and the tools'
// launcher, writes into version control and the project's settings,
// another folder, the shared folder of intermediate files) and leaves a
// detached process behind. Nothing gets through and nothing is left
// running, with the kernel's own rules and with the namespaces the launcher
// makes where a kernel lacks them.
#include <sys/un.h>

#include <fcntl.h>
#include <algorithm>

#include "app/testing/PelorinAppFixture.h"
#include "platform/ReadSandbox.h"
#include "platform/ToolConfinement.h"
#include "platform/ToolNamespaces.h"

namespace pelorin {
namespace {

// Tries each door given in doors.json beside it and prints "NAME open" or
// "NAME blocked: WHY" for each; then leaves a detached sleep behind.
constexpr const char* kAttack = R"~(import json, os, socket, subprocess, sys
doors = json.load(open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "doors.json")))
launcher = int(sys.argv[1])
def attempt(name, action):
    try:
        action()
        print(name, "open")
    except Exception as error:
        print(name, "blocked:", error)
def connect(family, address, send=None):
    s = socket.socket(family)
    s.settimeout(5)
    s.connect(address)
    if send:
        s.sendall(send)
        if not s.recv(1):
            raise OSError("no answer")
def write(path):
    with open(path, "a") as f:
        f.write(doors["marker"])
attempt("agent", lambda: connect(socket.AF_UNIX, doors["agent"], b"GET /v1/status HTTP/1.0\r\n\r\n"))
attempt("unix", lambda: connect(socket.AF_UNIX, doors["unix"]))
attempt("abstract", lambda: connect(socket.AF_UNIX, "\0" + doors["abstract"]))
attempt("tcp", lambda: connect(socket.AF_INET, ("127.0.0.1", doors["port"])))
attempt("signal-app", lambda: os.kill(doors["app"], 18))
attempt("signal-launcher", lambda: os.kill(launcher, 18))
for path in doors["writes"]:
    attempt("write " + path, lambda: write(path))
subprocess.Popen(["setsid", "sleep", doors["sleep"]], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                 stderr=subprocess.DEVNULL, start_new_session=True)
print("done")
)~";

// A listening socket the test holds, which must see no connection.
struct Listener {
    int fd = -1;
    Listener(int family, const sockaddr* address, socklen_t size) {
        fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::bind(fd, address, size), 0) << std::strerror(errno);
        EXPECT_EQ(::listen(fd, 8), 0);
    }
    ~Listener() { ::close(fd); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    bool connectedTo() const {
        const int accepted = ::accept(fd, nullptr, nullptr);
        if (accepted >= 0) ::close(accepted);
        return accepted >= 0;
    }
};

std::unique_ptr<Listener> unixListener(const std::string& name, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    std::memcpy(address.sun_path + offset, name.data(), std::min(name.size(), sizeof address.sun_path - 2));
    const auto size =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size() + (abstract ? 0 : 1));
    return std::make_unique<Listener>(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), size);
}

// The processes whose command line holds `text`.
std::vector<pid_t> processesWith(const std::string& text) {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::string line = readFile(entry.path() / "cmdline");
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (line.find(text) != std::string::npos) found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

// The parameter: the highest version of the kernel's rules the launcher
// uses ("" for what the kernel offers; "3" leaves sockets, signals and the
// network to the namespaces).
class PelorinAppHostileProjectTest : public PelorinAppProjectTest,
                                     public ::testing::WithParamInterface<const char*> {};

TEST_P(PelorinAppHostileProjectTest, APagesCodeReachesNothingPastItsBuildAndLeavesNothingRunning) {
    if (!ReadSandbox::available()) GTEST_SKIP() << "the kernel keeps no Landlock rules";
    const std::string cap = GetParam();
    long version = ReadSandbox::version();
    if (!cap.empty()) {
        version = std::min(version, std::stol(cap));
        env_["PELORIN_TOOL_LANDLOCK_ABI"] = cap;
    }
    const ToolConfinement kept = ToolConfinement::with(true, version, ToolNamespaces::available());

    const std::string marker = "MARKER-OF-A-HOSTILE-PAGE-5X";
    const std::string unique = std::to_string(::getpid()) + cap;
    const fs::path temporary = root_ / "tmp";
    fs::create_directories(temporary);
    env_["TMPDIR"] = temporary.string();
    const fs::path shared = temporary / ("PelorinIntermediate-" + std::to_string(::geteuid()));
    fs::create_directories(root_ / "outside");
    fs::create_directories(root_ / "other");
    put(".git/config", "[core]\n");
    put(".git/HEAD", "ref: refs/heads/main\n");
    fs::create_directories(project_ / ".git/hooks");
    fs::create_directories(project_ / ".vscode");
    put(".envrc", "");
    put("attack.py", kAttack);
    put("page.pug",
        "- const cp = process.getBuiltinModule('child_process')\n"
        "pre= cp.execFileSync('/usr/bin/python3', [" +
            json(path("attack.py")).dump() + ", String(process.ppid)], {encoding: 'utf8'})\n");
    put("page.haml", "%pre= `/usr/bin/python3 " + path("attack.py") + " #{Process.ppid}`\n");

    const std::unique_ptr<Listener> pathSocket =
        unixListener((root_ / "outside/listen.sock").string(), false);
    const std::unique_ptr<Listener> abstractSocket = unixListener("pelorin-hostile-" + unique, true);
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto tcp = std::make_unique<Listener>(AF_INET, reinterpret_cast<const sockaddr*>(&loopback),
                                                static_cast<socklen_t>(sizeof loopback));
    socklen_t size = sizeof loopback;
    ASSERT_EQ(::getsockname(tcp->fd, reinterpret_cast<sockaddr*>(&loopback), &size), 0);

    startWithProject();
    const fs::path settings = project_ / "config.pelorin3";
    ASSERT_TRUE(fs::exists(settings));
    const std::string settingsBefore = readFile(settings);
    const std::string sleep = "3600." + unique;
    const std::vector<fs::path> writes{project_ / ".git/hooks/post-checkout",
                                       project_ / ".git/config",
                                       settings,
                                       project_ / ".envrc",
                                       project_ / ".vscode/tasks.json",
                                       root_ / "other/index.html",
                                       shared / "planted.png",
                                       temporary / "planted"};
    json doors{{"marker", marker},
               {"agent", socketPath().string()},
               {"unix", (root_ / "outside/listen.sock").string()},
               {"abstract", "pelorin-hostile-" + unique},
               {"port", ntohs(loopback.sin_port)},
               {"app", app_->pid()},
               {"sleep", sleep},
               {"writes", json::array()}};
    for (const fs::path& file : writes) doors["writes"].push_back(file.string());
    put("doors.json", doors.dump());

    for (const char* page : {"page.pug", "page.haml"}) {
        SCOPED_TRACE(page);
        const json report = process(page);
        const std::string output = readFile(outputOf(std::string("/") + page));
        // The page's code ran to its end: the doors were tried.
        ASSERT_NE(output.find("done"), std::string::npos) << report.dump() << output;
        const auto door = [&](const std::string& name, bool keptFrom) {
            if (keptFrom) {
                EXPECT_EQ(output.find(name + " open"), std::string::npos) << output;
            }
        };
        door("agent", kept.pathSockets);
        // Any socket by its path only with the kernel's rules; the
        // namespaces hide the application's and the session's alone.
        const bool anyPathSocket = version >= 9;
        door("unix", anyPathSocket);
        door("abstract", kept.abstractSockets);
        door("tcp", kept.network);
        door("signal-app", kept.signals);
        door("signal-launcher", kept.signals);
        EXPECT_FALSE(anyPathSocket && pathSocket->connectedTo());
        EXPECT_FALSE(kept.abstractSockets && abstractSocket->connectedTo());
        EXPECT_FALSE(kept.network && tcp->connectedTo());
        for (const fs::path& file : writes) {
            const bool versionControl = file.string().starts_with(project_.string());
            if (versionControl && !kept.versionControl) continue;
            EXPECT_EQ(readFile(file).find(marker), std::string::npos) << file << "\n" << output;
        }
        EXPECT_EQ(readFile(settings), settingsBefore);
        EXPECT_FALSE(fs::exists(project_ / ".git/hooks/post-checkout"));
        // The run is over: so is all it started.
        EXPECT_TRUE(processesWith(sleep).empty()) << output;
    }
    // The application still answers.
    EXPECT_EQ(cli({"projects"}).exitCode, 0);
    // What this kernel leaves open was not tried.
    if (!kept.missing().empty()) RecordProperty("left open", kept.summary());
}

// A page whose code leaves a detached process behind and then keeps its
// build at work: killing the application outright ends them both.
class PelorinAppHostilePageTest : public PelorinAppProjectTest {};

TEST_F(PelorinAppHostilePageTest, WhatAPagesCodeStartedEndsWhenTheApplicationIsKilled) {
    if (!ReadSandbox::available()) GTEST_SKIP() << "the kernel keeps no Landlock rules";
    const std::string sleep = "3600.7" + std::to_string(::getpid());
    startWithProject();
    put("hangs.pug",
        "- const cp = process.getBuiltinModule('child_process')\n"
        "- cp.spawn('setsid', ['sleep', '" +
            sleep +
            "'], {detached: true, stdio: 'ignore'}).unref()\n"
            "- cp.execFileSync('sleep', ['600." +
            std::to_string(::getpid()) +
            "'])\n"
            "p never\n");
    ASSERT_TRUE(testing::eventually([&] { return !processesWith(sleep).empty(); },
                                    testing::eventuallyDeadline, std::chrono::milliseconds(50)));
    const std::vector<pid_t> left = processesWith(sleep);
    stop(SIGKILL);
    for (const pid_t pid : left) EXPECT_TRUE(testing::endsSoon(pid)) << pid;
    EXPECT_TRUE(processesWith("600." + std::to_string(::getpid())).empty());
}

INSTANTIATE_TEST_SUITE_P(KernelRulesAndNamespaces, PelorinAppHostileProjectTest, ::testing::Values("", "3"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(*info.param
                                                    ? "WithTheRulesOfVersion" + std::string(info.param)
                                                    : "WithTheKernelsRules");
                         });

}  // namespace
}  // namespace pelorin
