// Black-box tests of previewing through a project's own web server when that
// server misbehaves: the browser always gets an answer, and the application
// never holds more of a bad answer than it may.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "app/testing/PelorinAppFixture.h"
#include "platform/testing/Eventually.h"
#include "platform/testing/LoopbackHTTPServer.h"

namespace pelorin {
namespace {

// An external server on loopback that misbehaves by path: "/silent" reads
// the request and never answers; "/huge-head" sends a head of 16 MiB, then
// closes; anything else is closed unanswered.
testing::LoopbackHTTPServer::Answer misbehave(const std::string& request) {
    if (request.starts_with("GET /huge-head "))
        return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-Filler: " + std::string(std::size_t{256} * 65536, 'a') +
               "\r\nContent-Length: 2\r\n\r\nok";
    if (request.starts_with("GET /silent ")) return testing::LoopbackHTTPServer::Answer::holdOpen();
    return std::nullopt;
}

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

    void startThrough(const testing::LoopbackHTTPServer& origin) {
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
    testing::LoopbackHTTPServer origin(misbehave);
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
    testing::LoopbackHTTPServer origin(misbehave);
    startThrough(origin);
    Answer a = get("/silent", 180);
    EXPECT_EQ(a.curlExit, 0);
    EXPECT_EQ(a.status, 502);
    EXPECT_NE(a.body.find("stopped waiting"), std::string::npos) << a.body.substr(0, 500);
}

}  // namespace
}  // namespace pelorin
