#include "agent/AgentServer.h"
#include "agent/AgentHTTPHandler.h"
#include "agent/testing/AgentEchoExecutor.h"
#include "platform/MainLoop.h"
#include "platform/testing/Eventually.h"
#include "platform/testing/LoopTesting.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>
#include "BuildPaths.h"

extern char** environ;

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct CommandResult {
    int exitCode = -1;
    std::string output;
};

CommandResult runCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return result;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

struct HttpReply {
    int status = 0;
    std::string head;
    std::string body;
};

HttpReply parseReply(const std::string& raw) {
    HttpReply reply;
    auto end = raw.find("\r\n\r\n");
    if (end == std::string::npos) return reply;
    reply.head = raw.substr(0, end + 2);
    reply.body = raw.substr(end + 4);
    if (reply.head.size() > 12) reply.status = std::stoi(reply.head.substr(9, 3));
    return reply;
}

// A connection to the socket at `path` (-1 when refused); reads wait at most
// `readSeconds` (0: for ever), so that a server that never answers fails the
// test instead of hanging it.
int connectTo(const std::string& path, long readSeconds = 30) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (readSeconds > 0) {
        timeval wait{readSeconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads until the server closes, and closes the descriptor.
std::string readToEnd(int fd) {
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return out;
}

// Sends raw bytes over the socket and reads until the server closes.
std::string exchangeRaw(const std::string& path, const std::string& bytes) {
    int fd = connectTo(path);
    if (fd < 0) return "connect failed";
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return readToEnd(fd);
}

// A settings request naming a file of its own, which the echoing executor
// sends back.
std::string settingsRequest(int i) {
    const std::string body = "{\"path\":\"/site/file-" + std::to_string(i) + ".scss\"}";
    return "POST /v1/settings HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

class AgentServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = "/tmp/pas-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++);
        fs::remove_all(folder_);
        socket_ = folder_ + "/app/agent.sock";
        executor_ = std::make_shared<AgentEchoExecutor>();
    }
    void TearDown() override {
        server_.reset();
        std::error_code ec;
        fs::permissions(folder_, fs::perms::owner_all, ec);
        fs::remove_all(folder_, ec);
    }

    AgentServer& startServer() {
        server_ = std::make_unique<AgentServer>(executor_);
        server_->start(socket_);
        return *server_;
    }

    HttpReply curl(const std::string& args, const std::string& target) {
        auto result = runCommand("curl -s -i --unix-socket '" + socket_ + "' " + args + " 'http://localhost" + target + "'");
        return parseReply(result.output);
    }

    static inline int counter_ = 0;
    std::string folder_;
    std::string socket_;
    std::shared_ptr<AgentEchoExecutor> executor_;
    std::unique_ptr<AgentServer> server_;
};

TEST_F(AgentServerTest, SocketIsPrivateAndServesJson) {
    auto& server = startServer();
    EXPECT_TRUE(server.isRunning());
    EXPECT_EQ(server.socketPath(), socket_);
    struct stat st {};
    ASSERT_EQ(::stat(socket_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((folder_ + "/app").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    auto status = curl("", "/v1/status");
    EXPECT_EQ(status.status, 200);
    EXPECT_EQ(Json::parse(status.body)["result"]["logCursor"], 42);

    auto missing = curl("", "/v1/nothing");
    EXPECT_EQ(missing.status, 404);
    EXPECT_NE(missing.head.find("Connection: close\r\n"), std::string::npos);
    EXPECT_NE(missing.head.find("Content-Type: application/json; charset=utf-8\r\n"), std::string::npos);
    auto envelope = Json::parse(missing.body);
    EXPECT_EQ(envelope["ok"], false);
    EXPECT_EQ(envelope["error"]["code"], "unknownEndpoint");

    // Keep-alive asked for or not, the connection ends after the reply.
    auto kept = curl("-H 'Connection: keep-alive'", "/v1/projects");
    EXPECT_NE(kept.head.find("Connection: close\r\n"), std::string::npos);

    // HEAD: same status and length as GET, no body.
    auto head = curl("-I", "/v1/status");
    EXPECT_EQ(head.status, 200);
    EXPECT_NE(head.head.find("Content-Length: " + std::to_string(status.body.size())), std::string::npos);
    EXPECT_TRUE(head.body.empty());
}

TEST_F(AgentServerTest, BodyLimitAndGarbage) {
    startServer();
    const std::size_t limit = 1048576;
    const std::string file = folder_ + "/body";
    for (std::size_t size : {limit, limit + 1}) {
        SCOPED_TRACE(size);
        std::ofstream(file, std::ios::binary) << "{\"path\":\"" << std::string(size - 11, 'a') << "\"}";
        auto reply = curl("-X POST --data-binary @'" + file + "'", "/v1/settings");
        if (size == limit) {
            EXPECT_EQ(reply.status, 200);
            EXPECT_EQ(Json::parse(reply.body)["result"]["command"], "settings");
        } else {
            EXPECT_EQ(reply.status, 413);
            EXPECT_EQ(Json::parse(reply.body)["error"]["code"], "bodyTooLarge");
            EXPECT_EQ(Json::parse(reply.body)["error"]["message"], "A request body may be at most 1048576 bytes.");
        }
    }
    auto garbage = parseReply(exchangeRaw(socket_, "this is not http\r\n\r\n"));
    EXPECT_EQ(garbage.status, 400);
    EXPECT_TRUE(garbage.body.empty());
    EXPECT_NE(garbage.head.find("Content-Length: 0"), std::string::npos);

    // Two requests back to back: only the first is answered.
    std::string two = "GET /v1/status HTTP/1.1\r\nHost: x\r\n\r\nGET /v1/projects HTTP/1.1\r\nHost: x\r\n\r\n";
    std::string raw = exchangeRaw(socket_, two);
    EXPECT_EQ(raw.find("HTTP/1.1", 1), std::string::npos);
    EXPECT_NE(raw.find("logCursor"), std::string::npos);
}

TEST_F(AgentServerTest, IdleConnectionsAreClosed) {
    server_ = std::make_unique<AgentServer>(executor_);
    server_->setIdleTimeoutForTesting(1);
    server_->start(socket_);
    // Connect and send nothing: the server hangs up on its own.
    auto start = std::chrono::steady_clock::now();
    std::string raw = exchangeRaw(socket_, "");
    EXPECT_TRUE(raw.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// A slow command does not hold up other connections.
class HoldingExecutor : public AgentCommandExecutor {
public:
    void execute(AgentCommand command, Completion completion) override {
        if (command.kind == AgentCommandKind::waitForQuiet) {
            std::lock_guard lock(mutex);
            held = std::move(completion);
            cv.notify_all();
            return;
        }
        completion(AgentEchoExecutor::replyFor(command));
    }
    std::mutex mutex;
    std::condition_variable cv;
    Completion held;
};

TEST_F(AgentServerTest, SlowCommandsDoNotBlockOthers) {
    auto executor = std::make_shared<HoldingExecutor>();
    AgentServer server(executor);
    server.start(socket_);
    std::string slowReply;
    std::thread slow([&] { slowReply = exchangeRaw(socket_, "POST /v1/wait HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"); });
    {
        std::unique_lock lock(executor->mutex);
        ASSERT_TRUE(executor->cv.wait_for(lock, std::chrono::seconds(10), [&] { return bool(executor->held); }));
    }
    EXPECT_EQ(curl("", "/v1/status").status, 200);
    AgentCommandExecutor::Completion held;
    {
        std::lock_guard lock(executor->mutex);
        held = std::exchange(executor->held, nullptr);
    }
    // The completion holds the connection, which holds the executor: drop it
    // once answered so the executor does not keep it alive in a cycle.
    held(AgentReply::success(AgentEmptyResult{}));
    held = nullptr;
    slow.join();
    EXPECT_NE(slowReply.find("{\"ok\":true,\"result\":{}}"), std::string::npos);
    server.stop();
}

// Answers a wait with a reply far larger than a socket's buffer, on the
// network thread that asked or from a thread of its own; the rest as the
// echo executor does.
class LargeReplyExecutor : public AgentCommandExecutor {
public:
    explicit LargeReplyExecutor(bool fromOtherThread) : fromOtherThread_(fromOtherThread) {}
    ~LargeReplyExecutor() override {
        for (auto& thread : threads_) thread.join();
    }
    void execute(AgentCommand command, Completion completion) override {
        if (command.kind != AgentCommandKind::waitForQuiet) {
            completion(AgentEchoExecutor::replyFor(command));
            return;
        }
        if (!fromOtherThread_) {
            completion(reply());
            return;
        }
        std::lock_guard lock(mutex_);
        threads_.emplace_back([completion = std::move(completion)]() mutable {
            completion(reply());
            completion = nullptr;
        });
    }
    // Every position's text differs, so that a piece sent twice, left out
    // or out of order shows.
    static AgentReply reply() {
        std::string body = "{\"ok\":true,\"result\":\"";
        for (int i = 0; body.size() < std::size_t{3} * 1024 * 1024; ++i) body += std::to_string(i) + ',';
        body += "\"}";
        return AgentReply{200, std::move(body)};
    }

private:
    bool fromOtherThread_;
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

// A reply too large for the socket's buffer reaches a client that does not
// read for a while whole and in order, whichever thread made it, and other
// clients are answered in the meantime.
TEST_F(AgentServerTest, LargeRepliesReachAClientThatReadsLateWhole) {
    for (const bool fromOtherThread : {false, true}) {
        SCOPED_TRACE(fromOtherThread ? "reply made on another thread" : "reply made on the network thread");
        AgentServer server(std::make_shared<LargeReplyExecutor>(fromOtherThread));
        server.start(socket_);
        const int slow = connectTo(socket_);
        ASSERT_GE(slow, 0);
        const std::string request = "POST /v1/wait HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n";
        ASSERT_EQ(::send(slow, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        // Its reply has filled the socket's buffer; status requests on every
        // network thread are still answered.
        char first;
        ASSERT_EQ(::recv(slow, &first, 1, MSG_PEEK), 1);
        for (int i = 0; i < 2 * AgentServer::threadCount; ++i)
            EXPECT_EQ(parseReply(exchangeRaw(socket_, "GET /v1/status HTTP/1.1\r\nHost: x\r\n\r\n")).status, 200);
        std::string raw;
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(slow, buffer, sizeof buffer)) > 0) raw.append(buffer, static_cast<std::size_t>(n));
        ::close(slow);
        EXPECT_TRUE(raw == AgentHTTPHandler::responseBytes(LargeReplyExecutor::reply(), false))
            << raw.size() << " bytes came";
        server.stop();
    }
}

// Many clients that connect and send their whole request at once, faster
// than they are accepted: each gets the answer to its own request.
TEST_F(AgentServerTest, ABurstOfClientsIsEachAnsweredItsOwnRequest) {
    startServer();
    constexpr int clients = 200;
    std::vector<int> fds;
    for (int i = 0; i < clients; ++i) {
        const std::string request =
            i % 2 == 0 ? std::string("GET /v1/status HTTP/1.1\r\nHost: x\r\n\r\n") : settingsRequest(i);
        const int fd = connectTo(socket_);
        ASSERT_GE(fd, 0) << "client " << i;
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        fds.push_back(fd);
    }
    const std::string status = AgentHTTPHandler::responseBytes(
        AgentEchoExecutor::replyFor(AgentCommand{AgentCommandKind::status, {}}), false);
    for (int i = 0; i < clients; ++i) {
        SCOPED_TRACE(i);
        const std::string raw = readToEnd(fds[static_cast<std::size_t>(i)]);
        if (i % 2 == 0) {
            EXPECT_EQ(raw, status);
            continue;
        }
        HttpReply reply = parseReply(raw);
        ASSERT_EQ(reply.status, 200);
        const Json request = Json::parse(Json::parse(reply.body)["result"]["request"].get<std::string>());
        EXPECT_EQ(request["path"], "/site/file-" + std::to_string(i) + ".scss");
    }
}

// Requests that arrive a piece at a time on many connections at once, the
// pieces of all of them interleaved: each connection is answered for the
// request it sent, whole, and for no other.
TEST_F(AgentServerTest, RequestsArrivingInPiecesOnManyConnectionsAreEachReadWhole) {
    startServer();
    constexpr int connections = 24;
    std::vector<int> fds;
    std::vector<std::vector<std::string>> pieces;
    for (int i = 0; i < connections; ++i) {
        const std::string request = settingsRequest(i);
        // Cut inside the head, at its end and inside the body.
        const std::size_t head = request.find("\r\n\r\n");
        pieces.push_back({request.substr(0, 7), request.substr(7, head + 2 - 7), request.substr(head + 2, 10),
                          request.substr(head + 12)});
        int fd = connectTo(socket_);
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
    }
    for (std::size_t piece = 0; piece < 4; ++piece) {
        for (int i = 0; i < connections; ++i) {
            const std::string& bytes = pieces[static_cast<std::size_t>(i)][piece];
            ASSERT_EQ(::send(fds[static_cast<std::size_t>(i)], bytes.data(), bytes.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(bytes.size()));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (int i = 0; i < connections; ++i) {
        SCOPED_TRACE(i);
        const std::string raw = readToEnd(fds[static_cast<std::size_t>(i)]);
        HttpReply reply = parseReply(raw);
        ASSERT_EQ(reply.status, 200);
        const Json request = Json::parse(Json::parse(reply.body)["result"]["request"].get<std::string>());
        EXPECT_EQ(request["path"], "/site/file-" + std::to_string(i) + ".scss");
    }
}

// Connections are spread over the network threads; stopping closes those
// open on every one of them, and each is answered when its request ends.
TEST_F(AgentServerTest, StopClosesTheOpenConnectionsOfEveryThread) {
    AgentServer& server = startServer();
    constexpr int count = 4 * AgentServer::threadCount;
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
        int fd = connectTo(socket_, 10);
        ASSERT_GE(fd, 0);
        // Half a request: the connection stays open, waiting for the rest.
        const std::string head = "GET /v1/status HTTP/1.1\r\nHost: x\r\n";
        ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
        fds.push_back(fd);
    }
    // Half of them finish their request and get their answer.
    for (int i = 0; i < count; i += 2) {
        ::send(fds[static_cast<std::size_t>(i)], "\r\n", 2, MSG_NOSIGNAL);
        std::string out;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fds[static_cast<std::size_t>(i)], buffer, sizeof buffer)) > 0)
            out.append(buffer, static_cast<std::size_t>(n));
        EXPECT_EQ(parseReply(out).status, 200) << "connection " << i;
    }
    const auto start = std::chrono::steady_clock::now();
    server.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    for (int i = 1; i < count; i += 2) {
        char c;
        EXPECT_EQ(::read(fds[static_cast<std::size_t>(i)], &c, 1), 0) << "connection " << i << " was left open";
    }
    for (int fd : fds) ::close(fd);
    EXPECT_FALSE(fs::exists(socket_));
}

// A command that does not answer in time: its connection gets a 503 and is
// closed; the late reply goes nowhere.
TEST_F(AgentServerTest, CommandsThatRunTooLongAreAnswered503) {
    auto executor = std::make_shared<HoldingExecutor>();
    AgentServer server(executor);
    server.setCommandTimeLimitForTesting(std::chrono::milliseconds(300));
    server.start(socket_);
    auto start = std::chrono::steady_clock::now();
    auto reply = parseReply(exchangeRaw(socket_, "POST /v1/wait HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(reply.status, 503);
    auto envelope = Json::parse(reply.body);
    EXPECT_EQ(envelope["ok"], false);
    EXPECT_EQ(envelope["error"]["code"], "commandTimedOut");
    EXPECT_EQ(envelope["error"]["message"],
              "Pelorin did not answer within 1 second. The command may still be running; ask GET /v1/status to see what "
              "Pelorin is doing.");
    AgentCommandExecutor::Completion held;
    {
        std::lock_guard lock(executor->mutex);
        held = std::exchange(executor->held, nullptr);
    }
    ASSERT_TRUE(held);
    held(AgentReply::success(AgentEmptyResult{}));
    held = nullptr;
    // Quick commands are answered as before.
    EXPECT_EQ(curl("", "/v1/status").status, 200);
    server.stop();
}

TEST(AgentServerLimits, ACommandMayRunForItsOwnTimeOutPlusAMargin) {
    struct Case {
        AgentCommand command;
        std::int64_t seconds;
    };
    AgentSkipFoldersRequest endless;
    endless.timeoutSeconds = std::numeric_limits<double>::infinity();
    AgentSkipFoldersRequest huge;
    huge.timeoutSeconds = 1e300;
    const Case cases[] = {
        {AgentCommand{AgentCommandKind::status, {}}, 660},
        {AgentCommand{AgentCommandKind::setFile, AgentFilePatch{}}, 660},
        {AgentCommand{AgentCommandKind::waitForQuiet, AgentWaitRequest(std::nullopt, std::nullopt, 400, 5)}, 660},
        {AgentCommand{AgentCommandKind::waitForQuiet, AgentWaitRequest(std::nullopt, std::nullopt, 400, 1000.5)}, 1061},
        {AgentCommand{AgentCommandKind::build, AgentBuildRequest("/p", std::nullopt, true, 86400)}, 86460},
        {AgentCommand{AgentCommandKind::skipFolders, huge}, 86460},
        {AgentCommand{AgentCommandKind::skipFolders, endless}, 86460},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(name(c.command.kind)));
        EXPECT_EQ(AgentServer::commandTimeLimit(c.command).count(), c.seconds);
    }
}

// Above the connection limit a request is answered 503 with the usual
// envelope; once connections close, requests are served again.
TEST_F(AgentServerTest, ConnectionsAboveTheLimitAreAnswered503) {
    server_ = std::make_unique<AgentServer>(executor_);
    server_->setMaximumConnectionsForTesting(2);
    // The idle connections are not closed to make room, however slowly the
    // client below starts.
    server_->setEvictableAfterForTesting(std::chrono::hours(1));
    server_->start(socket_);
    std::vector<int> idle;
    for (int i = 0; i < 2; ++i) {
        int fd = connectTo(socket_, 0);
        ASSERT_GE(fd, 0);
        idle.push_back(fd);
    }
    auto busy = curl("-X POST -d '{}'", "/v1/process");
    EXPECT_EQ(busy.status, 503);
    EXPECT_NE(busy.head.find("Connection: close\r\n"), std::string::npos);
    auto envelope = Json::parse(busy.body);
    EXPECT_EQ(envelope["ok"], false);
    EXPECT_EQ(envelope["error"]["code"], "serverBusy");
    EXPECT_EQ(envelope["error"]["message"],
              "Pelorin is already serving 2 connections. Try again when some of them have finished.");
    EXPECT_EQ(executor_->executed.load(), 0);

    for (int fd : idle) ::close(fd);
    int status = 0;
    testing::eventually([&] { return (status = curl("", "/v1/status").status) == 200; },
                        testing::eventuallyDeadline, std::chrono::milliseconds(50));
    EXPECT_EQ(status, 200);
}

// CPU time (user and system) a process has used so far.
std::chrono::milliseconds cpuTimeOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // Fields after the command name, which is in parentheses and may hold spaces.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::vector<std::string> fields;
    for (std::string f; rest >> f;) fields.push_back(f);
    if (fields.size() < 13) return std::chrono::milliseconds(-1);
    const long ticks = std::stol(fields[11]) + std::stol(fields[12]);  // utime, stime
    return std::chrono::milliseconds(ticks * 1000 / ::sysconf(_SC_CLK_TCK));
}

// With its descriptors used up, the server neither spins on accepting nor
// stops serving: it waits, and serves again once descriptors are free.
TEST_F(AgentServerTest, OutOfDescriptorsTheServerWaitsAndRecovers) {
    const std::string program = std::string(PELORIN_BINARY_DIR) + "/src/agent/testing/agent_test_server";
    ASSERT_TRUE(fs::exists(program));
    std::string arg0 = program, arg1 = socket_;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The server starts with its standard streams alone, whatever this
        // process has open, so that its few descriptors are all its own.
        ::syscall(SYS_close_range, 3U, ~0U, 0U);
        rlimit limit{24, 24};
        ::setrlimit(RLIMIT_NOFILE, &limit);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    // However the test ends, the server does not outlive it.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
        }
    } reaper{pid};
    auto status = [&] { return parseReply(exchangeRaw(socket_, "GET /v1/status HTTP/1.1\r\nHost: x\r\n\r\n")).status; };
    ASSERT_TRUE(testing::eventually([&] { return fs::exists(socket_) && status() == 200; },
                                    testing::eventuallyDeadline, std::chrono::milliseconds(50)));

    // More connections than the server has descriptors for, all kept open.
    std::vector<int> held;
    for (int i = 0; i < 40; ++i) {
        int fd = connectTo(socket_, 0);
        if (fd >= 0) held.push_back(fd);
    }
    EXPECT_GE(held.size(), 30u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto before = cpuTimeOf(pid);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto used = cpuTimeOf(pid) - before;
    EXPECT_LT(used, std::chrono::milliseconds(250)) << "the server spun for " << used.count() << " ms of one second";

    for (int fd : held) ::close(fd);
    EXPECT_TRUE(testing::eventually([&] { return status() == 200; }, testing::eventuallyDeadline,
                                    std::chrono::milliseconds(50)));
    ::kill(pid, SIGTERM);
    int exitStatus = 0;
    ASSERT_EQ(::waitpid(pid, &exitStatus, 0), pid);
    reaper.pid = 0;
    EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0);
}

TEST_F(AgentServerTest, MainLoopExecutorRunsCommandsOnTheMainThread) {
    bool ranOnMain = false;
    auto executor = std::make_shared<AgentMainLoopExecutor>([&](const AgentCommand& command, const AgentCommandExecutor::Completion& done) {
        ranOnMain = MainLoop::isMain();
        done(AgentEchoExecutor::replyFor(command));
    });
    AgentServer server(executor);
    server.start(socket_);
    std::string raw;
    std::thread client([&] { raw = exchangeRaw(socket_, "GET /v1/status HTTP/1.1\r\nHost: x\r\n\r\n"); });
    EXPECT_TRUE(testing::runLoopUntil([&] { return ranOnMain; }, std::chrono::seconds(10)));
    client.join();
    EXPECT_NE(raw.find("HTTP/1.1 200 OK"), std::string::npos);
    server.stop();
}

TEST_F(AgentServerTest, LeftoversAtTheSocketPath) {
    fs::create_directories(folder_ + "/app");
    // A socket nobody listens on is replaced.
    {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    auto& server = startServer();
    EXPECT_EQ(curl("", "/v1/status").status, 200);

    // A second server on a live socket is refused; the first keeps serving.
    AgentServer second(executor_);
    try {
        second.start(socket_);
        ADD_FAILURE() << "started on a live socket";
    } catch (const AgentServerError& error) {
        EXPECT_EQ(error.which, AgentServerError::Case::bindFailed);
        EXPECT_NE(error.errorDescription().find("already listening"), std::string::npos);
    }
    EXPECT_EQ(curl("", "/v1/status").status, 200);
    EXPECT_THROW(server.start(socket_), AgentServerError);
    server.stop();
    EXPECT_FALSE(fs::exists(socket_));

    // A plain file is never deleted.
    std::ofstream(socket_) << "keep me";
    AgentServer third(executor_);
    EXPECT_THROW(third.start(socket_), AgentServerError);
    EXPECT_FALSE(third.isRunning());
    std::ifstream in(socket_);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "keep me");
}

TEST_F(AgentServerTest, StopRemovesOnlyItsOwnSocket) {
    AgentServer never(executor_);
    never.stop();  // never started: nothing happens
    EXPECT_FALSE(never.socketPath());

    auto& server = startServer();
    server.stop();
    EXPECT_FALSE(server.isRunning());
    EXPECT_FALSE(server.socketPath());
    EXPECT_FALSE(fs::exists(socket_));

    // Started again, then someone else's socket takes the path: stop leaves it.
    server.start(socket_);
    ::unlink(socket_.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    server.stop();
    EXPECT_TRUE(fs::exists(socket_));
    ::close(fd);
}

TEST_F(AgentServerTest, PathLengthIsMeasuredInBytes) {
    // 107 bytes (all that sun_path holds besides its zero) work, 108 and more
    // fail before any folder is made.
    std::string base = folder_ + "/";
    std::string name(107 - base.size() - std::string("/agent.sock").size(), 'd');
    std::string ok = base + name + "/agent.sock";
    ASSERT_EQ(ok.size(), 107u);
    AgentServer server(executor_);
    server.start(ok);
    EXPECT_TRUE(server.isRunning());
    EXPECT_EQ(parseReply(exchangeRaw(ok, "GET /v1/status HTTP/1.1\r\nHost: x\r\n\r\n")).status, 200);
    server.stop();

    std::string tooLong = base + name + "é" + "/agent.sock";  // one character, two bytes
    ASSERT_EQ(tooLong.size(), 109u);
    try {
        server.start(tooLong);
        ADD_FAILURE();
    } catch (const AgentServerError& error) {
        EXPECT_EQ(error.which, AgentServerError::Case::pathTooLong);
        EXPECT_EQ(error.errorDescription(),
                  "The agent socket path is too long. Linux allows 107 characters and this one needs 109:\n\n" + tooLong);
    }
    EXPECT_FALSE(fs::exists(base + name + "é"));
}

TEST_F(AgentServerTest, FolderThatCannotBeMade) {
    fs::create_directories(folder_);
    std::ofstream(folder_ + "/app") << "a file where the folder should be";
    AgentServer server(executor_);
    try {
        server.start(socket_);
        ADD_FAILURE();
    } catch (const AgentServerError& error) {
        EXPECT_EQ(error.which, AgentServerError::Case::directoryUnavailable);
        EXPECT_EQ(error.path, folder_ + "/app");
    }
}

TEST_F(AgentServerTest, OtherUsersGetNoService) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as nobody";
    if (runCommand("command -v setpriv").exitCode != 0) GTEST_SKIP() << "setpriv is not installed";
    startServer();
    const std::string asNobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
    // With the folder's and socket's modes as made, nobody cannot even connect.
    auto denied = runCommand(asNobody + "curl -s -o /dev/null -w '%{http_code}' --unix-socket '" + socket_ +
                             "' http://localhost/v1/status");
    EXPECT_NE(denied.exitCode, 0);
    EXPECT_NE(denied.output, "200");
    // Opened up by hand, the peer check still refuses another user: the
    // connection closes without a reply.
    fs::permissions(folder_, fs::perms::all);
    fs::permissions(folder_ + "/app", fs::perms::all);
    fs::permissions(socket_, fs::perms::all);
    auto refused = runCommand(asNobody + "curl -s -o /dev/null -w '%{http_code}' --unix-socket '" + socket_ +
                              "' http://localhost/v1/status");
    // curl: 52 empty reply, 56 connection reset, 55 when the close lands
    // before it has sent its request, or 7 when the refusal lands while its
    // connect is still under way on a loaded machine.
    EXPECT_TRUE(refused.exitCode == 52 || refused.exitCode == 56 || refused.exitCode == 55 ||
                refused.exitCode == 7)
        << refused.exitCode;
    EXPECT_EQ(refused.output, "000");
    EXPECT_EQ(executor_->executed.load(), 0);
    // Our own user is still served.
    EXPECT_EQ(curl("", "/v1/status").status, 200);
}

TEST_F(AgentServerTest, SocketIsGoneAfterSigterm) {
    const std::string program = std::string(PELORIN_BINARY_DIR) + "/src/agent/testing/agent_test_server";
    ASSERT_TRUE(fs::exists(program));
    pid_t pid = 0;
    std::string arg0 = program, arg1 = socket_;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_TRUE(testing::eventually([&] { return fs::exists(socket_) && curl("", "/v1/status").status == 200; },
                                    testing::eventuallyDeadline, std::chrono::milliseconds(50)));
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(fs::exists(socket_));
}

// The processes this one started are answered 403 in the agent's envelope
// when the server is told they are its own, whatever they ask, and the
// refusal is reported once per process; the process itself is served.
TEST_F(AgentServerTest, OwnProcessesAreRefusedWhenAsked) {
    std::mutex mutex;
    std::vector<std::string> reported;
    server_ = std::make_unique<AgentServer>(executor_);
    server_->setRefusesOwnProcesses(true);
    server_->setRefusalListener([&](const std::string& text) {
        std::lock_guard lock(mutex);
        reported.push_back(text);
    });
    server_->start(socket_);

    const std::string command = "curl -s -i --unix-socket '" + socket_ + "' 'http://localhost/v1/status'";
    // One shell, so one process asking twice: refused twice, reported once.
    const CommandResult twice = runCommand(command + "; echo; echo ---; " + command);
    const std::size_t split = twice.output.find("\n---\n");
    ASSERT_NE(split, std::string::npos) << twice.output;
    for (const std::string& raw : {twice.output.substr(0, split), twice.output.substr(split + 5)}) {
        const HttpReply refused = parseReply(raw);
        EXPECT_EQ(refused.status, 403) << raw;
        const Json envelope = Json::parse(refused.body.substr(0, refused.body.rfind('}') + 1));
        EXPECT_EQ(envelope["ok"], false);
        EXPECT_EQ(envelope["error"]["code"], "peerRefused");
        EXPECT_NE(envelope["error"]["message"].get<std::string>().find("was started by Pelorin itself"),
                  std::string::npos)
            << envelope.dump();
    }
    EXPECT_EQ(executor_->executed.load(), 0);
    {
        std::lock_guard lock(mutex);
        // curl's pid differs between the two runs; each is reported once.
        EXPECT_EQ(reported.size(), 2u);
    }
    EXPECT_EQ(parseReply(exchangeRaw(socket_, "GET /v1/status HTTP/1.1\r\nHost: x\r\n\r\n")).status, 200);
}

// A request has a deadline to arrive whole: a peer sending a header line
// every moment is not kept open by them, as it would be by the idle limit.
TEST_F(AgentServerTest, ARequestTricklingInIsClosedAtItsDeadline) {
    server_ = std::make_unique<AgentServer>(executor_);
    server_->setRequestTimeLimitForTesting(std::chrono::milliseconds(300));
    server_->start(socket_);
    const int fd = connectTo(socket_, 0);
    ASSERT_GE(fd, 0);
    ASSERT_GT(::send(fd, "GET /v1/status HTTP/1.1\r\n", 25, MSG_NOSIGNAL), 0);
    bool closed = false;
    std::string received;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!closed && std::chrono::steady_clock::now() < giveUp) {
        if (::send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL) < 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) == 1) {
            char buffer[256];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                closed = true;
            else
                received.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    EXPECT_TRUE(closed || std::chrono::steady_clock::now() < giveUp) << "still open after a minute";
    EXPECT_EQ(received, "");
    EXPECT_EQ(executor_->executed.load(), 0);
}

// Hundreds of requests trickling in, as many as the connection limit and
// more, do not keep out a client that sends its request at once.
TEST_F(AgentServerTest, TricklingRequestsDoNotLockOutAClient) {
    startServer();
    constexpr int trickling = 300;
    std::vector<int> fds;
    for (int i = 0; i < trickling; ++i) {
        const int fd = connectTo(socket_, 0);
        ASSERT_GE(fd, 0) << i;
        fds.push_back(fd);
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        for (int round = 0; !done; ++round) {
            const std::string line = round == 0 ? "GET /v1/status HTTP/1.1\r\n" : "X-Slow: 1\r\n";
            for (int fd : fds) (void)::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            for (int wait = 0; wait < 10 && !done; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    int status = 0;
    testing::eventually(
        [&] {
            return (status = parseReply(exchangeRaw(socket_, "GET /v1/status HTTP/1.1\r\nHost: x\r\n\r\n"))
                                 .status) == 200;
        },
        testing::eventuallyDeadline, std::chrono::milliseconds(50));
    done = true;
    trickle.join();
    for (int fd : fds) ::close(fd);
    EXPECT_EQ(status, 200);
}

// At the connection limit, a new connection takes the place of the one of
// its thread that has waited longest for its request.
TEST_F(AgentServerTest, AtTheLimitTheOldestWaitingConnectionsMakeRoom) {
    constexpr int limit = 4;
    server_ = std::make_unique<AgentServer>(executor_);
    server_->setMaximumConnectionsForTesting(limit);
    server_->setEvictableAfterForTesting(std::chrono::milliseconds(0));
    // Neither limit of time closes a connection while the test looks.
    server_->setIdleTimeoutForTesting(3600);
    server_->setRequestTimeLimitForTesting(std::chrono::hours(1));
    server_->start(socket_);
    constexpr int opened = 40;
    std::vector<int> fds;
    for (int i = 0; i < opened; ++i) {
        const int fd = connectTo(socket_, 0);
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
    }
    std::vector<bool> closed(fds.size(), false);
    const auto closedCount = [&] {
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (closed[i]) continue;
            pollfd p{fds[i], POLLIN, 0};
            char byte;
            if (::poll(&p, 1, 0) == 1 && ::recv(fds[i], &byte, 1, MSG_DONTWAIT) == 0) closed[i] = true;
        }
        return std::count(closed.begin(), closed.end(), true);
    };
    // A thread that had none waiting when it was full lets one more in.
    EXPECT_TRUE(testing::eventually([&] {
        return closedCount() >= opened - limit - AgentServer::threadCount;
    })) << closedCount()
        << " closed";
    // The last one in is never the one closed, and is served.
    EXPECT_FALSE(closed.back());
    const std::string request = "GET /v1/status HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(::send(fds.back(), request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    const int last = fds.back();
    fds.pop_back();
    EXPECT_NE(parseReply(readToEnd(last)).status, 0);
    for (int fd : fds) ::close(fd);
}

TEST(AgentServerErrorTest, Descriptions) {
    EXPECT_EQ(AgentServerError::alreadyRunning().errorDescription(), "Pelorin's agent socket is already running.");
    EXPECT_EQ(AgentServerError::bindFailed("/s", "why").errorDescription(),
              "Pelorin could not create its agent socket at \"/s\". Command-line and agent access will not be available."
              "\n\nThe underlying error was: why");
    EXPECT_EQ(AgentServerError::permissionsFailed("/s", "why").errorDescription(),
              "Pelorin could not restrict access to its agent socket at \"/s\", so it has been shut down rather than left "
              "readable by other users.\n\nThe underlying error was: why");
    EXPECT_EQ(AgentServerError::directoryUnavailable("/d", "why").errorDescription(),
              "Pelorin could not create the folder for its agent socket at \"/d\".\n\nThe underlying error was: why");
}

} // namespace
} // namespace pelorin
