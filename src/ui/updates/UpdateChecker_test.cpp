#include "ui/updates/UpdateChecker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/LoopTesting.h"
#include "platform/testing/TempFolder.h"
#include "ui/updates/UpdateDriver.h"
#include "ui/updates/UpdateTesting.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kRunning = 37000;

// A feed on a loopback HTTPS server, signed by a key made for the test.
class UpdateCheckerTest : public ::testing::Test {
protected:
    // An item signed as releases were before the short version was signed
    // (`signature` over the build number), or as they are now, with
    // `versionSignature` (over the build number and the short version).
    std::string item(std::int64_t build, const std::string& archivePath, const std::string& archive,
                     const std::string& signature, const std::string& notes = "<p>Faster builds.</p>",
                     const std::string& shortVersion = "3.1.0", const std::string& versionSignature = "") {
        return "<item><version>" + std::to_string(build) + "</version><shortVersion>" + shortVersion +
               "</shortVersion><notes><![CDATA[" + notes + "]]></notes><enclosure url=\"" +
               server_.address(archivePath) + "\" length=\"" + std::to_string(archive.size()) + "\"" +
               (signature.empty() ? "" : " signature=\"" + signature + "\"") +
               (versionSignature.empty() ? "" : " versionSignature=\"" + versionSignature + "\"") + "/></item>";
    }
    void serveFeed(const std::string& items) {
        server_.serve("/api/3/appcast.xml", "<?xml version=\"1.0\"?><rss><channel>" + items + "</channel></rss>");
    }

    // One check the user asked for, run to its end.
    void check(const std::string& feedAddress) {
        ended_ = false;
        UpdateChecker::Options options;
        options.feedAddress = feedAddress;
        options.trustedCertificate = server_.certificate();
        options.publicKey = key_.publicKey();
        options.runningBuild = kRunning;
        options.updatesFolder = updates_.path() / "Updates";
        options.packageManaged = packageManaged_;
        options.checkEnded = [this] { ended_ = true; };
        options.installed = [this](const UpdateItem&, const std::filesystem::path& path) { installed_.push_back(path); };
        checker_ = std::make_unique<UpdateChecker>(driver_, options);
        ASSERT_TRUE(checker_->start());
        checker_->checkForUpdates();
        ASSERT_TRUE(testing::runLoopUntil([&] { return ended_ || !screens_.shownItems.empty(); }, 60s));
        testing::runLoopFor(20ms);
    }
    bool keptNothing() const {
        return !std::filesystem::exists(updates_.path() / "Updates") && installed_.empty();
    }

    testing::TempFolder certificates_{"update-server"};
    testing::TempFolder updates_{"updates"};
    testing::LoopbackHTTPSServer server_{certificates_.path()};
    testing::TestSigningKey key_;
    testing::RecordingScreens screens_;
    UpdateDriver driver_{screens_};
    std::unique_ptr<UpdateChecker> checker_;
    std::vector<std::filesystem::path> installed_;
    bool ended_ = false;
    bool packageManaged_ = false;
    const std::string archive_ = std::string(3000, 'x') + "archive";
};

TEST_F(UpdateCheckerTest, ANewerSignedReleaseIsOfferedWithItsNotesAndKeptOnlyWhenTheUserInstallsIt) {
    serveFeed(item(36900, "/old.tar.gz", archive_, key_.sign("36900", archive_)) +
              item(37100, "/new.tar.gz", archive_, key_.sign("37100", archive_), "<p>Faster builds.</p>", "3.1.0",
                   key_.signVersion("37100", "3.1.0", archive_)));
    server_.serve("/new.tar.gz", archive_);
    check(server_.address("/api/3/appcast.xml"));
    ASSERT_EQ(screens_.shownItems.size(), 1u);
    EXPECT_EQ(screens_.shownItems[0].build, 37100);
    EXPECT_EQ(screens_.shownItems[0].displayVersion, "3.1.0");
    EXPECT_EQ(screens_.shownItems[0].notes, "<p>Faster builds.</p>");
    EXPECT_FALSE(screens_.showed("status error"));
    EXPECT_TRUE(keptNothing()) << "nothing is kept before the user says so";

    driver_.didCloseUpdateInfoWindow(UpdateWindowCloseAction::install);
    ASSERT_EQ(installed_.size(), 1u);
    EXPECT_EQ(installed_[0].filename(), "Pelorin-37100.tar.gz");
    std::ifstream kept(installed_[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), archive_);
}

