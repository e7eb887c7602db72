/*
 * Drives whole update checks through a real driver and a loopback HTTPS server, with the screens
 * replaced by a recorder. A typical test serves a feed, runs check() until the check ends or an
 * offer appears, and plays the user's choice with answerOffer(). Results are read from the
 * recorded screen calls, the server's request list and the updates folder. Recordings and requests
 * pile up within a test, so tests that loop over cases clear them or compare with an earlier
 * count.
 */
#include "ui/updates/UpdateChecker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/UpdateSignature.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/TempFolder.h"
#include "ui/updates/UpdateDriver.h"
#include "ui/updates/UpdateTesting.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

// The build the tests pretend to be running: 36000 in a feed is a downgrade, 37000 is the same
// release and 37100 an update.
constexpr std::int64_t kRunning = 37000;

// A feed on a loopback HTTPS server, signed by a key made for the test.
class UpdateCheckerTest : public ::testing::Test {
protected:
    // An item naming `archive` by its length and digest, with `signature`.
    std::string item(std::int64_t build, const std::string& archivePath, const std::string& archive,
                     const std::string& signature, const std::string& notes = "<p>Faster builds.</p>",
                     const std::string& shortVersion = "3.1.0") {
        // Length and digest come from the `archive` argument, not from what the server sends at
        // that path, so a test can announce one archive and serve another. The notes sit in CDATA
        // because they hold markup.
        return "<item><version>" + std::to_string(build) + "</version><shortVersion>" + shortVersion +
               "</shortVersion><notes><![CDATA[" + notes + "]]></notes><enclosure url=\"" +
               server_.address(archivePath) + "\" length=\"" + std::to_string(archive.size()) +
               "\" sha256=\"" + UpdateSignature::sha256(archive) + "\" signature=\"" + signature +
               "\"/></item>";
    }
    // How often the archive at `path` was asked for.
    std::size_t archiveRequests(const std::string& path) const {
        std::size_t n = 0;
        // The space after the path makes the match exact, so a longer path with the same beginning
        // is not counted. Each comparison adds 0 or 1.
        for (const std::string& request : server_.requests()) n += request.rfind("GET " + path + " ", 0) == 0;
        return n;
    }
    // The user answers the offer; with Install, until the download ended.
    void answerOffer(UpdateWindowCloseAction action) {
        // Cleared before the answer, because the answer alone can end the check; clearing it
        // afterwards could wipe out that signal and leave the wait to time out.
        ended_ = false;
        driver_.didCloseUpdateInfoWindow(action);
        // A failed ASSERT in a helper leaves only the helper; the test itself goes on to its next
        // line.
        ASSERT_TRUE(testing::runLoopUntil([&] { return ended_; }, 60s));
        // Lets work queued behind the end of the check run too, so that late screen calls are
        // recorded before the test looks.
        testing::runLoopFor(20ms);
    }
    void serveFeed(const std::string& items) {
        // The path is the one the tests' checkers are pointed at, and calling this again in a test
        // sets the feed for the next check.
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
        // The folder is not created here, so its existence later shows that the checker got as far
        // as saving.
        options.updatesFolder = updates_.path() / "Updates";
        options.packageManaged = packageManaged_;
        options.checkEnded = [this] { ended_ = true; };
        options.installed = [this](const UpdateItem&, const std::filesystem::path& path) { installed_.push_back(path); };
        // A new checker for each call, so no state of an earlier check carries over. The driver
        // and its screens are kept.
        checker_ = std::make_unique<UpdateChecker>(driver_, options);
        ASSERT_TRUE(checker_->start());
        checker_->checkForUpdates();
        // A found update does not end the check until it is answered, so waiting for the end alone
        // would time out. A caller that checks twice must empty shownItems first, or this returns
        // at once on the old offer.
        ASSERT_TRUE(testing::runLoopUntil([&] { return ended_ || !screens_.shownItems.empty(); }, 60s));
        testing::runLoopFor(20ms);
    }
    // Stricter than "no archive": even an empty updates folder counts as something kept, and so
    // does any call of the installed callback.
    bool keptNothing() const {
        return !std::filesystem::exists(updates_.path() / "Updates") && installed_.empty();
    }

