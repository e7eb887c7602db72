/*
 * Checks how a feed body becomes at most one offered entry, and what a whole launch then does with
 * it. The first two tests feed strings straight to decode and choose. The server tests run openssl
 * on the loopback address, serve feed files from a temporary folder and put a recording desktop in
 * place of the real one. There, launch stands for one start of the application: it makes a new
 * controller over the fixture's defaults_, fetches, and runs the loop until the outcome is
 * handled. What one launch offered can reach the next only through those defaults.
 */
#include "ui/window/AnnouncementFeed.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/RecordingDesktopServices.h"
#include "platform/UserDefaults.h"
#include "platform/testing/FreePorts.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

std::string entryJSON(std::int64_t timestamp, std::int64_t minBuild, std::int64_t maxBuild, const std::string& url) {
    return R"({"timestamp": )" + std::to_string(timestamp) + R"(, "minBuild": )" + std::to_string(minBuild) +
           R"(, "maxBuild": )" + std::to_string(maxBuild) + R"(, "url": ")" + url + R"("})";
}

// Runs decode and choose in a row, as an entry with a refused address is dropped by the first and
// a range or timestamp is weighed by the second. In the second case entry 9 is newer but ends at
// build 105, so build 110 gets entry 5.
TEST(AnnouncementFeedChoice, TheNewestEntryForTheRunningBuildWins) {
    struct Case {
        const char* what;
        std::string feed;
        std::int64_t build;
        // The url expected to win, or nullopt when nothing may be chosen.
        std::optional<std::string> chosen;
    };
    const std::vector<Case> cases{
        {"an empty feed", "[]", 110, std::nullopt},
        {"only the applicable one", "[" + entryJSON(5, 100, 120, "https://a.example/5") + "," +
                                        entryJSON(9, 100, 105, "https://a.example/9") + "]",
         110, "https://a.example/5"},
        {"newest first, whatever the order", "[" + entryJSON(9, 100, 120, "https://a.example/9") + "," +
                                                 entryJSON(5, 100, 120, "https://a.example/5") + "]",
         110, "https://a.example/9"},
        {"equal timestamps: the first listed", "[" + entryJSON(7, 100, 120, "https://a.example/first") + "," +
                                                   entryJSON(7, 100, 120, "https://a.example/second") + "]",
         110, "https://a.example/first"},
        {"both bounds inclusive", "[" + entryJSON(1, 100, 120, "https://a.example/x") + "]", 120,
         "https://a.example/x"},
        {"below the range", "[" + entryJSON(1, 100, 120, "https://a.example/x") + "]", 99, std::nullopt},
        {"non-https pages are ignored",
         "[" + entryJSON(9, 100, 120, "http://a.example/plain") + "," + entryJSON(8, 100, 120, "javascript:alert(1)") +
             "," + entryJSON(7, 100, 120, "file:///etc/passwd") + "," + entryJSON(1, 100, 120, "https://a.example/ok") +
             "]",
         110, "https://a.example/ok"},
        {"only non-https pages", "[" + entryJSON(9, 100, 120, "http://a.example/plain") + "]", 110, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto entries = AnnouncementFeed::decode(c.feed);
        // A list with no usable entry is still a decoded feed: "[]" must give an empty vector
        // here, not nullopt, which is kept for malformed bodies.
        ASSERT_TRUE(entries) << c.what;
        const auto chosen = AnnouncementFeed::choose(*entries, c.build);
        // Both sides are optionals, so a missing choice compares equal to nullopt and is never
        // dereferenced.
        EXPECT_EQ(chosen ? std::optional<std::string>(chosen->url) : std::nullopt, c.chosen) << c.what;
    }
}

// One bad element refuses the whole feed, unlike an entry with a page that is not https, which is
// left out alone. The addresses given here are https, so the wrong number is the only reason for a
// refusal in those cases.
TEST(AnnouncementFeedChoice, AMalformedFeedDecodesToNothing) {
    for (const std::string& feed : {
             std::string(R"([{"timestamp": 1, "minBuild": 1, "maxBuild": 2}])"),                       // no url
             std::string(R"([{"timestamp": 1, "minBuild": "1", "maxBuild": 2, "url": "https://a"}])"),  // text
             std::string(R"({"timestamp": 1})"),                                                        // no list
             std::string("<html>Service Unavailable</html>"),
             std::string(R"([{"timestamp": 1.5, "minBuild": 1, "maxBuild": 2, "url": "https://a"}])"),
         })
        EXPECT_FALSE(AnnouncementFeed::decode(feed)) << feed;
}

// A loopback HTTPS server (openssl's, serving the files of a folder) with
// a certificate made for 127.0.0.1, which the test trusts by itself.
class AnnouncementFeedServerTest : public ::testing::Test {
protected:
    // Makes the certificate, starts the server in the same folder and returns only when it accepts
    // connections. The recording desktop goes in last and the one it replaces is kept for
    // TearDown.
    void SetUp() override {
        QProcess make;
        make.setWorkingDirectory(QString::fromStdString(folder_.string()));
        // The key is written without a passphrase (-nodes), as nobody could type one for the
        // server. The address stands in subjectAltName as an IP, which is where certificate checks
        // look for the host.
        make.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                               "-keyout", "key.pem", "-out", "cert.pem", "-days", "2", "-subj", "/CN=127.0.0.1",
                               "-addext", "subjectAltName=IP:127.0.0.1"});
        // A program that cannot be launched skips the test; one that runs and fails, as the next
        // lines check, is a failure.
        if (!make.waitForStarted()) GTEST_SKIP() << "openssl is not installed";
        ASSERT_TRUE(make.waitForFinished(60000));
        ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
        port_ = testing::freePortPair();
        server_.setWorkingDirectory(QString::fromStdString(folder_.string()));
        // With -WWW the server answers a request with the file of that name in its working
        // directory, so what a test writes into folder_ is what it serves, even when written after
        // the start.
        server_.start("openssl", {"s_server", "-accept", QString("127.0.0.1:%1").arg(port_), "-cert", "cert.pem",
                                  "-key", "key.pem", "-WWW", "-quiet"});
        ASSERT_TRUE(server_.waitForStarted());
        // A started process is not yet a listening one. The loop tries plain connections until one
        // is accepted, so that the first fetch does not fail for being early.
        ASSERT_TRUE(testing::runLoopUntil(
            [&] {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in to{};
                to.sin_family = AF_INET;
                // Port and address go into the structure in network byte order.
                to.sin_port = htons(static_cast<std::uint16_t>(port_));
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                const bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
                ::close(fd);
                return open;
            },
            60s));
        previousDesktop_ = DesktopServices::install(desktop_);
    }
    void TearDown() override {
        // The server runs until it is stopped, and is waited for so that the process has ended
        // before its QProcess is destroyed.
        server_.kill();
        server_.waitForFinished(10000);
        DesktopServices::install(previousDesktop_);
    }
    std::string address(const std::string& file) const {
        return "https://127.0.0.1:" + std::to_string(port_) + "/" + file;
    }
    std::string certificate() const { return (folder_ / "cert.pem").string(); }

    // One launch: fetches, and returns the offered entries once handled.
    std::vector<AnnouncementEntry> launch(const std::string& url, const std::string& trusted,
                                          const std::function<void(const AnnouncementEntry&)>& offer = {}) {
        // Declared before the controller and so destroyed after it: the callbacks below hold
        // references to these two.
        std::vector<AnnouncementEntry> offered;
        bool handled = false;
        AnnouncementController::Options options;
        options.address = url;
        options.trustedCertificate = trusted;
        options.build = 110;
        // A caller's own offer replaces the recording one, and the returned list then stays empty.
        options.offer = offer ? offer : [&offered](const AnnouncementEntry& e) { offered.push_back(e); };
        options.fetchHandled = [&handled] { handled = true; };
        AnnouncementController controller(defaults_, options);
        controller.downloadBroadcast();
        // Waits for the outcome and not for an offer, as a launch that rightly offers nothing has
        // to end too.
        EXPECT_TRUE(testing::runLoopUntil([&] { return handled; }, 60s));
        return offered;
    }

    // Declared before server_ and so destroyed after it: the folder outlives the process that
    // works in it.
    testing::TempFolder folder_{"announcements"};
    QProcess server_;
    int port_ = 0;
    // Shared by all launches of one test, which makes it the memory between them.
    UserDefaults defaults_;
    std::shared_ptr<RecordingDesktopServices> desktop_ = std::make_shared<RecordingDesktopServices>();
    std::shared_ptr<DesktopServices> previousDesktop_;
};

// At build 110 entry 9 (builds 100 to 105) is out of range, so entry 5 is offered, once. The third
// launch finds entry 6, whose range is the single build 110, newer than 5 and not offered before.
TEST_F(AnnouncementFeedServerTest, TheChosenEntryIsOfferedOnceAcrossLaunches) {
    folder_.write("feed.json", "[" + entryJSON(5, 100, 120, "https://a.example/5") + "," +
                                   entryJSON(9, 100, 105, "https://a.example/9") + "]");
    const auto first = launch(address("feed.json"), certificate());
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].url, "https://a.example/5");
    EXPECT_TRUE(launch(address("feed.json"), certificate()).empty()) << "offered again at the next launch";
    // A newer one is offered when it comes.
    folder_.write("feed.json", "[" + entryJSON(5, 100, 120, "https://a.example/5") + "," +
                                   entryJSON(6, 110, 110, "https://a.example/6") + "]");
    const auto third = launch(address("feed.json"), certificate());
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0].url, "https://a.example/6");
}