TEST_F(UpdateCheckerTest, OnlyASignedShortVersionIsShownAndNoFeedTextNamesTheKeptArchive) {
    server_.serve("/new.tar.gz", archive_);
    const testing::TestSigningKey stranger;
    const std::string buildSigned = key_.sign("37100", archive_);
    struct Case {
        const char* what;
        std::string shortVersion;
        std::string signature;
        std::string versionSignature;
        // What the update window is given; none: the check ends in the
        // error state.
        std::optional<std::string> shown;
    };
    const std::vector<Case> cases{
        {"signed with its short version", "3.1.0", "", key_.signVersion("37100", "3.1.0", archive_), "3.1.0"},
        {"a short version other than the signed one", "99.0-totally-new", buildSigned,
         key_.signVersion("37100", "3.1.0", archive_), std::nullopt},
        {"a version signature by another key beside a good build signature", "3.1.0", buildSigned,
         stranger.signVersion("37100", "3.1.0", archive_), std::nullopt},
        {"a build signature passed off as a version signature", "3.1.0", "", buildSigned, std::nullopt},
        {"signed over the build only: the build stands in for the short version", "99.0-totally-new", buildSigned,
         "", "37100"},
        {"signed over the build only, a short version that would climb out of the folder",
         "../../../../escaped", buildSigned, "", "37100"},
        {"signed with a short version that would climb out of the folder", "../../../../escaped", "",
         key_.signVersion("37100", "../../../../escaped", archive_), "../../../../escaped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screens_.calls.clear();
        screens_.shownItems.clear();
        installed_.clear();
        std::filesystem::remove_all(updates_.path() / "Updates");
        serveFeed(item(37100, "/new.tar.gz", archive_, c.signature, "<p>Notes.</p>", c.shortVersion,
                       c.versionSignature));
        check(server_.address("/api/3/appcast.xml"));
        if (!c.shown) {
            EXPECT_TRUE(screens_.showed("status error"));
            EXPECT_TRUE(screens_.shownItems.empty());
            ASSERT_TRUE(driver_.updaterError());
            driver_.didClickStatusWindowButton(UpdateStatusWindowButton::primary, UpdateStatusWindowMode::error);
            continue;
        }
        ASSERT_EQ(screens_.shownItems.size(), 1u);
        EXPECT_EQ(screens_.shownItems[0].displayVersion, *c.shown);
        driver_.didCloseUpdateInfoWindow(UpdateWindowCloseAction::install);
        ASSERT_EQ(installed_.size(), 1u);
        EXPECT_EQ(installed_[0], updates_.path() / "Updates" / "Pelorin-37100.tar.gz");
        std::vector<std::filesystem::path> kept;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(updates_.path()))
            if (entry.is_regular_file()) kept.push_back(entry.path());
        EXPECT_EQ(kept, std::vector<std::filesystem::path>{installed_[0]});
    }
}

TEST_F(UpdateCheckerTest, ACopyFromAPackageManagerIsOnlyToldOfTheRelease) {
    packageManaged_ = true;
    serveFeed(item(37100, "/new.tar.gz", archive_, key_.sign("37100", archive_)));
    server_.serve("/new.tar.gz", archive_);
    check(server_.address("/api/3/appcast.xml"));
    ASSERT_EQ(screens_.shownItems.size(), 1u);
    driver_.didCloseUpdateInfoWindow(UpdateWindowCloseAction::install);
    EXPECT_EQ(installed_, std::vector<std::filesystem::path>{std::filesystem::path()});
    EXPECT_FALSE(std::filesystem::exists(updates_.path() / "Updates"));
}