    // The order of these members matters. The server is built from the certificate folder, the
    // driver from the screens, and the checker refers to the driver; destruction in reverse takes
    // the checker away before what it uses.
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
    // 3007 bytes: 3000 fillers and the 7 letters of "archive".
    const std::string archive_ = std::string(3000, 'x') + "archive";
};

TEST_F(UpdateCheckerTest, ASignedReleaseIsOfferedWithItsNotesAndFetchedOnlyWhenTheUserInstallsIt) {
    // The older release stands first and differs in version and notes, so the expectations below
    // fail if the checker takes the first item and not the newest.
    serveFeed(item(36900, "/old.tar.gz", archive_, key_.signItem("36900", "3.0.9", archive_), "", "3.0.9") +
              item(37100, "/new.tar.gz", archive_, key_.signItem("37100", "3.1.0", archive_)));
    server_.serve("/new.tar.gz", archive_);
    struct Case {
        const char* what;
        UpdateWindowCloseAction answer;
        bool kept;
    } cases[] = {
        {"remind me later", UpdateWindowCloseAction::remindLater, false},
        {"install", UpdateWindowCloseAction::install, true},
    };
    // Declining has to come before installing: requests add up over both cases, and the count of 0
    // holds only while nothing has been fetched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screens_.shownItems.clear();
        check(server_.address("/api/3/appcast.xml"));
        ASSERT_EQ(screens_.shownItems.size(), 1u);
        EXPECT_EQ(screens_.shownItems[0].build, 37100);
        EXPECT_EQ(screens_.shownItems[0].displayVersion, "3.1.0");
        EXPECT_EQ(screens_.shownItems[0].notes, "<p>Faster builds.</p>");
        EXPECT_FALSE(screens_.showed("status error"));
        EXPECT_EQ(archiveRequests("/new.tar.gz"), 0u) << "nothing is fetched before the user says so";
        EXPECT_TRUE(keptNothing());

        // With remindLater the check ends without a transfer; with install this returns after the
        // archive was saved.
        answerOffer(c.answer);
        EXPECT_EQ(archiveRequests("/new.tar.gz"), c.kept ? 1u : 0u);
        EXPECT_TRUE(checker_->canCheck());
        if (!c.kept) {
            EXPECT_TRUE(keptNothing());
            continue;
        }
        ASSERT_EQ(installed_.size(), 1u);
        EXPECT_EQ(installed_[0], updates_.path() / "Updates" / "Pelorin-37100.tar.gz");
        // Opened as binary and compared whole, so a cut or altered archive would show.
        std::ifstream kept(installed_[0], std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), archive_);
    }
}

