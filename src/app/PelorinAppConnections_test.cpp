// Black-box tests of how the real application's preview and refresh servers
// stand up to clients that misbehave: downloads abandoned half-way, bodies
// sent to pages that never read them, connections that hold slots without
// ever finishing a request or answering a ping.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "app/testing/PelorinAppFixture.h"
#include "platform/testing/LoopbackClient.h"
#include "preview/WebSocketTestClient.h"

namespace pelorin {
namespace {

// One TCP connection to the preview on loopback.
using Connection = testing::LoopbackClient;

class PelorinAppConnectionsTest : public PelorinAppTest {
  protected:
    void SetUp() override {
        PelorinAppTest::SetUp();
        port_ = freePort();
        env_["PELORIN_PREVIEW_PORT"] = std::to_string(port_);
    }

    // Starts with the site and waits until the preview serves its home page.
    void startPreviewing() {
        startWithSite();
        if (testing::eventually([&] { return status("/") == 200; }, testing::eventuallyDeadline,
                                std::chrono::milliseconds(100)))
            return;
        FAIL() << "the preview never served the home page";
    }

    // The status of a GET with curl, 0 when there was no answer.
    int status(const std::string& path) {
        ProcessOptions o;
        o.executable = "curl";
        o.arguments = {"-s", "-o", "/dev/null", "--max-time", "30", "-w", "%{http_code}",
                       "http://127.0.0.1:" + std::to_string(port_) + path};
        o.timeout = std::chrono::seconds(60);
        return std::atoi(Process::runSync(o).standardOutput.c_str());
    }

    bool appIsRunning() { return finished_.wait_for(std::chrono::seconds(0)) != std::future_status::ready; }

    // The application's resident memory, in bytes.
    std::size_t residentBytes() {
        std::ifstream in("/proc/" + std::to_string(app_->pid()) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
        return 0;
    }

    std::string request(const std::string& method, const std::string& path, const std::string& extra = {}) {
        return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n" + extra +
               "\r\n";
    }

    int port_ = 0;
};

TEST_F(PelorinAppConnectionsTest, DownloadsAbandonedHalfWayLeaveTheApplicationRunning) {
    std::string big(32 << 20, 'x');
    std::ofstream(site_ / "big.bin", std::ios::binary) << big;
    startPreviewing();
    // A browser that cancels a download, once after saying it sends nothing
    // more and once without: the file is still going out when the
    // connection goes.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        Connection client(port_);
        ASSERT_TRUE(client.connected());
        client.send(request("GET", "/big.bin"));
        if (round % 2 == 0) client.shutdownWrites();
        EXPECT_EQ(client.read(262144).size(), 262144u);
        client.close();
        // The next request is answered, by the same application.
        EXPECT_EQ(status("/plain.css"), 200);
        ASSERT_TRUE(appIsRunning());
    }
}

TEST_F(PelorinAppConnectionsTest, ABodyForAPageThatNeedsAnExternalServerIsNotKept) {
    startPreviewing();
    const std::size_t before = residentBytes();
    // A large upload to a page the built-in server answers on its own: the
    // answer waits for the end of the body, which is not needed for it.
    const std::size_t length = 256u << 20;
    Connection client(port_);
    ASSERT_TRUE(client.send(request("POST", "/index.html", "Content-Length: " + std::to_string(length) + "\r\n")));
    const std::string chunk(1 << 20, 'b');
    for (std::size_t sent = 0; sent + chunk.size() < length; sent += chunk.size()) ASSERT_TRUE(client.send(chunk));
    // All but the last chunk is with the application now.
    const std::size_t during = residentBytes();
    EXPECT_LT(during, before + (64u << 20)) << "before " << before << ", during " << during;
    ASSERT_TRUE(client.send(chunk));
    const std::string answer = client.read(12);
    EXPECT_EQ(answer, "HTTP/1.1 200");
    EXPECT_TRUE(appIsRunning());
}

TEST_F(PelorinAppConnectionsTest, HeadsThatNeverEndDoNotLockBrowsersOut) {
    startPreviewing();
    // More connections than the preview serves at once, each with the start
    // of a request it never finishes.
    std::vector<std::unique_ptr<Connection>> slow;
    for (int i = 0; i < 520; ++i) {
        slow.push_back(std::make_unique<Connection>(port_));
        slow.back()->send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: 1\r\n");
    }
    EXPECT_EQ(status("/plain.css"), 200);
    EXPECT_EQ(status("/"), 200);
    EXPECT_TRUE(appIsRunning());
}

TEST_F(PelorinAppConnectionsTest, RefreshSocketsThatNeverAnswerDoNotLockPagesOut) {
    startPreviewing();
    const int refreshPort = port_ + 1;
    const std::string origin = "http://127.0.0.1:" + std::to_string(port_);
    // Upgraded sockets with a page's origin that never read nor answer,
    // more of them than the refresh server takes.
    std::vector<std::unique_ptr<pelorin::testing::WebSocketTestClient>> idle;
    for (int i = 0; i < 2100; ++i) {
        idle.push_back(std::make_unique<pelorin::testing::WebSocketTestClient>(refreshPort));
        idle.back()->send(pelorin::testing::WebSocketTestClient::upgradeRequest(origin));
    }
    // The server has taken each of them up (answered it, or closed it to
    // make room) before the page comes: each still never answers a ping.
    for (auto& socket : idle) socket->readHead();
    // A page that opens its socket now gets it.
    pelorin::testing::WebSocketTestClient page(refreshPort);
    EXPECT_TRUE(page.upgrade(origin)) << page.head();
    EXPECT_TRUE(appIsRunning());
}

}  // namespace
}  // namespace pelorin
