/*
 * Runs the client inside the test process, with string streams in place of the terminal, and
 * checks exit codes and which stream gets the text. The fixture's tests talk to a small server
 * program over a socket in a folder of their own, either started beforehand or launched by the
 * client as if it were the application. Environment variables tell the client what to launch and
 * the launched server where to listen, so they are cleared before and after each of these tests.
 * The remaining tests call exchange, timeout and helpText directly and need no server.
 */
#include "cli/AgentCLIRunner.h"

#include "agent/wire/AgentSocketPath.h"
#include "cli/AgentCLIArguments.h"
#include "platform/InstanceLock.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include "BuildPaths.h"
#include "platform/testing/Eventually.h"

extern char** environ;

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// Plays two parts: startServer gives it the socket as an argument, while as the launched
// application it gets no arguments and learns the socket from PELORIN_TEST_SOCKET.
const std::string kTestServer = std::string(PELORIN_BINARY_DIR) + "/src/agent/testing/agent_test_server";

class AgentCLIRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart, the counter the tests
        // within one, as in /tmp/pcr-4711-0 and /tmp/pcr-4711-1. The name is short because a Unix
        // socket address on Linux holds only about 108 bytes.
        folder_ = "/tmp/pcr-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++);
        // An earlier process with the same id may have left its folder behind.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        socket_ = folder_ + "/agent.sock";
        ::unsetenv("PELORIN_APP");
        ::unsetenv("PELORIN_TEST_SOCKET");
        ::unsetenv("PELORIN_TEST_PIDFILE");
    }
    void TearDown() override {
        // The pid comes from startServer or from the pid file of a launched server, which is a
        // child of this process too, since run spawns it from here; so waitpid can collect either.
        // The check matters: kill with pid 0 would signal the test's own process group.
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            ::waitpid(server_, nullptr, 0);
        }
        ::unsetenv("PELORIN_APP");
        ::unsetenv("PELORIN_TEST_SOCKET");
        ::unsetenv("PELORIN_TEST_PIDFILE");
        fs::remove_all(folder_);
    }

    void startServer() {
        std::string arg0 = kTestServer, arg1 = socket_;
        char* argv[] = {arg0.data(), arg1.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        ASSERT_EQ(::posix_spawn(&server_, kTestServer.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The spawn returns before the server listens. Without this wait the first request could
        // find no socket.
        ASSERT_TRUE(testing::eventually([&] { return AgentSocketClient::isListening(socket_); },
                                        testing::eventuallyDeadline, std::chrono::milliseconds(25)));
    }

    struct Run {
        AgentCLIExit exit;
        std::string out, err;
    };
    // Adds the test's own socket to the command, so that no request goes to an application the
    // developer has running. With terminal true the reply comes as words, with false as JSON.
    Run run(std::vector<std::string> args, bool terminal = true) {
        args.push_back("--socket");
        args.push_back(socket_);
        std::ostringstream out, err;
        auto exit = AgentCLIRunner::run(args, "/work/site", terminal, out, err);
        return {exit, out.str(), err.str()};
    }

    // Static because GoogleTest makes a new fixture object for each test.
    static inline int counter_ = 0;
    std::string folder_, socket_;
    pid_t server_ = 0;
};

TEST_F(AgentCLIRunnerTest, ExitCodesAgainstARealServer) {
    startServer();
    struct Case {
        std::vector<std::string> args;
        AgentCLIExit exit;
        // Names the one stream that must hold text; the other must be empty.
        bool toStderr;
    };
    // The fourth row mixes a failing path with one that times out and expects timedOut, so the
    // expired wait outranks the failed file. Failed and expired work is still reported on the
    // normal output; only a refusal and bad arguments use the error stream.
    const Case cases[] = {
        {{"status"}, AgentCLIExit::success, false},
        {{"process", "/a.scss"}, AgentCLIExit::success, false},
        {{"process", "/a.scss", "/b-error.scss"}, AgentCLIExit::completedWithErrors, false},
        {{"process", "/b-error.scss", "/c-timeout.scss"}, AgentCLIExit::timedOut, false},
        {{"remove", "/p"}, AgentCLIExit::refused, true},
        {{"frob"}, AgentCLIExit::usage, true},
        {{"--help"}, AgentCLIExit::success, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        auto r = run(c.args);
        EXPECT_EQ(r.exit, c.exit);
        EXPECT_EQ(r.err.empty(), !c.toStderr) << r.err;
        EXPECT_EQ(r.out.empty(), c.toStderr) << r.out;
        EXPECT_EQ((c.toStderr ? r.err : r.out).back(), '\n');
    }
    auto status = run({"status"});
    EXPECT_EQ(status.out, "Projects: 1    Frameworks: 0\nIndexing: no    Compiling: no    Watching: on\nLog cursor: 42\n");
    auto refused = run({"remove", "/p"});
    EXPECT_EQ(refused.err, "There is no project at \"/p\".\n");
    // As JSON (also the default when output is not a terminal): the body as sent.
    auto json = run({"status"}, false);
    EXPECT_EQ(nlohmann::json::parse(json.out)["result"]["logCursor"], 42);
    auto refusedJson = run({"remove", "/p", "--json"});
    // The refusal is read from the error stream: asking for JSON changes its form, not where it
    // goes.
    EXPECT_EQ(nlohmann::json::parse(refusedJson.err)["error"]["code"], "noProject");
    EXPECT_EQ(run({"version"}).out, "1\n");
}

TEST_F(AgentCLIRunnerTest, UnreachableWithoutLaunching) {
    // A fake application that would start a server: --no-launch must not run it.
    ::setenv("PELORIN_APP", kTestServer.c_str(), 1);
    ::setenv("PELORIN_TEST_SOCKET", socket_.c_str(), 1);
    auto r = run({"status", "--no-launch"});
    EXPECT_EQ(r.exit, AgentCLIExit::unreachable);
    // rfind with position 0 tests only how the message starts, so more may follow.
    EXPECT_EQ(r.err.rfind("Pelorin is not running: there is no socket at " + socket_, 0), 0u);
    // Gives a server launched by mistake time to create its socket; an immediate check could pass
    // too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(socket_));
}

TEST_F(AgentCLIRunnerTest, LaunchesTheApplicationOnceAndRetries) {
    const std::string pidFile = folder_ + "/pid";
    // A copy of its own, so that a test server another test runs is not
    // taken for the running application.
    const std::string app = folder_ + "/pelorin-app";
    fs::copy_file(kTestServer, app);
    ::setenv("PELORIN_APP", app.c_str(), 1);
    ::setenv("PELORIN_TEST_SOCKET", socket_.c_str(), 1);
    ::setenv("PELORIN_TEST_PIDFILE", pidFile.c_str(), 1);
    // Nothing listens yet, so the first send fails, the client launches the copy, and the second
    // send brings the reply.
    auto r = run({"status"});
    EXPECT_EQ(r.exit, AgentCLIExit::success) << r.err;
    EXPECT_NE(r.out.find("Log cursor: 42"), std::string::npos);
    std::ifstream in(pidFile);
    in >> server_;
    // Has to stop the test here, because getsid(0) would ask about the test process itself.
    ASSERT_GT(server_, 0);
    // The application runs in a session of its own.
    EXPECT_EQ(::getsid(server_), server_);
}

TEST_F(AgentCLIRunnerTest, OnlyTheHolderOfThisDataFoldersLockCountsAsRunning) {
    const char* before = std::getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate the text getenv pointed to. Afterwards the old pointer
    // serves only to tell whether the variable was set.
    const std::string kept = before ? before : "";
    ::setenv("XDG_DATA_HOME", (folder_ + "/mine").c_str(), 1);
    // Asked for after the variable is set, so the path lies below the test's own folder.
    const fs::path mine = fs::path(AgentSocketPath::instanceLock());
    // The same path below another root: mine/a/lock becomes other/a/lock.
    const fs::path other = fs::path(folder_) / "other" / mine.lexically_relative(folder_ + "/mine");
    fs::create_directories(mine.parent_path());
    fs::create_directories(other.parent_path());
    EXPECT_FALSE(AgentCLIRunner::isPelorinRunning());
    {
        // Another data folder's application.
        InstanceLock elsewhere(other);
        ASSERT_TRUE(elsewhere.isHeld());
        EXPECT_FALSE(AgentCLIRunner::isPelorinRunning());
    }
    {
        // The holder is this very process, and the lock must count as held all the same.
        InstanceLock held(mine);
        ASSERT_TRUE(held.isHeld());
        EXPECT_TRUE(AgentCLIRunner::isPelorinRunning());
    }
    // Free again once its holder let go.
    EXPECT_FALSE(AgentCLIRunner::isPelorinRunning());
    // An unset variable is not the same as an empty one, so it is removed again and not set to an
    // empty text.
    if (before)
        ::setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

TEST_F(AgentCLIRunnerTest, LaunchFailures) {
    ::setenv("PELORIN_APP", (folder_ + "/no-such-app").c_str(), 1);
    auto r = run({"status"});
    EXPECT_EQ(r.exit, AgentCLIExit::unreachable);
    // The launch complaint comes first, since it is written before the second send fails and adds
    // its own message.
    EXPECT_EQ(r.err.rfind("Pelorin could not be launched: No such file or directory\n", 0), 0u) << r.err;
    // An application that exits at once is not waited for the full 25 seconds.
    std::ofstream(folder_ + "/quits") << "#!/bin/sh\nexit 0\n";
    fs::permissions(folder_ + "/quits", fs::perms::owner_all);
    ::setenv("PELORIN_APP", (folder_ + "/quits").c_str(), 1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run({"status"}).exit, AgentCLIExit::unreachable);
    // The limit lies below the 25 seconds of a full wait but leaves a slow machine plenty of room.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(AgentCLIRunner, ExchangeRetriesOnlyOnce) {
    int sends = 0, launches = 0;
    auto failing = [&]() -> AgentSocketResponse {
        ++sends;
        throw AgentSocketClientError::notRunning("/s");
    };
    EXPECT_THROW(AgentCLIRunner::exchange(true, failing, [&] { ++launches; }), AgentSocketClientError);
    EXPECT_EQ(sends, 2);
    EXPECT_EQ(launches, 1);
    sends = launches = 0;
    // The same failure, but with launching not allowed: the first error comes straight through.
    EXPECT_THROW(AgentCLIRunner::exchange(false, failing, [&] { ++launches; }), AgentSocketClientError);
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(launches, 0);
    // A kind of failure that launching does not cure, so even with launching allowed there is one
    // send. The launch count is still 0 from the case before.
    auto denied = [&]() -> AgentSocketResponse {
        ++sends;
        throw AgentSocketClientError::accessDenied("/s", "Permission denied");
    };
    sends = 0;
    EXPECT_THROW(AgentCLIRunner::exchange(true, denied, [&] { ++launches; }), AgentSocketClientError);
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(launches, 0);
}

// Only a number inside an object counts. The other three fall back to 600: a number written as a
// string, a body that does not parse, and valid JSON that is an array.
TEST(AgentCLIRunner, TimeoutFromBody) {
    EXPECT_EQ(AgentCLIRunner::timeout(R"({"timeoutSeconds":12.5})"), 12.5);
    EXPECT_EQ(AgentCLIRunner::timeout(R"({"timeoutSeconds":"12"})"), 600);
    EXPECT_EQ(AgentCLIRunner::timeout(""), 600);
    EXPECT_EQ(AgentCLIRunner::timeout("[1]"), 600);
}

TEST(AgentCLIRunner, HelpText) {
    const auto& help = AgentCLIRunner::helpText();
    EXPECT_EQ(help.rfind("pelorin \u2014 drive Pelorin from the command line.\n", 0), 0u);
    EXPECT_NE(help.find("  --timeout <seconds>        How long to wait. Default 600.\n"), std::string::npos);
    EXPECT_NE(help.find("  2  bad arguments                   5  understood and refused\n\nWORTH KNOWING\n"), std::string::npos);
    // run adds the final line break itself.
    EXPECT_NE(help.back(), '\n');
    // Thirty-five paragraphs, each indented, none wider than 102 columns.
    auto worth = help.substr(help.find("WORTH KNOWING\n") + 14);
    // Starts at 1 because blank lines stand between paragraphs: 34 of them make 35.
    int paragraphs = 1;
    std::istringstream lines(worth);
    std::string line, previous = "x";
    while (std::getline(lines, line)) {
        if (line.empty()) ++paragraphs;
        else EXPECT_EQ(line.rfind("  ", 0), 0u) << line;
        EXPECT_LE(line.size(), 102u + 4u) << line;  // a few multi-byte characters
    }
    EXPECT_EQ(paragraphs, 35);
}

// The help offers a folder after a command only where the command takes one.
TEST(AgentCLIRunner, HelpOffersOnlyFormsThatParse) {
    const auto& help = AgentCLIRunner::helpText();
    for (const char* command : {"settings", "files", "collections", "build", "refresh", "enable", "move"}) {
        SCOPED_TRACE(command);
        bool parses = true;
        try {
            // Only whether the words parse matters here; nothing is sent.
            AgentCLIArguments::action({command, "./site"}, "/work");
        } catch (const AgentCLIUsageError&) {
            parses = false;
        }
        // The line break and two spaces tie the match to the start of a help line, so a command
        // named in the middle of a sentence does not count.
        const bool offered = help.find("\n  " + std::string(command) + " [<path>]") != std::string::npos ||
                             help.find("\n  " + std::string(command) + " <path>") != std::string::npos;
        // Works both ways: the help must not offer a folder the parser refuses, nor leave out one
        // it accepts.
        EXPECT_EQ(offered, parses);
    }
}

} // namespace
} // namespace pelorin