// Each launch fails at a different stage: the certificate check, the address check, the choice,
// and the size cap. The entry itself applies to build 110, so the stage under test is what holds
// it back.
TEST_F(AnnouncementFeedServerTest, NothingIsOfferedFromAnUntrustedServerAPlainAddressOrAnEmptyOrOversizedFeed) {
    folder_.write("feed.json", "[" + entryJSON(5, 100, 120, "https://a.example/5") + "]");
    folder_.write("empty.json", "[]");
    // The padding alone is as long as the cap, so the brackets and the entry take the body over
    // it, while it remains valid JSON.
    folder_.write("huge.json", "[" + std::string(AnnouncementFeed::maximumBodySize, ' ') +
                                   entryJSON(5, 100, 120, "https://a.example/huge") + "]");
    EXPECT_TRUE(launch(address("feed.json"), "").empty()) << "the server's certificate is not trusted";
    EXPECT_TRUE(launch("http://127.0.0.1:" + std::to_string(port_) + "/feed.json", certificate()).empty());
    EXPECT_TRUE(launch(address("empty.json"), certificate()).empty());
    EXPECT_TRUE(launch(address("huge.json"), certificate()).empty());
    // What was not offered must not be remembered either, or it would be missing once the feed
    // arrives properly.
    EXPECT_FALSE(defaults_.hasKey(AnnouncementFeed::shownAnnouncementsKey));
}