TEST_F(UpdateCheckerTest, TheUserSeesTheDownloadAndTheVerificationBeforeTheOffer) {
    const std::string archive(std::string::size_type{300} * 1024, 'z');
    serveFeed(item(37100, "/big.tar.gz", archive, "", "<p>Faster builds.</p>", "3.1.0",
                   key_.signVersion("37100", "3.1.0", archive)));
    server_.serve("/big.tar.gz", archive);
    check(server_.address("/api/3/appcast.xml"));
    ASSERT_EQ(screens_.shownItems.size(), 1u);
    // Each kind of step once, in order, whatever the number of reports.
    std::vector<std::string> steps;
    for (const std::string& call : screens_.calls)
        if (steps.empty() || steps.back() != call) steps.push_back(call);
    EXPECT_EQ(steps, (std::vector<std::string>{"can check", "cannot check", "status checkingForUpdate", "close status",
                                               "close update", "status downloadingUpdate", "status extractingUpdate",
                                               "update 3.1.0"}));
    EXPECT_EQ(driver_.downloadedLength(), archive.size());
    EXPECT_EQ(driver_.downloadContentLength(), archive.size());
    EXPECT_DOUBLE_EQ(driver_.extractionProgress(), 100.0);
}

TEST_F(UpdateCheckerTest, CancellingTheDownloadOffersNothingAndKeepsNothing) {
    serveFeed(item(37100, "/new.tar.gz", archive_, key_.sign("37100", archive_)));
    server_.serve("/new.tar.gz", archive_);
    server_.holdAfter("/new.tar.gz", 1000);
    ended_ = false;
    UpdateChecker::Options options;
    options.feedAddress = server_.address("/api/3/appcast.xml");
    options.trustedCertificate = server_.certificate();
    options.publicKey = key_.publicKey();
    options.runningBuild = kRunning;
    options.updatesFolder = updates_.path() / "Updates";
    options.checkEnded = [this] { ended_ = true; };
    UpdateChecker checker(driver_, options);
    ASSERT_TRUE(checker.start());
    checker.checkForUpdates();
    ASSERT_TRUE(testing::runLoopUntil([&] { return screens_.showed("status downloadingUpdate"); }, 60s));
    driver_.didClickStatusWindowButton(UpdateStatusWindowButton::primary, UpdateStatusWindowMode::downloadingUpdate);
    server_.release();
    ASSERT_TRUE(testing::runLoopUntil([&] { return ended_; }, 60s));
    testing::runLoopFor(20ms);
    EXPECT_TRUE(screens_.shownItems.empty());
    EXPECT_FALSE(screens_.showed("status extractingUpdate"));
    EXPECT_TRUE(keptNothing());
    EXPECT_TRUE(checker.canCheck());
}

TEST_F(UpdateCheckerTest, TheRequestsCarryNothingAboutThisMachine) {
    serveFeed(item(37000, "/same.tar.gz", archive_, key_.sign("37000", archive_)));
    check(server_.address("/api/3/appcast.xml"));
    EXPECT_TRUE(screens_.showed("status noUpdateAvailable"));
    const std::vector<std::string> requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& head = requests[0];
    EXPECT_EQ(head.rfind("GET /api/3/appcast.xml HTTP/1.1\r\n", 0), 0u) << "no query: " << head;
    // Only the host, the program's name and what it accepts.
    std::vector<std::string> headers;
    for (std::size_t at = head.find("\r\n") + 2; at < head.size() - 2;) {
        const std::size_t end = head.find("\r\n", at);
        headers.push_back(head.substr(at, head.find(':', at) - at));
        at = end + 2;
    }
    EXPECT_EQ(headers, (std::vector<std::string>{"Host", "User-Agent", "Accept"})) << head;
    EXPECT_NE(head.find("User-Agent: Pelorin\r\n"), std::string::npos);
}

