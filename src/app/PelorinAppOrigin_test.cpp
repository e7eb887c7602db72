// Black-box tests of previewing through a project's own web server when that
// server misbehaves: the browser always gets an answer, and the application
// never holds more of a bad answer than it may.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "app/PelorinAppFixture.h"
#include "platform/testing/Eventually.h"

namespace pelorin {
namespace {

// An external server on loopback that misbehaves by path: "/silent" reads
// the request and never answers; "/huge-head" sends a head of 16 MiB, then
// closes; anything else is closed unanswered.
class MisbehavingServer {
  public:
    MisbehavingServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 16);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~MisbehavingServer() {
        stopping_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
        std::lock_guard lock(mutex_);
        for (int client : held_) ::close(client);
    }
    int port() const { return port_; }

  private:
    void run() {
        while (!stopping_) {
            int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            if (request.starts_with("GET /huge-head ")) {
                std::string line = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-Filler: ";
                ::send(client, line.data(), line.size(), MSG_NOSIGNAL);
                const std::string filler(65536, 'a');
                for (int i = 0; i < 256; ++i)
                    if (::send(client, filler.data(), filler.size(), MSG_NOSIGNAL) < 0) break;
                ::send(client, "\r\nContent-Length: 2\r\n\r\nok", 25, MSG_NOSIGNAL);
                ::close(client);
            } else if (!request.starts_with("GET /silent ")) {
                ::close(client);
            } else {
                std::lock_guard lock(mutex_);
                held_.push_back(client);
            }
        }
    }
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<int> held_;
};

class PelorinAppOriginTest : public PelorinAppTest {
protected:
    void SetUp() override {
        PelorinAppTest::SetUp();
        port_ = freePort();
        env_["PELORIN_PREVIEW_PORT"] = std::to_string(port_);
    }

    struct Answer {
        int status = 0;
        int curlExit = 0;
        std::string body;
    };

    Answer get(const std::string& path, int maxSeconds) {
        ProcessOptions o;
        o.executable = "curl";
        o.arguments = {"-s", "--max-time", std::to_string(maxSeconds), "-w", "\n%{http_code}",
                       "http://127.0.0.1:" + std::to_string(port_) + path};
        o.timeout = std::chrono::seconds(maxSeconds + 30);
        ProcessResult r = Process::runSync(o);
        Answer a;
        a.curlExit = r.terminationStatus;
        std::size_t cut = r.standardOutput.rfind('\n');
        if (cut != std::string::npos) {
            a.status = std::atoi(r.standardOutput.c_str() + cut + 1);
            a.body = r.standardOutput.substr(0, cut);
        }
        return a;
    }

    void startThrough(const MisbehavingServer& origin) {
        startWithSite();
        CommandResult set = cli({"settings", "set", "alwaysUseExternalServer=true",
                                 "externalServerAddress=http://127.0.0.1:" + std::to_string(origin.port())});
        ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
        // Until the new settings reach the preview, the site's own files answer.
        ASSERT_TRUE(testing::eventually([&] { return get("/closed", 60).status == 502; }))
            << "the preview never went through the external server";
    }

    int port_ = 0;
};

TEST_F(PelorinAppOriginTest, AnExternalHeadTooLargeGivesTheUnreachablePage) {
    MisbehavingServer origin;
    startThrough(origin);
    Answer a = get("/huge-head", 60);
    EXPECT_EQ(a.status, 502);
    EXPECT_NE(a.body.find("External Server Unavailable"), std::string::npos) << a.body.substr(0, 500);
    EXPECT_NE(a.body.find("headers were larger than"), std::string::npos);
    EXPECT_EQ(a.body.find("aaaaaaaa"), std::string::npos);
}

// The proxy stops waiting after a minute of silence; the browser must get
// the page that says so, not a connection closed under it.
TEST_F(PelorinAppOriginTest, ASilentExternalServerGivesTheUnreachablePageNotAClosedConnection) {
    // The preview stops waiting sooner than its minute, so that the test
    // does not wait the minute out.
    env_["PELORIN_ORIGIN_IDLE_TIMEOUT_MS"] = "2000";
    MisbehavingServer origin;
    startThrough(origin);
    Answer a = get("/silent", 180);
    EXPECT_EQ(a.curlExit, 0);
    EXPECT_EQ(a.status, 502);
    EXPECT_NE(a.body.find("stopped waiting"), std::string::npos) << a.body.substr(0, 500);
}

}  // namespace
}  // namespace pelorin
