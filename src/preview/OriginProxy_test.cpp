/*
 * Runs the proxy against small loopback servers whose handlers return a raw answer, or nullopt to
 * send none. The fixture builds a snapshot that points at the loopback port, lets the router turn
 * a target into a proxy order, and passes that order to OriginProxy::forward(). The cases cover
 * what the server received, how failures become 502 pages, and when a local file replaces a 404.
 * The last case goes through a running PreviewServer instead, to check that stopping it interrupts
 * a pending exchange.
 */
#include "preview/OriginProxy.h"
#include "platform/testing/Eventually.h"
#include "platform/testing/LoopbackHTTPServer.h"
#include "preview/PreviewTestFolder.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace pelorin {
namespace {

using TestOrigin = testing::LoopbackHTTPServer;

// A request body held whole, read in one piece.
class WholeBody : public OriginProxy::RequestBody {
  public:
    explicit WholeBody(std::string bytes) : bytes_(std::move(bytes)) {}
    std::optional<std::uint64_t> length() const override { return bytes_.size(); }
    // The first call returns the bytes and later ones an empty string, which is the end mark
    // send() looks for. With an empty body the first call already ends it.
    std::string read() override { return std::exchange(done_, true) ? std::string() : bytes_; }

  private:
    std::string bytes_;
    bool done_ = false;
};

class OriginProxyTest : public ::testing::Test {
  protected:
    // Sends requests to the external server even for files the test folder holds; otherwise the
    // router could answer those locally and yield no proxy order.
    PreviewServerSnapshot snapshotFor(int port) {
        PreviewServerSnapshot::Inputs in;
        in.documentRoot = folder.publicRoot();
        in.projectRoot = folder.projectRoot();
        in.externalServer = ExternalServerAddress(std::string("localhost:") + std::to_string(port));
        in.alwaysUseExternalServer = true;
        return PreviewServerSnapshot(in);
    }
    PreviewResponse forward(int port, const std::string& method, const std::string& target,
                            const std::string& body = {},
                            std::chrono::milliseconds idle = OriginProxy::idleTimeout) {
        auto snapshot = snapshotFor(port);
        auto outcome = PreviewRequestRouter(snapshot).decide(method, target, std::nullopt);
        EXPECT_TRUE(outcome.proxy);
        if (!outcome.proxy) return PreviewResponse::badRequest();
        // The Transfer-Encoding header is there on purpose: WholeBody knows its length, so send()
        // must drop this header and write a Content-Length instead.
        PreviewResponse::Headers headers = {{"Host", "127.0.0.1:5757"}, {"Transfer-Encoding", "chunked"}};
        WholeBody whole(body);
        return OriginProxy::forward(*outcome.proxy, method, target, headers, whole, snapshot, idle);
    }
    // Gives an empty string for other kinds of body, such as a file, so a failed search in it can
    // also mean that the kind was wrong.
    static std::string bodyOf(const PreviewResponse& response) {
        auto* bytes = std::get_if<PreviewResponse::BytesBody>(&response.body());
        return bytes ? bytes->bytes : std::string();
    }
    testing::PreviewTestFolder folder;
};

TEST_F(OriginProxyTest, ForwardsTheRequestAndRewritesTheAnswer) {
    TestOrigin origin([](const std::string&) -> std::optional<std::string> {
        std::string page = "<a href='http://localhost:PORT/x'></a></head>";
        return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
               std::to_string(page.size()) + "\r\n\r\n" + page;
    });
    // The fragment after # belongs to the browser, so the request line expected below ends at
    // id=3.
    auto get = forward(origin.port(), "GET", "/shop/item?id=3#top");
    EXPECT_EQ(get.status(), 200);
    std::string request = origin.lastRequest();
    EXPECT_TRUE(request.starts_with("GET /shop/item?id=3 HTTP/1.1\r\n")) << request;
    EXPECT_NE(request.find("Host: localhost:" + std::to_string(origin.port()) + "\r\n"), std::string::npos);
    // A known length of 0 is still announced; chunked encoding is kept for bodies whose length is
    // unknown.
    EXPECT_NE(request.find("Content-Length: 0\r\n"), std::string::npos) << request;
    EXPECT_EQ(request.find("Transfer-Encoding"), std::string::npos) << request;
    EXPECT_NE(bodyOf(get).find(snapshotFor(origin.port()).injectionBytes()), std::string::npos);

    auto put = forward(origin.port(), "PUT", "/api", "0123456789");
    request = origin.lastRequest();
    EXPECT_TRUE(request.starts_with("PUT /api HTTP/1.1\r\n")) << request;
    EXPECT_NE(request.find("Content-Length: 10\r\n"), std::string::npos) << request;
    EXPECT_TRUE(request.ends_with("\r\n\r\n0123456789"));
}

TEST_F(OriginProxyTest, AnswersWithAServerPageWhenTheServerFails) {
    int closedPort = 0;
    {
        // Borrows a port from a server that is destroyed at the end of the block, so that the
        // connection attempt below finds nobody listening.
        TestOrigin gone([](const std::string&) { return std::nullopt; });
        closedPort = gone.port();
    }
    auto refused = forward(closedPort, "GET", "/x");
    EXPECT_EQ(refused.status(), 502);
    EXPECT_NE(bodyOf(refused).find("http://localhost:" + std::to_string(closedPort) + "/x"),
              std::string::npos);

    // This server accepts and reads but sends nothing, so the stream ends before a head is
    // complete and send() reports an early close.
    TestOrigin silent([](const std::string&) { return std::nullopt; });
    auto closed = forward(silent.port(), "GET", "/x");
    EXPECT_EQ(closed.status(), 502);
    EXPECT_NE(bodyOf(closed).find("closed the connection before answering"), std::string::npos)
        << bodyOf(closed);

    TestOrigin stalling([](const std::string&) -> std::optional<std::string> {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        return std::nullopt;
    });
    auto started = std::chrono::steady_clock::now();
    // The idle limit of 300 ms is far below the 2 seconds the handler sleeps. Finishing in less
    // than 2 seconds therefore shows that the limit ended the wait, not the server closing its
    // side.
    auto stalled = forward(stalling.port(), "GET", "/x", {}, std::chrono::milliseconds(300));
    EXPECT_EQ(stalled.status(), 502);
    EXPECT_NE(bodyOf(stalled).find("sent nothing for"), std::string::npos) << bodyOf(stalled);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST_F(OriginProxyTest, AnExternal404ForALocalFileServesThatFile) {
    TestOrigin origin([](const std::string&) -> std::optional<std::string> {
        return std::string(
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n\r\nnope");
    });
    // The test folder must hold style.css and must not hold missing.css: the first shows the local
    // file replacing the 404, the second the server's answer passing through unchanged.
    auto local = forward(origin.port(), "GET", "/style.css");
    EXPECT_EQ(local.status(), 200);
    EXPECT_TRUE(std::holds_alternative<PreviewResponse::WholeFileBody>(local.body()));
    auto relayed = forward(origin.port(), "GET", "/missing.css");
    EXPECT_EQ(relayed.status(), 404);
    EXPECT_EQ(bodyOf(relayed), "nope");
    // A body that runs until the server closes is relayed whole.
    TestOrigin untilClose([](const std::string&) -> std::optional<std::string> {
        // With neither a Content-Length nor chunked encoding, the end of this body is known just
        // from the close, which send() handles when read() returns 0.
        return std::string("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\nall of it");
    });
    EXPECT_EQ(bodyOf(forward(untilClose.port(), "GET", "/blob")), "all of it");
}

}  // namespace
}  // namespace pelorin

#include "preview/PreviewServer.h"

namespace pelorin {
namespace {

TEST_F(OriginProxyTest, StoppingThePreviewServerDoesNotWaitForAStalledServer) {
    // Declared before the server, because its handler refers to the flag and locals are destroyed
    // in reverse order.
    std::atomic<bool> release{false};
    TestOrigin stalling([&](const std::string&) -> std::optional<std::string> {
        // Holds the answer back until the test releases it, with 30 seconds as an upper bound so
        // that a failing run still ends.
        testing::eventually([&] { return release.load(); }, std::chrono::seconds(30), std::chrono::milliseconds(100));
        return std::nullopt;
    });
    PreviewServer server(snapshotFor(stalling.port()));
    server.start(0, PreviewServer::Mode::plaintext(), "127.0.0.1");
    const std::string url = "http://127.0.0.1:" + std::to_string(*server.port()) + "/page";
    // The request runs on a thread of its own, since curl blocks until it is answered or its 20
    // seconds are over. The url is captured by copy, and curl's exit status does not matter here.
    std::thread client([url] {
        std::string command = "curl -s --max-time 20 -o /dev/null " + url;
        [[maybe_unused]] int status = std::system(command.c_str());
    });
    // Wait until the request reached the stalled server.
    testing::eventually([&] { return !stalling.lastRequest().empty(); });
    ASSERT_FALSE(stalling.lastRequest().empty());
    auto started = std::chrono::steady_clock::now();
    // The handler is still holding its answer at this point, so a stop within 5 seconds has to
    // come from the cancel flag and not from the server answering.
    server.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // Lets the handler return before the threads are joined; otherwise the stalled server would go
    // on waiting for its own time limit.
    release = true;
    client.join();
}

}  // namespace
}  // namespace pelorin