TEST_F(UpdateCheckerTest, OnlyASignedItemIsOfferedAndNoFeedTextNamesTheKeptArchive) {
    server_.serve("/new.tar.gz", archive_);
    // A valid key, but not the one whose public half the checker is given.
    const testing::TestSigningKey stranger;
    struct Case {
        const char* what;
        std::string shortVersion;
        std::string signature;
        // What the update window is given; none: the check ends in the
        // error state.
        std::optional<std::string> shown;
    };
    // Each refused row breaks one thing the signature vouches for: the short version, the build,
    // the archive, the key or the signature's presence. The last row is properly signed and
    // therefore offered, which leaves only the naming of the file to keep its odd version out of
    // the path.
    const std::vector<Case> cases{
        {"signed as shown", "3.1.0", key_.signItem("37100", "3.1.0", archive_), "3.1.0"},
        {"a short version other than the signed one", "99.0-totally-new",
         key_.signItem("37100", "3.1.0", archive_), std::nullopt},
        {"signed for another build", "3.1.0", key_.signItem("37200", "3.1.0", archive_), std::nullopt},
        {"signed for another archive", "3.1.0", key_.signItem("37100", "3.1.0", archive_ + "x"),
         std::nullopt},
        {"signed by another key", "3.1.0", stranger.signItem("37100", "3.1.0", archive_), std::nullopt},
        {"not signed", "3.1.0", "", std::nullopt},
        {"signed with a short version that would climb out of the folder", "../../../../escaped",
         key_.signItem("37100", "../../../../escaped", archive_), "../../../../escaped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screens_.calls.clear();
        screens_.shownItems.clear();
        installed_.clear();
        // The accepted rows save to the same path, so the folder is emptied to keep one row's file
        // from passing for another's.
        std::filesystem::remove_all(updates_.path() / "Updates");
        // Requests add up over the rows, so a refused row is measured against the count before it.
        const std::size_t fetchedBefore = archiveRequests("/new.tar.gz");
        serveFeed(item(37100, "/new.tar.gz", archive_, c.signature, "<p>Notes.</p>", c.shortVersion));
        check(server_.address("/api/3/appcast.xml"));
        if (!c.shown) {
            EXPECT_TRUE(screens_.showed("status error"));
            EXPECT_TRUE(screens_.shownItems.empty());
            EXPECT_EQ(archiveRequests("/new.tar.gz"), fetchedBefore);
            ASSERT_TRUE(driver_.updaterError());
            // Closes the error window, so that the next row does not begin with it open.
            driver_.didClickStatusWindowButton(UpdateStatusWindowButton::primary, UpdateStatusWindowMode::error);
            continue;
        }
        ASSERT_EQ(screens_.shownItems.size(), 1u);
        EXPECT_EQ(screens_.shownItems[0].displayVersion, *c.shown);
        answerOffer(UpdateWindowCloseAction::install);
        ASSERT_EQ(installed_.size(), 1u);
        EXPECT_EQ(installed_[0], updates_.path() / "Updates" / "Pelorin-37100.tar.gz");
        std::vector<std::filesystem::path> kept;
        // Walks the whole temporary folder, not only Updates, so a leftover partial file or one
        // placed beside the folder would fail the comparison.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(updates_.path()))
            if (entry.is_regular_file()) kept.push_back(entry.path());
        EXPECT_EQ(kept, std::vector<std::filesystem::path>{installed_[0]});
    }
}

TEST_F(UpdateCheckerTest, ACopyFromAPackageManagerIsOnlyToldOfTheReleaseAndFetchesNothing) {
    // Set before check(), which copies it into the options.
    packageManaged_ = true;
    serveFeed(item(37100, "/new.tar.gz", archive_, key_.signItem("37100", "3.1.0", archive_)));
    server_.serve("/new.tar.gz", archive_);
    check(server_.address("/api/3/appcast.xml"));
    ASSERT_EQ(screens_.shownItems.size(), 1u);
    answerOffer(UpdateWindowCloseAction::install);
    // One call with an empty path: the release was announced and no file came with it. That call
    // is also why keptNothing() does not fit here.
    EXPECT_EQ(installed_, std::vector<std::filesystem::path>{std::filesystem::path()});
    EXPECT_FALSE(std::filesystem::exists(updates_.path() / "Updates"));
    EXPECT_EQ(archiveRequests("/new.tar.gz"), 0u);
}

TEST_F(UpdateCheckerTest, TheUserSeesTheDownloadAndTheVerificationAfterChoosingToInstall) {
    // 300 KB, or 307200 bytes, is more than four steps of 64 KB, so progress is reported several
    // times.
    const std::string archive(std::string::size_type{300} * 1024, 'z');
    serveFeed(item(37100, "/big.tar.gz", archive, key_.signItem("37100", "3.1.0", archive)));
    server_.serve("/big.tar.gz", archive);
    check(server_.address("/api/3/appcast.xml"));
    ASSERT_EQ(screens_.shownItems.size(), 1u);
    answerOffer(UpdateWindowCloseAction::install);
    // Each kind of step once, in order, whatever the number of reports.
    std::vector<std::string> steps;
    // Joins only equal neighbours. "close status" rightly occurs twice, once for the checking
    // window and once for the download, and must stay so.
    for (const std::string& call : screens_.calls)
        if (steps.empty() || steps.back() != call) steps.push_back(call);
    EXPECT_EQ(steps, (std::vector<std::string>{"can check", "cannot check", "status checkingForUpdate",
                                               "close status", "close update", "update 3.1.0",
                                               "status downloadingUpdate", "status extractingUpdate",
                                               "close status", "can check"}));
    // The driver's total is built from the separate progress reports, so this fails if one is lost
    // or counted twice.
    EXPECT_EQ(driver_.downloadedLength(), archive.size());
    EXPECT_EQ(driver_.downloadContentLength(), archive.size());
    EXPECT_DOUBLE_EQ(driver_.extractionProgress(), 100.0);
    EXPECT_EQ(installed_.size(), 1u);
}

TEST_F(UpdateCheckerTest, CancellingTheDownloadKeepsNothing) {
    serveFeed(item(37100, "/new.tar.gz", archive_, key_.signItem("37100", "3.1.0", archive_)));
    server_.serve("/new.tar.gz", archive_);
    // The server stops after 1000 of the 3007 bytes, so the download cannot finish before the
    // click.
    server_.holdAfter("/new.tar.gz", 1000);
    check(server_.address("/api/3/appcast.xml"));
    ASSERT_EQ(screens_.shownItems.size(), 1u);
    ended_ = false;
    driver_.didCloseUpdateInfoWindow(UpdateWindowCloseAction::install);
    // The cancel button belongs to the download window, so that has to be up before it is clicked.
    ASSERT_TRUE(testing::runLoopUntil([&] { return screens_.showed("status downloadingUpdate"); }, 60s));
    driver_.didClickStatusWindowButton(UpdateStatusWindowButton::primary, UpdateStatusWindowMode::downloadingUpdate);
    // Released only after the cancel; the other way round the archive could arrive complete first.
    server_.release();
    ASSERT_TRUE(testing::runLoopUntil([&] { return ended_; }, 60s));
    testing::runLoopFor(20ms);
    EXPECT_FALSE(screens_.showed("status extractingUpdate"));
    EXPECT_TRUE(keptNothing());
    EXPECT_TRUE(checker_->canCheck());
}

TEST_F(UpdateCheckerTest, CancellingACheckOnAFeedThatStopsSendingEndsItAtOnce) {
    // The feed's server sends a few bytes and then nothing: the check the
    // user cancelled lets go of it, and the user can check again, without
    // waiting for the transfer to be given up as stalled.
    serveFeed(item(37100, "/new.tar.gz", archive_, key_.signItem("37100", "3.1.0", archive_)));
    server_.holdAfter("/api/3/appcast.xml", 10);
    // Set up by hand because check() waits for an end or an offer, and here neither comes until
    // the test cancels.
    UpdateChecker::Options options;
    options.feedAddress = server_.address("/api/3/appcast.xml");
    options.trustedCertificate = server_.certificate();
    options.publicKey = key_.publicKey();
    options.runningBuild = kRunning;
    options.updatesFolder = updates_.path() / "Updates";
    options.checkEnded = [this] { ended_ = true; };
    checker_ = std::make_unique<UpdateChecker>(driver_, options);
    ASSERT_TRUE(checker_->start());
    checker_->checkForUpdates();
    // Both conditions are needed: the window must be up to take the click, and the request must
    // have reached the server, so that the cancel meets a transfer in progress.
    ASSERT_TRUE(testing::runLoopUntil(
        [&] { return screens_.showed("status checkingForUpdate") && !server_.requests().empty(); }, 60s));
    driver_.didClickStatusWindowButton(UpdateStatusWindowButton::primary,
                                       UpdateStatusWindowMode::checkingForUpdate);
    // Shorter than the 60 s used elsewhere on purpose: the time taken is what is being tested.
    ASSERT_TRUE(testing::runLoopUntil([&] { return ended_; }, 15s))
        << "the cancelled check still waits on its feed";
    testing::runLoopFor(20ms);
    EXPECT_TRUE(checker_->canCheck());
    EXPECT_TRUE(screens_.shownItems.empty());
    EXPECT_FALSE(screens_.showed("status error"));
}

TEST_F(UpdateCheckerTest, TheRequestsCarryNothingAboutThisMachine) {
    // The feed offers the running build itself, so the check ends as up to date and the feed is
    // the only thing requested.
    serveFeed(item(37000, "/same.tar.gz", archive_, key_.signItem("37000", "3.1.0", archive_)));
    check(server_.address("/api/3/appcast.xml"));
    EXPECT_TRUE(screens_.showed("status noUpdateAvailable"));
    const std::vector<std::string> requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& head = requests[0];
    EXPECT_EQ(head.rfind("GET /api/3/appcast.xml HTTP/1.1\r\n", 0), 0u) << "no query: " << head;
    // Only the host, the program's name and what it accepts.
    std::vector<std::string> headers;
    // Starts behind the request line and goes from line end to line end, taking the text before
    // each colon. The head closes with an empty line, so the last two characters are left out of
    // the walk.
    for (std::size_t at = head.find("\r\n") + 2; at < head.size() - 2;) {
        const std::size_t end = head.find("\r\n", at);
        headers.push_back(head.substr(at, head.find(':', at) - at));
        at = end + 2;
    }
    // Compares the order as well as the names, and an added header of any kind fails it.
    EXPECT_EQ(headers, (std::vector<std::string>{"Host", "User-Agent", "Accept"})) << head;
    EXPECT_NE(head.find("User-Agent: Pelorin\r\n"), std::string::npos);
}

TEST_F(UpdateCheckerTest, AnUntrustworthyFeedOrArchiveEndsInTheErrorStateWithNothingKept) {
    // Valid for build 37100 and the real archive, so the rows that use it are refused for some
    // other reason than a bad signature.
    const std::string signature = key_.signItem("37100", "3.1.0", archive_);
    server_.serve("/new.tar.gz", archive_);
    // 2997 bytes where the feed announces 3007, which the length check has to catch.
    server_.serve("/short.tar.gz", archive_.substr(10));
    // As long as the signed archive, so it gets past the length check and only the digest can tell
    // it apart.
    server_.serve("/other.tar.gz", std::string(archive_.size(), 'y'));
    struct Case {
        const char* what;
        std::string feed;
        // Offered, and the archive fetched on Install (and then refused).
        const char* archive;
    };
    // Rows with a null archive must fail before an offer is made. The http row is written out
    // because item() takes its address from the HTTPS server; its length of 3007 matches the
    // archive. The notes in the oversized feed alone are as long as the limit, so the markup
    // around them takes it over.
    const std::vector<Case> cases{
        {"a downgrade", item(36000, "/new.tar.gz", archive_, key_.signItem("36000", "3.1.0", archive_)),
         nullptr},
        {"an http archive",
         "<item><version>37100</version><shortVersion>3.1.0</shortVersion><enclosure "
         "url=\"http://127.0.0.1:1/new.tar.gz\" length=\"3007\" sha256=\"" +
             UpdateSignature::sha256(archive_) + "\" signature=\"" + signature + "\"/></item>",
         nullptr},
        {"an oversized feed",
         item(37100, "/new.tar.gz", archive_, signature, std::string(UpdateFeed::maximumFeedSize, 'n')),
         nullptr},
        {"an archive shorter than announced", item(37100, "/short.tar.gz", archive_, signature),
         "/short.tar.gz"},
        {"bytes that are not the signed ones", item(37100, "/other.tar.gz", archive_, signature),
         "/other.tar.gz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screens_.calls.clear();
        screens_.shownItems.clear();
        serveFeed(c.feed);
        check(server_.address("/api/3/appcast.xml"));
        if (c.archive) {
            ASSERT_EQ(screens_.shownItems.size(), 1u);
            // Counted just before the answer, so the expected increase of one belongs to this
            // row's download.
            const std::size_t before = archiveRequests(c.archive);
            answerOffer(UpdateWindowCloseAction::install);
            EXPECT_EQ(archiveRequests(c.archive), before + 1);
        } else {
            EXPECT_TRUE(screens_.shownItems.empty());
        }
        EXPECT_TRUE(screens_.showed("status error"));
        // Holds across all rows without a clean-up, because none of them may save anything.
        EXPECT_TRUE(keptNothing());
        ASSERT_TRUE(driver_.updaterError());
        driver_.didClickStatusWindowButton(UpdateStatusWindowButton::primary, UpdateStatusWindowMode::error);
    }
}

TEST_F(UpdateCheckerTest, AFeedThatIsNotHttpsIsNeverAskedFor) {
    UpdateChecker::Options options;
    options.feedAddress = "http://127.0.0.1:1/api/3/appcast.xml";
    options.publicKey = key_.publicKey();
    // Local checkers are used here because check() expects start() to succeed.
    UpdateChecker plain(driver_, options);
    std::string why;
    EXPECT_FALSE(plain.start(&why));
    EXPECT_NE(why.find("https"), std::string::npos);
    // After the refused start this must do nothing at all: not even the "cannot check" state
    // reaches the screens.
    plain.checkForUpdates();
    testing::runLoopFor(50ms);
    EXPECT_TRUE(screens_.calls.empty());

    options.feedAddress = server_.address("/api/3/appcast.xml");
    // The address is now a good one, so the refusal can only come from the key.
    options.publicKey = "";
    UpdateChecker keyless(driver_, options);
    EXPECT_FALSE(keyless.start()) << "no key, no updates";
}

TEST_F(UpdateCheckerTest, AnAutomaticCheckShowsOnlyAFoundUpdateAndFetchesNoArchive) {
    // A feed with only an older release is an error, which a background check must keep off the
    // screens.
    serveFeed(item(36000, "/old.tar.gz", archive_, key_.signItem("36000", "3.1.0", archive_)));
    // Declared before the checker, whose callback refers to it, so that it is destroyed after the
    // checker.
    bool ended = false;
    UpdateChecker::Options options;
    options.feedAddress = server_.address("/api/3/appcast.xml");
    options.trustedCertificate = server_.certificate();
    options.publicKey = key_.publicKey();
    options.runningBuild = kRunning;
    options.updatesFolder = updates_.path() / "Updates";
    options.checkEnded = [&ended] { ended = true; };
    UpdateChecker checker(driver_, options);
    ASSERT_TRUE(checker.start());
    checker.checkInBackground();
    ASSERT_TRUE(testing::runLoopUntil([&] { return ended; }, 60s));
    testing::runLoopFor(20ms);
    // Only the changes in whether a check is possible are recorded: from start(), from the check's
    // beginning and from its end.
    EXPECT_EQ(screens_.calls, (std::vector<std::string>{"can check", "cannot check", "can check"}));

    serveFeed(item(37100, "/new.tar.gz", archive_, key_.signItem("37100", "3.1.0", archive_)));
    server_.serve("/new.tar.gz", archive_);
    ended = false;
    // The same checker is used again, which works only because the failed check cleared its
    // running state.
    checker.checkInBackground();
    ASSERT_TRUE(testing::runLoopUntil([&] { return !screens_.shownItems.empty(); }, 60s));
    // The offer keeps the check open, so it has to be answered before the end can be awaited.
    driver_.didCloseUpdateInfoWindow(UpdateWindowCloseAction::remindLater);
    ASSERT_TRUE(testing::runLoopUntil([&] { return ended; }, 60s));
    EXPECT_EQ(archiveRequests("/new.tar.gz"), 0u);
    EXPECT_FALSE(std::filesystem::exists(updates_.path() / "Updates"));
}

}  // namespace
}  // namespace pelorin
