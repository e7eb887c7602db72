// Black-box tests of the update checks of the real pelorin-app: with its
// window (drawn offscreen), automatic checks allowed, and the update feed
// on a loopback HTTPS server signed by a key made for the test.
#include <gmock/gmock.h>

#include <string>

#include "app/testing/PelorinAppFixture.h"
#include "platform/UpdateFeed.h"
#include "platform/Value.h"
#include "ui/updates/UpdateTesting.h"

namespace pelorin {
namespace {

using ::testing::HasSubstr;

class UpdateFeedAppTest : public PelorinAppTest {
protected:
    void SetUp() override {
        PelorinAppTest::SetUp();
        // With its window: updates are checked only there.
        launchOptions_.clear();
        env_["QT_QPA_PLATFORM"] = "offscreen";
        env_["PELORIN_UPDATE_FEED"] = server_.address("/api/3/appcast.xml");
        env_["PELORIN_UPDATE_CA_FILE"] = server_.certificate();
        env_["PELORIN_UPDATE_PUBLIC_KEY"] = key_.publicKey();
        env_["PELORIN_UPDATE_FIRST_CHECK_MS"] = "500";
        // The user allowed automatic checks on an earlier run.
        fs::create_directories(preferencesPath().parent_path());
        ASSERT_TRUE(writePlistFile(preferencesPath(),
                                   Value(Value::Dictionary{{"automaticallyCheckForUpdates", Value(true)}}),
                                   PlistFormat::Xml));
    }

    bool ended() { return finished_.valid() && finished_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

    pelorin::testing::TempFolder certificates_{"update-server"};
    pelorin::testing::LoopbackHTTPSServer server_{certificates_.path()};
    pelorin::testing::TestSigningKey key_;
};

TEST_F(UpdateFeedAppTest, AFeedNestedDeeperThanAStackIsAnInvalidFeedAndTheApplicationRunsOn) {
    // Channels, one inside the other and never closed, up to the largest
    // feed that is fetched at all.
    std::string feed = "<rss>";
    while (feed.size() + 9 <= UpdateFeed::maximumFeedSize) feed += "<channel>";
    server_.serve("/api/3/appcast.xml", feed);
    start({site_.string()});
    ASSERT_TRUE(pelorin::testing::eventually(
        [&] { return appOutput().find("Update check:") != std::string::npos || ended(); }, std::chrono::seconds(120),
        std::chrono::milliseconds(50)))
        << "no automatic check ended: " << appOutput();
    EXPECT_THAT(appOutput(), HasSubstr("Update check: The update feed is not valid. the feed is not well-formed XML"));
    EXPECT_EQ(server_.requests().size(), 1u);
    ASSERT_FALSE(ended()) << "the application ended";
    EXPECT_EQ(cli({"status"}).exitCode, 0);
    const ProcessResult quit = stop(SIGTERM);
    EXPECT_EQ(quit.terminationSignal, 0);
    EXPECT_EQ(quit.terminationStatus, 0) << quit.standardError;
}

TEST_F(UpdateFeedAppTest, AFeedThatKeepsTricklingEndsTheCheckInTime) {
    // A server that sends a few bytes a second is never given up as
    // stalled; the check ends anyway, as a feed that could not be read.
    server_.serve("/api/3/appcast.xml", "<rss>" + std::string(100000, ' ') + "</rss>");
    server_.trickle("/api/3/appcast.xml");
    start({site_.string()});
    ASSERT_TRUE(pelorin::testing::eventually(
        [&] { return appOutput().find("Update check:") != std::string::npos || ended(); },
        std::chrono::seconds(90), std::chrono::milliseconds(100)))
        << "the automatic check did not end: " << appOutput();
    EXPECT_THAT(appOutput(), HasSubstr("Update check: The update feed could not be read."));
    ASSERT_FALSE(ended()) << "the application ended";
    EXPECT_EQ(cli({"status"}).exitCode, 0);
    const ProcessResult quit = stop(SIGTERM);
    EXPECT_EQ(quit.terminationSignal, 0);
    EXPECT_EQ(quit.terminationStatus, 0) << quit.standardError;
}

}  // namespace
}  // namespace pelorin
