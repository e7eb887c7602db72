/*
 * Drives the update status window, the update offer window and the controller behind them, finding
 * controls by object name and pressing them as a user would. The window tests pass in a callback
 * that records each answer, then compare the record with what was shown. The controller tests turn
 * the event loop until a condition holds, since questions, alerts and windows come some time after
 * the call that leads to them. A recording presenter stands in for real alerts, and its answer has
 * to be queued before the controller that asks is constructed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/UpdateSignature.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "platform/testing/TempFolder.h"
#include "shared/FileSize.h"
#include "ui/updates/UpdateController.h"
#include "ui/updates/UpdateStatusWindow.h"
#include "ui/updates/UpdateTesting.h"
#include "ui/updates/UpdateWindow.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using Mode = UpdateStatusWindowMode;
using Button = UpdateStatusWindowButton;

// findChild searches nested widgets too and matches both the type and the object name, so renaming
// a control or changing its class makes this fail with the name in the message.
template <typename T>
T* child(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(name);
    EXPECT_TRUE(found) << name;
    return found;
}

// One window goes through all the rows, so each row also checks that the mode before it left
// nothing behind.
TEST(UpdateStatusWindow, TheControlsFollowTheMode) {
    struct Case {
        Mode mode;
        QString primaryLabel;
        bool barShown;
        bool barIndeterminate;
        QString primaryButton;
        bool primaryEnabled;
        QString secondaryButton;  // empty: hidden
    };
    // The order matters. The second row leaves a measured bar and a visible Cancel as second
    // button; the third returns to checking, where the bar must be busy again and the second
    // button hidden. The last row likewise follows one that shows "Open Website".
    const std::vector<Case> cases{
        {Mode::checkingForUpdate, "Checking for Updates…", true, true, "Cancel", true, ""},
        {Mode::readyToInstall, "The update is ready to install.", true, false, "Install & Relaunch", true,
         "Cancel"},
        {Mode::checkingForUpdate, "Checking for Updates…", true, true, "Cancel", true, ""},
        {Mode::downloadingUpdate, "Downloading Update…", true, true, "Cancel", true, ""},
        {Mode::extractingUpdate, "Extracting & Verifying Update…", true, true, "Verifying…", false, ""},
        {Mode::installing, "Installing Update…", true, true, "Installing", false, ""},
        {Mode::error, "Updater Error", false, false, "OK", true, "Open Website"},
        {Mode::noUpdateAvailable, "You're Up-To-Date!", false, false, "OK", true, ""},
    };
    std::optional<Mode> pressedIn;
    UpdateStatusWindow window([&](Button, Mode mode) { pressedIn = mode; });
    UpdateStatusWindow::Facts facts;
    facts.error = UpdateError{"Broken.", {}};
    facts.shortVersion = "3.0.0";
    facts.build = "37000";
    for (const Case& c : cases) {
        window.showOrUpdateWindow(c.mode, facts);
        const char* name = caseName(c.mode);
        EXPECT_EQ(child<QLabel>(window, "primaryLabel")->text(), c.primaryLabel) << name;
        auto* bar = child<QProgressBar>(window, "progressBar");
        // isHidden reads the control's own state, while isVisible would also depend on the window
        // being on screen.
        EXPECT_EQ(!bar->isHidden(), c.barShown) << name;
        if (c.barShown) {
            // Qt draws a busy bar when minimum and maximum are both 0, so a maximum of 0 stands
            // for indeterminate.
            EXPECT_EQ(bar->maximum() == 0, c.barIndeterminate) << name;
        }
        auto* primary = child<QPushButton>(window, "primaryButton");
        EXPECT_EQ(primary->text(), c.primaryButton) << name;
        EXPECT_FALSE(primary->isHidden()) << name;
        EXPECT_EQ(primary->isEnabled(), c.primaryEnabled) << name;
        auto* secondary = child<QPushButton>(window, "secondaryButton");
        EXPECT_EQ(secondary->isHidden(), c.secondaryButton.isEmpty()) << name;
        if (!c.secondaryButton.isEmpty()) {
            EXPECT_EQ(secondary->text(), c.secondaryButton) << name;
        }
        // A press is handed on in the mode shown.
        if (c.primaryEnabled) {
            // Cleared before each click; otherwise the press from an earlier row could pass for
            // this one.
            pressedIn.reset();
            primary->click();
            ASSERT_TRUE(pressedIn.has_value()) << name;
            EXPECT_EQ(*pressedIn, c.mode) << name;
        }
    }
    // The loop ended in noUpdateAvailable, so the label still holds that mode's text, made from
    // the version and build in the facts.
    EXPECT_EQ(child<QLabel>(window, "secondaryLabel")->text(),
              "You're running Pelorin 3.0.0 (Build 37000), which is the latest release.");
}

// The text builders are static and are checked without a window; one is made at the end for the
// bar's value.
TEST(UpdateStatusWindow, ProgressAndErrorTexts) {
    // Builds the expected amounts with FileSize itself, so the test does not depend on how sizes
    // are rounded or which suffix they get.
    const auto size = [](std::uint64_t bytes) {
        const FileSize s(bytes);
        return QString::fromStdString(s.formattedValue + " " + s.suffix);
    };
    // A total of 0 means the length is not known: the 500 bytes received are left out and the
    // plain text is used.
    EXPECT_EQ(UpdateStatusWindow::downloadText(500, 0), "Downloading Update…");
    EXPECT_EQ(UpdateStatusWindow::downloadText(12'300'000, 45'600'000),
              "Downloading Update \u2014\u00a0" + size(12'300'000) + " of " + size(45'600'000));
    // The percentage is cut, not rounded: 42.7 reads 42. At 0 no percentage is given at all.
    EXPECT_EQ(UpdateStatusWindow::extractionText(42.7), "Extracting & Verifying Update \u2014 42%");
    EXPECT_EQ(UpdateStatusWindow::extractionText(0), "Extracting & Verifying Update…");
    const QString tail = "\n\nIf the updater isn't working, visit mirrowdale.com to verify that you have the latest version.";
    // Without a detail the message keeps its full stop. With one, as in the next check, the stop
    // gives way to a colon and the detail follows: "The feed is broken: It is not XML".
    EXPECT_EQ(UpdateStatusWindow::errorText({"The feed is broken.", {}}, "mirrowdale.com"), "The feed is broken." + tail);
    EXPECT_EQ(UpdateStatusWindow::errorText({"The feed is broken.", "It is not XML"}, "mirrowdale.com"),
              "The feed is broken: It is not XML" + tail);
    EXPECT_EQ(UpdateStatusWindow::versionText("", ""),
              "You're running Pelorin [Unknown Version] (Build [Unknown Build]), which is the latest release.");

    // The callback can stay empty because no button is pressed here.
    UpdateStatusWindow window({});
    UpdateStatusWindow::Facts facts;
    facts.downloadedLength = 12'300'000;
    facts.downloadContentLength = 45'600'000;
    window.showOrUpdateWindow(Mode::downloadingUpdate, facts);
    // 12.3 of 45.6 million bytes is 26.97 per cent and the bar reads 27, so this value is not cut
    // down as the extraction text is.
    EXPECT_EQ(child<QProgressBar>(window, "progressBar")->value(), 27);
}

// The callback notes whether the window was still visible when it ran. The expected entries lack "
// while shown", which proves that the window closed first.
TEST(UpdateStatusWindow, AButtonClosesTheWindowBeforeTheDriverIsTold) {
    std::vector<std::string> told;
    // The callback needs the window it is handed to, which does not exist yet; the pointer is
    // captured by reference and set before anything is shown.
    UpdateStatusWindow* seen = nullptr;
    UpdateStatusWindow window([&](Button button, Mode mode) {
        told.push_back(std::string(button == Button::primary ? "primary " : "secondary ") + caseName(mode) +
                       (seen->isVisible() ? " while shown" : ""));
    });
    seen = &window;
    window.showOrUpdateWindow(Mode::error, {});
    child<QPushButton>(window, "secondaryButton")->click();
    window.showOrUpdateWindow(Mode::readyToInstall, {});
    child<QPushButton>(window, "primaryButton")->click();
    window.showOrUpdateWindow(Mode::noUpdateAvailable, {});
    window.close();  // the close box answers nothing
    // Three showings but two entries: the last one ended with the close box.
    EXPECT_EQ(told, (std::vector<std::string>{"secondary error", "primary readyToInstall"}));
}

TEST(UpdateWindow, TheCloseBoxNeverInstallsAndTheVersionsAreNamed) {
    std::vector<UpdateWindowCloseAction> answers;
    UpdateWindow window("3.0.0", "37000", [&answers](UpdateWindowCloseAction a) { answers.push_back(a); });
    // If the script were kept as text, its source would turn up in the plain text read below.
    UpdateItem item{37100, "3.1.0", "<p>Faster.</p><script>document.title='ran'</script>", "https://a/b", 1, "s"};
    window.showWindow(item);
    // The display versions differ, so they are enough and neither build is named.
    EXPECT_EQ(child<QLabel>(window, "updateInfoLabel")->text(),
              "Pelorin 3.1.0 is available. You're running version 3.0.0. Would you like to update?");
    const QString notes = child<QTextBrowser>(window, "webViewContainer")->toPlainText();
    EXPECT_NE(notes.indexOf("Faster."), -1);
    EXPECT_EQ(notes.indexOf("document.title"), -1) << "scripts are neither run nor shown";

    child<QPushButton>(window, "installButton")->click();
    // Another update later, closed with the close box: not installed.
    window.showWindow(item);
    window.close();
    window.showWindow(item);
    child<QPushButton>(window, "dismissButton")->click();
    // Three showings give exactly three answers, so no press is counted a second time as a close.
    // The close box and the dismiss button give the same answer.
    EXPECT_EQ(answers, (std::vector<UpdateWindowCloseAction>{UpdateWindowCloseAction::install,
                                                             UpdateWindowCloseAction::remindLater,
                                                             UpdateWindowCloseAction::remindLater}));

    // The same display version: both builds are named.
    item.displayVersion = "3.0.0";
    EXPECT_EQ(UpdateWindow::infoText(item, "3.0.0", "37000"),
              "Pelorin 3.0.0 (Build 37100) is available. You're running version 3.0.0 (Build 37000). Would you like to "
              "update?");
    // With both display versions empty the builds are named again. The item's build is a number
    // and still shows, while the empty running build reads "[Unknown]".
    item.displayVersion.clear();
    EXPECT_EQ(UpdateWindow::infoText(item, "", ""),
              "Pelorin [Unknown Version] (Build 37100) is available. You're running version [Unknown Version] (Build "
              "[Unknown]). Would you like to update?");
}

// The controller against a loopback feed: the whole way from the menu
// command to the update window, and the question about automatic checks.
TEST(UpdateController, ACheckFromTheMenuShowsTheVerifiedUpdateWithItsNotes) {
    testing::TempFolder folder{"update-controller"};
    testing::LoopbackHTTPSServer server(folder.path());
    testing::TestSigningKey key;
    // The feed below must agree with this text: its length attribute is 2048, and the hash and
    // signature are computed from the same string. The build and version given to signItem also
    // repeat the feed's elements, so change them together.
    const std::string archive(2048, 'a');
    server.serve("/p.tar.gz", archive);
    server.serve(
        "/api/3/appcast.xml",
        "<rss><channel><item><version>37100</version><shortVersion>3.1.0</shortVersion><notes><![CDATA[<p>"
        "Faster builds.</p>]]></notes><enclosure url=\"" +
            server.address("/p.tar.gz") + "\" length=\"2048\" sha256=\"" + UpdateSignature::sha256(archive) +
            "\" signature=\"" + key.signItem("37100", "3.1.0", archive) + "\"/></item></channel></rss>");
    testing::RecordingAlertPresenter alerts;
    alerts.answerNext(kAlertSecondButtonReturn);  // no automatic checks
    UserDefaults defaults;
    UpdateController::Options options;
    options.feedAddress = server.address("/api/3/appcast.xml");
    options.trustedCertificate = server.certificate();
    options.publicKey = key.publicKey();
    // Lower than the feed's 37100, which makes the item an update.
    options.runningBuild = 37000;
    options.runningVersion = "3.0.0";
    options.updatesFolder = folder.path() / "Updates";
    UpdateController controller(defaults, options);
    // The expected answer is "no", so waiting for the value would not show that the question had
    // been answered; the stored key does.
    ASSERT_TRUE(testing::runLoopUntil([&] { return defaults.hasKey(UpdateController::automaticChecksKey); }, 10s));
    EXPECT_FALSE(defaults.boolForKey(UpdateController::automaticChecksKey));
    EXPECT_TRUE(controller.canCheckForUpdates());

    controller.checkForUpdates();
    UpdateWindow& window = controller.updateInfoWindow();
    ASSERT_TRUE(testing::runLoopUntil([&] { return window.isVisible(); }, 60s));
    EXPECT_NE(child<QTextBrowser>(window, "webViewContainer")->toPlainText().indexOf("Faster builds."), -1);
    EXPECT_TRUE(child<QLabel>(window, "updateInfoLabel")->text().startsWith("Pelorin 3.1.0 is available."));
    EXPECT_FALSE(controller.canCheckForUpdates()) << "while the offer is open";
    // Closing counts as putting the offer off. The controller becomes ready for another check a
    // little later, hence the wait.
    window.close();
    ASSERT_TRUE(testing::runLoopUntil([&] { return controller.canCheckForUpdates(); }, 10s));
    // The folder for downloads must not even have been created.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "Updates"));
    // The offer was verified and made, and put off, without the archive.
    for (const std::string& request : server.requests())
        EXPECT_EQ(request.find("/p.tar.gz"), std::string::npos) << request;

    // Asked once: a second controller does not ask again.
    const std::size_t asked = alerts.messageTexts().size();
    // Shares the defaults that now hold the answer. The loop then runs for 50 ms so that a
    // question asked late would still be counted.
    UpdateController again(defaults, options);
    testing::runLoopFor(50ms);
    EXPECT_EQ(alerts.messageTexts().size(), asked);
}

TEST(UpdateController, WithoutAKeyNothingIsCheckedAndWithABadOneTheUserIsToldOnce) {
    UserDefaults defaults;
    UpdateController::Options options;
    options.feedAddress = "https://127.0.0.1:1/api/3/appcast.xml";
    // The public key is still empty, which alone is enough to rule out checking.
    UpdateController keyless(defaults, options);
    EXPECT_FALSE(keyless.canCheckForUpdates());

    testing::RecordingAlertPresenter alerts;
    alerts.answerNext(kAlertSecondButtonReturn);
    options.publicKey = "bm90IGEga2V5";
    UpdateController broken(defaults, options);
    ASSERT_TRUE(testing::runLoopUntil([&] { return !alerts.messageTexts().empty(); }, 30s));
    // Comparing the whole list also proves that there was only one alert.
    EXPECT_EQ(alerts.messageTexts(), std::vector<std::string>{"Unable to Check For Updates"});
    EXPECT_FALSE(defaults.hasKey(UpdateController::automaticChecksKey)) << "nothing else is asked";

}

// A copy counts as managed if it lies under /usr but not /usr/local, or if the package's own file
// list names it.
TEST(UpdateControllerTest, APackageManagersCopyIsToldApartFromOneInstalledByHand) {
    testing::TempFolder database{"package-database"};
    {
        // One path to a line, folders included. The inner block closes both files, and so writes
        // them out, before they are read.
        std::ofstream list(database.path() / "pelorin.list");
        list << "/.\n/opt\n/opt/pelorin\n/opt/pelorin/bin/pelorin-app\n";
        // This file's name also begins with "pelorin", so a look-up that took any list with that
        // beginning would wrongly accept the /srv path.
        std::ofstream other(database.path() / "pelorin-extras.list");
        other << "/srv/extras/bin/pelorin-app\n";
    }
    // The ".." rows need the path tidied first: /usr/lib/pelorin/../../bin is /usr/bin.
    // "/usrlocal" begins with the same letters as "/usr" but is another folder, so whole path
    // parts must be compared.
    const struct {
        const char* executable;
        bool managed;
    } cases[] = {
        {"/usr/bin/pelorin-app", true},
        {"/usr/lib/pelorin/../../bin/pelorin-app", true},
        {"/opt/pelorin/bin/pelorin-app", true},            // listed by the package
        {"/opt/pelorin/bin/../bin/pelorin-app", true},
        {"/usr/local/bin/pelorin-app", false},             // cmake --install's default prefix
        {"/home/me/.local/opt/pelorin/bin/pelorin-app", false},
        {"/usrlocal/pelorin-app", false},
        {"/srv/extras/bin/pelorin-app", false},            // another package's list
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateController::isPackageManaged(c.executable, database.path()), c.managed) << c.executable;
    // A missing database folder means "not managed" and is no error.
    EXPECT_FALSE(UpdateController::isPackageManaged("/usr/local/bin/pelorin-app", database.path() / "missing"));
}

}  // namespace
}  // namespace pelorin