TEST_F(AnnouncementFeedServerTest, TheUserDecidesAndOnlyTheBrowserLoadsThePage) {
    folder_.write("feed.json", "[" + entryJSON(5, 100, 120, "https://a.example/news") + "]");
    testing::RecordingAlertPresenter alerts;
    // The answer is set before the launch, since the question is asked while its loop runs.
    alerts.answerNext(kAlertFirstButtonReturn);
    launch(address("feed.json"), certificate(), &AnnouncementController::askAndOpen);
    // The opening may come after the fetch counts as handled, so it is waited for separately.
    ASSERT_TRUE(testing::runLoopUntil([&] { return !desktop_->calls().empty(); }, 60s));
    EXPECT_EQ(alerts.messageTexts(), std::vector<std::string>{"News from Pelorin"});
    EXPECT_EQ(desktop_->calls(), (std::vector<DesktopCall>{{"openURL", {"https://a.example/news"}}}));

    // Declined: nothing opens.
    desktop_->clear();
    alerts.answerNext(kAlertSecondButtonReturn);
    AnnouncementController::askAndOpen({1, 1, 1, "https://a.example/other"});
    // That nothing happens cannot be waited for; the loop runs a short fixed time to let a wrong
    // opening show itself.
    testing::runLoopFor(100ms);
    EXPECT_TRUE(desktop_->calls().empty());
}

}  // namespace
}  // namespace pelorin
