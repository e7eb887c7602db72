/*
 * Plays both sides of an UpdateDriver: a test calls it as the update checker would, then presses
 * buttons or closes windows as the user would. Replies made by Answers append text to a list and
 * RecordingScreens keeps the window calls as strings, so a test compares plain lists, order
 * included. Work that the driver puts on the main loop has to run before such a comparison, which
 * is what settle is for. Where a test compares without settling, the result must come within the
 * call itself.
 */
#include "ui/updates/UpdateDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/LoopTesting.h"
#include "ui/updates/UpdateTesting.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

using testing::RecordingScreens;

// The answers each reply received, by name.
struct Answers {
    std::vector<std::string> got;
    // The returned function holds the address of this object, so an Answers must stay where it is
    // for as long as the driver may still call the reply. A reply named "check" that is called
    // with 1 adds "check=1".
    UpdateDriver::Reply reply(const std::string& name) {
        return [this, name](int value) { got.push_back(name + "=" + std::to_string(value)); };
    }
    UpdateDriver::Acknowledgement acknowledgement(const std::string& name) {
        return [this, name] { got.push_back(name + " acknowledged"); };
    }
};

// Lets the main loop run for 20 ms so that window calls queued by the driver are carried out
// before the test looks at them.
void settle() { testing::runLoopFor(20ms); }

UpdateItem item(const std::string& version) {
    UpdateItem i;
    i.displayVersion = version;
    return i;
}

// Runs one table of user actions through the same steps. The whole list of answers is compared, so
// an extra answer or one that reaches another reply fails as surely as a missing one.
TEST(UpdateDriver, EachWindowAnswerReachesItsReplyOnceWithItsNumber) {
    using Mode = UpdateStatusWindowMode;
    using Button = UpdateStatusWindowButton;
    struct Case {
        const char* what;
        // Stores the pending reply.
        std::function<void(UpdateDriver&, Answers&)> pending;
        // What the user does in a window.
        std::function<void(UpdateDriver&)> act;
        std::vector<std::string> expected;
        // After doing it a second time (empty: as `expected`).
        std::vector<std::string> again = {};
    };
    const std::vector<Case> cases{
        {"Cancel while checking",
         [](UpdateDriver& d, Answers& a) { d.showUserInitiatedUpdateCheck(a.reply("check")); },
         [](UpdateDriver& d) { d.didClickStatusWindowButton(Button::primary, Mode::checkingForUpdate); },
         {"check=1"}},
        {"Cancel while downloading",
         [](UpdateDriver& d, Answers& a) { d.showDownloadInitiated(a.reply("download")); },
         [](UpdateDriver& d) { d.didClickStatusWindowButton(Button::primary, Mode::downloadingUpdate); },
         {"download=1"}},
        {"OK on an error",
         [](UpdateDriver& d, Answers& a) { d.showUpdaterError({"Broken."}, a.acknowledgement("error")); },
         [](UpdateDriver& d) { d.didClickStatusWindowButton(Button::primary, Mode::error); }, {"error acknowledged"}},
        {"OK when up to date", [](UpdateDriver& d, Answers& a) { d.showUpdateNotFound(a.acknowledgement("none")); },
         [](UpdateDriver& d) { d.didClickStatusWindowButton(Button::primary, Mode::noUpdateAvailable); },
         {"none acknowledged"}},
        {"install a found update", [](UpdateDriver& d, Answers& a) { d.showUpdateFound(item("3.1"), true, a.reply("found")); },
         [](UpdateDriver& d) { d.didCloseUpdateInfoWindow(UpdateWindowCloseAction::install); }, {"found=0"}},
        {"remind later", [](UpdateDriver& d, Answers& a) { d.showUpdateFound(item("3.1"), true, a.reply("found")); },
         [](UpdateDriver& d) { d.didCloseUpdateInfoWindow(UpdateWindowCloseAction::remindLater); }, {"found=1"}},
        {"a second found update drops the first reply unanswered",
         [](UpdateDriver& d, Answers& a) {
             // Both updates are stored before anyone answers. The second reply takes the slot, so
             // "first" must be absent from the list, even with a number that means later.
             d.showUpdateFound(item("3.1"), true, a.reply("first"));
             d.showUpdateFound(item("3.2"), true, a.reply("second"));
         },
         [](UpdateDriver& d) { d.didCloseUpdateInfoWindow(UpdateWindowCloseAction::install); }, {"second=0"}},
        {"a button where the buttons cannot be used answers nothing",
         [](UpdateDriver& d, Answers& a) { d.showUserInitiatedUpdateCheck(a.reply("check")); },
         [](UpdateDriver& d) {
             // The check reply is still pending here, so an empty list shows that the mode passed
             // with the click picks the slot; a button press in another mode must not fall through
             // to it.
             d.didClickStatusWindowButton(Button::primary, Mode::extractingUpdate);
             d.didClickStatusWindowButton(Button::primary, Mode::readyToInstall);
             d.didClickStatusWindowButton(Button::secondary, Mode::installing);
         },
         {}},
        {"the framework dismisses the user's check", [](UpdateDriver& d, Answers& a) {
             d.showUserInitiatedUpdateCheck(a.reply("check"));
         },
         [](UpdateDriver& d) { d.dismissUserInitiatedUpdateCheck(); }, {"check=0"}},
    };
    // A new driver and list for each case keep a reply left pending by one case from being
    // answered in the next.
    for (const Case& c : cases) {
        RecordingScreens screens;
        UpdateDriver driver(screens);
        Answers answers;
        c.pending(driver, answers);
        // Settling before the action puts the user's click after the window calls of the pending
        // step, as it would be on screen.
        settle();
        c.act(driver);
        settle();
        EXPECT_EQ(answers.got, c.expected) << c.what;
        // Once: doing it again answers nothing more.
        c.act(driver);
        settle();
        EXPECT_EQ(answers.got, c.again.empty() ? c.expected : c.again) << c.what << ", twice";
    }
}