TEST_F(UpdateCheckerTest, AnUntrustworthyFeedEndsInTheErrorStateWithNothingKept) {
    const std::string signature = key_.sign("37100", archive_);
    const testing::TestSigningKey stranger;
    server_.serve("/new.tar.gz", archive_);
    server_.serve("/short.tar.gz", archive_.substr(10));
    struct Case {
        const char* what;
        std::string feed;
        // Whether the archive was asked for.
        bool archiveRequested;
    };
    const std::vector<Case> cases{
        {"signed by another key", item(37100, "/new.tar.gz", archive_, stranger.sign("37100", archive_)), true},
        {"a signature for another version (an old archive relabelled)",
         item(37100, "/new.tar.gz", archive_, key_.sign("36000", archive_)), true},
        {"bytes that are not the signed ones", item(37100, "/short.tar.gz", archive_, signature), true},
        {"a downgrade", item(36000, "/new.tar.gz", archive_, key_.sign("36000", archive_)), false},
        {"an http archive",
         "<item><version>37100</version><enclosure url=\"http://127.0.0.1:1/new.tar.gz\" length=\"3007\" "
         "signature=\"" + signature + "\"/></item>",
         false},
        {"an oversized feed", item(37100, "/new.tar.gz", archive_, signature, std::string(UpdateFeed::maximumFeedSize, 'n')),
         false},
    };
    for (const Case& c : cases) {
        screens_.calls.clear();
        screens_.shownItems.clear();
        const std::size_t requestsBefore = server_.requests().size();
        serveFeed(c.feed);
        check(server_.address("/api/3/appcast.xml"));
        EXPECT_TRUE(screens_.showed("status error")) << c.what;
        EXPECT_TRUE(screens_.shownItems.empty()) << c.what;
        EXPECT_TRUE(keptNothing()) << c.what;
        EXPECT_EQ(server_.requests().size() - requestsBefore, c.archiveRequested ? 2u : 1u) << c.what;
        ASSERT_TRUE(driver_.updaterError()) << c.what;
        driver_.didClickStatusWindowButton(UpdateStatusWindowButton::primary, UpdateStatusWindowMode::error);
    }
}

TEST_F(UpdateCheckerTest, AFeedThatIsNotHttpsIsNeverAskedFor) {
    UpdateChecker::Options options;
    options.feedAddress = "http://127.0.0.1:1/api/3/appcast.xml";
    options.publicKey = key_.publicKey();
    UpdateChecker plain(driver_, options);
    std::string why;
    EXPECT_FALSE(plain.start(&why));
    EXPECT_NE(why.find("https"), std::string::npos);
    plain.checkForUpdates();
    testing::runLoopFor(50ms);
    EXPECT_TRUE(screens_.calls.empty());

    options.feedAddress = server_.address("/api/3/appcast.xml");
    options.publicKey = "";
    UpdateChecker keyless(driver_, options);
    EXPECT_FALSE(keyless.start()) << "no key, no updates";
}

TEST_F(UpdateCheckerTest, AnAutomaticCheckShowsOnlyAFoundUpdate) {
    serveFeed(item(36000, "/old.tar.gz", archive_, key_.sign("36000", archive_)));
    bool ended = false;
    UpdateChecker::Options options;
    options.feedAddress = server_.address("/api/3/appcast.xml");
    options.trustedCertificate = server_.certificate();
    options.publicKey = key_.publicKey();
    options.runningBuild = kRunning;
    options.checkEnded = [&ended] { ended = true; };
    UpdateChecker checker(driver_, options);
    ASSERT_TRUE(checker.start());
    checker.checkInBackground();
    ASSERT_TRUE(testing::runLoopUntil([&] { return ended; }, 60s));
    testing::runLoopFor(20ms);
    EXPECT_EQ(screens_.calls, (std::vector<std::string>{"can check", "cannot check", "can check"}));
}

}  // namespace
}  // namespace pelorin
