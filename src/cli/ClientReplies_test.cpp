// The real `pelorin` program against a local server on a real socket that
// answers as no Pelorin would: a reply without end, and words meant to
// command the terminal they are printed on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BuildPaths.h"
#include "agent/wire/AgentMessageLimits.h"
#include "platform/testing/TempFolder.h"

extern char** environ;

namespace pelorin {
namespace {

namespace fs = std::filesystem;

const std::string kClient = std::string(PELORIN_BINARY_DIR) + "/bin/pelorin";

// Serves one connection on a socket of its own: reads the request's head,
// then hands the connection to `answer`.
class OneReplyServer {
public:
    OneReplyServer(const std::string& path, std::function<void(int)> answer) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        bound_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(listener_, 1) == 0;
        thread_ = std::thread([this, answer = std::move(answer)] {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            std::string head;
            char c;
            while (head.find("\r\n\r\n") == std::string::npos && ::read(fd, &c, 1) == 1) head += c;
            answer(fd);
            // The client reads to the end: the rest of its request is read
            // too, so that closing resets nothing.
            ::shutdown(fd, SHUT_WR);
            while (::read(fd, &c, 1) == 1) {
            }
            ::close(fd);
        });
    }
    ~OneReplyServer() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    bool bound() const { return bound_; }

private:
    int listener_ = -1;
    bool bound_ = false;
    std::thread thread_;
};

// Writes `bytes` bytes of `fill` after `head`, or until the client stops reading.
void flood(int fd, const std::string& head, char fill, std::size_t bytes) {
    if (::send(fd, head.data(), head.size(), MSG_NOSIGNAL) < 0) return;
    const std::string chunk(1 << 16, fill);
    for (std::size_t sent = 0; sent < bytes; sent += chunk.size())
        if (::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0) return;
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ClientRepliesTest : public ::testing::Test {
protected:
    struct Run {
        int exit = -1;
        std::string out, err;
        long maxResidentKiB = 0;
    };

    std::vector<std::string> argv(const std::vector<std::string>& arguments) {
        std::vector<std::string> all{kClient};
        all.insert(all.end(), arguments.begin(), arguments.end());
        all.insert(all.end(), {"--no-launch", "--socket", socket_});
        return all;
    }

    // The client with its outputs in files (not a terminal).
    Run runPiped(const std::vector<std::string>& arguments) {
        std::vector<std::string> all = argv(arguments);
        std::vector<char*> pointers;
        pointers.reserve(all.size() + 1);
        for (std::string& a : all) pointers.push_back(a.data());
        pointers.push_back(nullptr);
        const fs::path out = folder_.path() / "out", err = folder_.path() / "err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        Run run;
        const int spawned = ::posix_spawn(&pid, kClient.c_str(), &actions, nullptr, pointers.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return run;
        int status = 0;
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.maxResidentKiB = usage.ru_maxrss;
        run.out = readAll(out);
        run.err = readAll(err);
        return run;
    }

    // The client on a terminal of its own; both outputs in `out`.
    Run runOnTerminal(const std::vector<std::string>& arguments) {
        std::vector<std::string> all = argv(arguments);
        std::vector<char*> pointers;
        pointers.reserve(all.size() + 1);
        for (std::string& a : all) pointers.push_back(a.data());
        pointers.push_back(nullptr);
        Run run;
        int master = -1;
        const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (pid < 0) return run;
        if (pid == 0) {
            ::execv(kClient.c_str(), pointers.data());
            ::_exit(127);
        }
        char buffer[4096];
        while (true) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;  // EIO once the client has ended
            run.out.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(master);
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    pelorin::testing::TempFolder folder_{"pelorin-client"};
    std::string socket_ = (folder_.path() / "agent.sock").string();
};

// A reply longer than any Pelorin sends is refused once it passes the
// bound, before the client holds much more than the bound.
TEST_F(ClientRepliesTest, AReplyWithoutEndIsRefusedAtTheBound) {
    constexpr std::size_t bound =
        AgentMessageLimits::maximumHeadBytes + AgentMessageLimits::maximumReplyBodyBytes;
    struct Case {
        const char* name;
        std::string head;
        char fill;
    };
    const std::vector<Case> cases = {
        {"a body", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n", ' '},
        {"a head", "HTTP/1.1 200 OK\r\nX-Fill: ", 'x'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(socket_);
        OneReplyServer server(socket_, [&](int fd) { flood(fd, c.head, c.fill, 4 * bound); });
        ASSERT_TRUE(server.bound());
        const Run run = runPiped({"status"});
        EXPECT_EQ(run.exit, 3) << run.err;
        EXPECT_EQ(run.err, "The reply on Pelorin's socket is longer than " + std::to_string(bound) +
                               " bytes, more than Pelorin sends, so it was not read to its end.\n");
        EXPECT_EQ(run.out, "");
        EXPECT_LT(run.maxResidentKiB, static_cast<long>(3 * bound / 1024)) << "KiB at most";
    }
}

// File names and tools' messages with escape sequences are shown, not
// obeyed, on a terminal; output that is not a terminal is the reply as sent.
TEST_F(ClientRepliesTest, ControlCharactersAreShownOnATerminalAndPassedThroughOtherwise) {
    const std::string body =
        "{\"ok\":true,\"result\":{\"compiledFileCount\":1,\"errorCount\":0,\"warningCount\":1,\"problems\":[{"
        "\"severity\":\"warning\",\"title\":\"src/"
        "x\\u001b]0;owned\\u0007.scss\",\"message\":\"cleared\\u001b[2J"
        "\\r\\u009b1m\\ttab \xc3\xa9t\xc3\xa9 \xe2\x80\xaegpj.js\"}]}}";
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
    const auto answer = [&](int fd) { (void)!::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL); };
    {
        OneReplyServer server(socket_, answer);
        ASSERT_TRUE(server.bound());
        const Run run = runOnTerminal({"process", "/site/src/a.scss"});
        EXPECT_EQ(run.exit, 0) << run.out;
        // The terminal turns each line feed into CR LF.
        EXPECT_EQ(run.out,
                  "Compiled 1 file. 0 errors, 1 warning.\r\n\r\nWARNING  src/x\\x1b]0;owned\\x07.scss\r\n"
                  "cleared\\x1b[2J\\x0d\\u009b1m\ttab \xc3\xa9t\xc3\xa9 \\u202egpj.js\r\n");
    }
    fs::remove(socket_);
    {
        OneReplyServer server(socket_, answer);
        ASSERT_TRUE(server.bound());
        const Run run = runPiped({"process", "/site/src/a.scss"});
        EXPECT_EQ(run.exit, 0) << run.err;
        EXPECT_EQ(run.out, body + "\n");
    }
}

}  // namespace
}  // namespace pelorin