// Covers both sides of the dismissal: with an empty slot the windows are left alone, with a
// pending check both are closed.
TEST(UpdateDriver, DismissingWithoutAPendingCheckClosesNothing) {
    RecordingScreens screens;
    UpdateDriver driver(screens);
    driver.dismissUserInitiatedUpdateCheck();
    settle();
    EXPECT_TRUE(screens.calls.empty());

    Answers answers;
    driver.showUserInitiatedUpdateCheck(answers.reply("check"));
    driver.dismissUserInitiatedUpdateCheck();
    settle();
    // Both driver calls were made before the loop ran, so the list also proves that queued window
    // work keeps the order of the calls: the status window is shown first and closed after.
    EXPECT_EQ(screens.calls,
              (std::vector<std::string>{"status checkingForUpdate", "close status", "close update"}));
}

// The figures are kept as reported: 500 bytes received against 400 announced stay 500 and 400,
// with no clamping of one to the other. Starting a second download brings the 500 back to 0.
TEST(UpdateDriver, ProgressFiguresFollowTheDownloadAndTheExtraction) {
    RecordingScreens screens;
    UpdateDriver driver(screens);
    Answers answers;
    driver.showDownloadInitiated(answers.reply("download"));
    driver.showDownloadDidReceiveData(500);
    driver.showDownloadDidReceiveExpectedContentLength(400);
    settle();
    EXPECT_EQ(driver.downloadedLength(), 500u);
    EXPECT_EQ(driver.downloadContentLength(), 400u);
    driver.showDownloadInitiated(answers.reply("download"));
    driver.showDownloadDidStartExtractingUpdate();
    driver.showExtractionReceivedProgress(0.427);
    settle();
    EXPECT_EQ(driver.downloadedLength(), 0u);
    // Progress comes in as a fraction and is read back as a percentage, 0.427 becoming 42.7. The
    // comparison allows for the rounding of that multiplication.
    EXPECT_DOUBLE_EQ(driver.extractionProgress(), 42.7);
}

TEST(UpdateDriver, ThePermissionNeverSendsAProfileAndFollowsTheUsersAnswer) {
    for (const bool automatic : {true, false}) {
        RecordingScreens screens;
        screens.automaticAnswer = automatic;
        UpdateDriver driver(screens);
        std::optional<UpdateDriver::Permission> permission;
        driver.showUpdatePermissionRequest([&](UpdateDriver::Permission p) { permission = p; });
        // There is no settling in this test, so the reply has to arrive before
        // showUpdatePermissionRequest returns. The assertion also guards the dereferences below.
        ASSERT_TRUE(permission);
        EXPECT_EQ(permission->automaticChecks, automatic);
        EXPECT_FALSE(permission->sendsSystemProfile);
    }
}

TEST(UpdateDriver, OpenWebsiteAcknowledgesTheErrorAndOpensTheSite) {
    RecordingScreens screens;
    UpdateDriver driver(screens);
    Answers answers;
    driver.showUpdaterError({"Broken."}, answers.acknowledgement("error"));
    settle();
    // Nothing settles after this click: the acknowledgement and the opening of the website must
    // both happen inside it, with the website as the last call on the screens.
    driver.didClickStatusWindowButton(UpdateStatusWindowButton::secondary, UpdateStatusWindowMode::error);
    EXPECT_EQ(answers.got, std::vector<std::string>{"error acknowledged"});
    EXPECT_EQ(screens.calls.back(), "website");
    ASSERT_TRUE(driver.updaterError()) << "kept until the reset";
    EXPECT_EQ(driver.updaterError()->description, "Broken.");
}

}  // namespace
}  // namespace pelorin
