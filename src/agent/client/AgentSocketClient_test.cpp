/*
 * Tests the client's half of the agent socket exchange, from plain text to live sockets. Request
 * building and parsing are checked on strings alone; the fixture's tests then run connect and send
 * against paths in a folder made for each test. Failures are told apart by the error's Case and,
 * where a person will read it, by the whole message. The live tests play the server themselves, in
 * a thread or a forked child, which has to listen before the client connects.
 */
#include "agent/client/AgentSocketClient.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using Case = AgentSocketClientError::Case;

TEST(AgentSocketClient, Request) {
    EXPECT_EQ(AgentSocketClient::request("GET", "/v1/status", ""),
              "GET /v1/status HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json; charset=utf-8\r\n"
              "Content-Length: 0\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(AgentSocketClient::request("POST", "/v1/log", "{}").substr(0, 17), "POST /v1/log HTTP");
    EXPECT_NE(AgentSocketClient::request("POST", "/v1/log", "{}").find("Content-Length: 2\r\n"), std::string::npos);
}

TEST(AgentSocketClient, Parse) {
    struct Good {
        std::string data;
        int status;
        std::string body;
    };
    // The body is whatever follows the first blank line, so a later one stays in it (third case),
    // and a Content-Length of 999 over two bytes is not held against the reply. The last case
    // allows an empty line before the status line and doubled spaces within it.
    const Good good[] = {
        {"HTTP/1.1 200 OK\r\n\r\n{\"ok\":true}", 200, "{\"ok\":true}"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 999\r\n\r\n{}", 200, "{}"},
        {"HTTP/1.1 404 Not Found\r\nX: y\r\n\r\nab\r\n\r\ncd", 404, "ab\r\n\r\ncd"},
        {"\r\nHTTP/1.1  413  Too Large\r\n\r\n", 413, ""},
    };
    for (const auto& g : good) {
        auto r = AgentSocketClient::parse(g.data);
        EXPECT_EQ(r.statusCode, g.status);
        EXPECT_EQ(r.body, g.body);
    }
    // In order: no blank line after the head, no number after the version, nothing after the
    // version, an empty head, and a status that is not all digits.
    for (const std::string bad : {"HTTP/1.1 200 OK\r\n{}", "HTTP/1.1 OK\r\n\r\n{}", "HTTP/1.1\r\n\r\n", "\r\n\r\n",
                                  "HTTP/1.1 2x0 OK\r\n\r\n"}) {
        SCOPED_TRACE(bad);
        try {
            AgentSocketClient::parse(bad);
            ADD_FAILURE();
        } catch (const AgentSocketClientError& e) {
            EXPECT_EQ(e.which(), Case::malformedResponse);
            EXPECT_EQ(e.message(), "Something answered on Pelorin's socket, but not with a reply Pelorin would send.");
        }
    }
}

class AgentSocketClientFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run side by side apart, and removing the folder
        // first clears what an ended process with the same id left. The short name leaves room for
        // the file names within the 107 bytes of a socket path.
        folder_ = "/tmp/pcs-" + std::to_string(::getpid());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    Case failureAt(const std::string& path) {
        try {
            AgentSocketClient::send("GET", "/v1/status", "", path, 1);
        } catch (const AgentSocketClientError& e) {
            return e.which();
        }
        ADD_FAILURE() << "no failure";
        return Case::readFailed;
    }
    std::string folder_;
};

TEST_F(AgentSocketClientFiles, ConnectFailures) {
    const std::string missing = folder_ + "/agent.sock";
    EXPECT_EQ(failureAt(missing), Case::notRunning);
    try {
        AgentSocketClient::connect(missing, 0);
    } catch (const AgentSocketClientError& e) {
        EXPECT_TRUE(e.isRemediedByLaunching());
        EXPECT_EQ(e.message(), "Pelorin is not running: there is no socket at " + missing +
                                   ". Open Pelorin and try again. If it is already open, look in its Log for \u201C"
                                   "Agent Access Unavailable\u201D, and check that this shell's HOME is your real home folder.");
    }
    // A stale socket and a plain file both count as nothing listening.
    const std::string stale = folder_ + "/stale.sock";
    // Bind creates the socket file and closing the descriptor does not remove it, so the path
    // exists with nobody behind it.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying at most size - 1 bytes leaves the last byte of the zeroed address as terminator.
    std::strncpy(address.sun_path, stale.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    EXPECT_EQ(failureAt(stale), Case::notListening);
    std::ofstream(folder_ + "/plain") << "x";
    EXPECT_EQ(failureAt(folder_ + "/plain"), Case::notListening);
    EXPECT_FALSE(AgentSocketClient::isListening(stale));
    EXPECT_FALSE(AgentSocketClient::isListening(missing));

    // 107 bytes (all sun_path holds) are tried and here find nothing; 108
    // bytes, counted in UTF-8, are refused.
    std::string base = folder_ + "/";
    std::string at107 = base + std::string(107 - base.size(), 'a');
    EXPECT_EQ(failureAt(at107), Case::notRunning);
    // 106 bytes and a two-byte é make 108 bytes but only 107 characters, so a limit counted in
    // characters would let this path through.
    std::string at108 = base + std::string(106 - base.size(), 'a') + "é";
    ASSERT_EQ(at108.size(), 108u);
    try {
        AgentSocketClient::connect(at108, 0);
        ADD_FAILURE();
    } catch (const AgentSocketClientError& e) {
        EXPECT_EQ(e.which(), Case::pathTooLong);
        EXPECT_FALSE(e.isRemediedByLaunching());
        EXPECT_EQ(e.message(), "That socket path is too long. The limit is 107 characters:\n\n" + at108);
    }
}

TEST_F(AgentSocketClientFiles, ExchangeWithAServerThatClosesEarly) {
    const std::string path = folder_ + "/s.sock";
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    // The socket listens already, so a client that connects before accept runs waits in the
    // backlog. Each reply takes one connection, and closing it is what ends the client's read.
    std::thread server([&] {
        // First: a full reply. Second: a head without its blank line.
        for (const std::string reply : {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", "HTTP/1.1 200 OK\r\n"}) {
            int c = ::accept(listener, nullptr, nullptr);
            char buffer[4096];
            (void)::read(c, buffer, sizeof buffer);
            (void)::write(c, reply.data(), reply.size());
            ::close(c);
        }
    });
    auto response = AgentSocketClient::send("GET", "/v1/status", "", path, 5);
    EXPECT_EQ(response, (AgentSocketResponse{200, "{}"}));
    // The server closes after the status line, so reading ends normally and it is parsing that
    // fails for want of a blank line.
    EXPECT_THROW(AgentSocketClient::send("GET", "/v1/status", "", path, 5), AgentSocketClientError);
    server.join();
    ::close(listener);
}

// A server of another user could answer in Pelorin's name; the client finds
// out who serves the socket before it sends a byte.
TEST_F(AgentSocketClientFiles, ServerOfAnotherUserIsRefusedBeforeAnythingIsSent) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to serve a socket as another user";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody || nobody->pw_uid == 0) GTEST_SKIP() << "no unprivileged user to serve as";
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;

    const std::string path = folder_ + "/agent.sock";
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // Bound before the fork, while still root: the other user may have no right to create a file
    // in this folder.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The group changes first, since setgid would be refused once root is given up. The child
    // leaves through _exit, so it never runs the fixture's teardown, which would remove the
    // folder.
    if (child == 0) {
        // The credentials a client sees are those of the process that listens.
        if (::setgid(gid) != 0 || ::setuid(uid) != 0 || ::listen(listener, 4) != 0) ::_exit(1);
        char ready = 'r';
        (void)!::write(report[1], &ready, 1);
        int c = ::accept(listener, nullptr, nullptr);
        std::size_t received = 0;
        char buffer[4096];
        // Runs until the client closes its end, so the count is final when it is reported.
        for (ssize_t n; (n = ::read(c, buffer, sizeof buffer)) > 0;) received += static_cast<std::size_t>(n);
        (void)!::write(report[1], &received, sizeof received);
        // The client has gone: the reply may meet a closed socket.
        const std::string reply = "HTTP/1.1 200 OK\r\n\r\n{}";
        (void)!::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::_exit(0);
    }
    ::close(report[1]);
    char ready = 0;
    // Waits until the child listens; connecting sooner would give notListening. The parent has
    // closed its write end, so a child that exits early ends this read with 0 instead of leaving
    // it blocked.
    ASSERT_EQ(::read(report[0], &ready, 1), 1);

    try {
        AgentSocketClient::send("GET", "/v1/status", "", path, 5);
        ADD_FAILURE() << "a server of another user was spoken to";
    } catch (const AgentSocketClientError& e) {
        EXPECT_EQ(e.which(), Case::servedByAnotherUser);
        EXPECT_FALSE(e.isRemediedByLaunching());
        EXPECT_EQ(e.message(), "The socket at " + path + " is served by a process of another user (uid " +
                                   std::to_string(uid) +
                                   "), not by your Pelorin, so nothing was sent to it. Check that this shell's HOME "
                                   "and XDG_DATA_HOME are your own folders.");
    }
    // Starts at a value the test does not expect, so a failed read cannot pass for zero bytes
    // received.
    std::size_t received = 99;
    EXPECT_EQ(::read(report[0], &received, sizeof received), static_cast<ssize_t>(sizeof received));
    EXPECT_EQ(received, 0u);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(report[0]);
    ::close(listener);
}

} // namespace
} // namespace pelorin
