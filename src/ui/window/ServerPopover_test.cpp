/*
 * Runs the server popover against a scripted server and checks what its controls show and what its
 * buttons ask for. A test sets state and addresses in ScriptedServer, reports them with set(),
 * clicks controls found by object name, and reads the recorded restarts, alerts and desktop calls.
 * A restart is only recorded, so the test plays the server's answer by calling set() again. The
 * second fixture adds a real certificate authority, made in the temporary folder.
 */
#include "ui/window/ServerPopover.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/RecordingDesktopServices.h"
#include "platform/UserDefaults.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "platform/testing/TempFolder.h"
#include "preview/PreviewTLSManager.h"
#include "ui/kit/LinkButton.h"
#include "ui/kit/Spinner.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// A server whose state and addresses the test sets, step by step, as a
// restart would report them.
struct ScriptedServer {
    ServerState state = ServerState::notRunning;
    std::optional<std::string> bonjour, network, localhost;
    // Callbacks stay here for good, because observe hands out an empty Subscription that cannot
    // remove them. Once the popover is destroyed, set() must not be called any more.
    std::vector<std::function<void()>> observers;
    // What each restart saw: whether a new authority was asked for, and the
    // stored HTTPS setting at that moment.
    std::vector<std::pair<bool, bool>> restarts;
    std::vector<int> previews;
    UserDefaults* defaults = nullptr;

    // The functions capture this script by address and read it when called, so a field changed
    // later is seen without building a new Server. The script has to outlive the popover and stay
    // where it is.
    ServerPopover::Server server() {
        ServerPopover::Server s;
        s.state = [this] { return state; };
        s.httpServerState = [this] { return state; };
        s.observe = [this](std::function<void()> changed) {
            observers.push_back(std::move(changed));
            return Subscription();
        };
        s.bonjourAddress = [this] { return bonjour; };
        s.networkAddress = [this] { return network; };
        s.localhostAddress = [this] { return localhost; };
        // Reads the stored setting at the moment of the call, which tells a setting stored before
        // the restart from one stored after it. The state is left alone, so what changes right
        // after a click is the popover's own doing.
        s.restart = [this](bool force) {
            restarts.emplace_back(force, defaults->boolForKey(ServerPopover::previewServerUsesSSLKey));
        };
        s.previewInDefaultBrowser = [this](int type) { previews.push_back(type); };
        return s;
    }
    // The state is stored first because the observers take no argument and have to ask for it. An
    // observer must not subscribe another during the loop, as growing the vector would invalidate
    // the iteration.
    void set(ServerState s) {
        state = s;
        for (auto& observer : observers) observer();
    }
};

class ServerPopoverTest : public ::testing::Test {
protected:
    // The recording desktop is installed before the popover exists, and TearDown undoes the two in
    // reverse order. The TLS folder is only named here, not created, so the tests of this fixture
    // start without a certificate.
    void SetUp() override {
        script_.defaults = &defaults_;
        previousDesktop_ = DesktopServices::install(desktop_);
        popover_ = std::make_unique<ServerPopover>(defaults_, script_.server(), folder_.path() / "TLS");
    }
    void TearDown() override {
        popover_.reset();
        DesktopServices::install(previousDesktop_);
    }
    // findChild returns null for an unknown object name and the tests dereference the result
    // unchecked, so a control renamed in the popover has to be renamed here too.
    LinkButton* link(const char* name) const { return popover_->findChild<LinkButton*>(name); }
    QCheckBox* tlsBox() const { return popover_->findChild<QCheckBox*>("useTLSCheckbox"); }
    QPushButton* restartButton() const { return popover_->findChild<QPushButton*>("restartServersButton"); }
    std::vector<LinkButton*> addressButtons() const {
        return {link("bonjourAddressButton"), link("nonBonjourAddressButton"), link("localhostAddressButton")};
    }
    std::vector<LinkButton*> certificateButtons() const {
        return {link("shareTLSCertEmailButton"), link("shareTLSCertSaveButton"), link("shareTLSCertFinderButton"),
                link("generateNewCertificateButton")};
    }
    // Clicks a link button that has no address (its action).
    static void clickLink(LinkButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    testing::TempFolder folder_{"server-popover"};
    UserDefaults defaults_;
    ScriptedServer script_;
    std::shared_ptr<RecordingDesktopServices> desktop_ = std::make_shared<RecordingDesktopServices>();
    std::shared_ptr<DesktopServices> previousDesktop_;
    testing::RecordingAlertPresenter alerts_;
    std::unique_ptr<ServerPopover> popover_;
};

TEST_F(ServerPopoverTest, FollowsTheServerThroughStartingNotRunningAndRunningWithoutANetworkAddress) {
    // Starting: every address says so, the spinner replaces the restart
    // button, and nothing else can be used.
    script_.set(ServerState::starting);
    for (LinkButton* b : addressButtons()) {
        EXPECT_EQ(b->text(), "Starting Server…");
        EXPECT_FALSE(b->isEnabled());
        EXPECT_FALSE(b->linkURLString());
    }
    // isHidden() tells whether the widget itself is hidden. The popover is not shown in this test,
    // so isVisible() would be false for every control and prove nothing.
    EXPECT_TRUE(restartButton()->isHidden());
    EXPECT_FALSE(popover_->findChild<Spinner*>("restartSpinner")->isHidden());
    EXPECT_TRUE(popover_->findChild<Spinner*>("restartSpinner")->isAnimating());
    EXPECT_FALSE(tlsBox()->isEnabled());
    for (LinkButton* b : certificateButtons()) EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();

    // Not running: restart offered, HTTPS can be switched, no certificate
    // actions.
    script_.set(ServerState::notRunning);
    for (LinkButton* b : addressButtons()) {
        EXPECT_EQ(b->text(), "Server Not Running");
        EXPECT_FALSE(b->isEnabled());
    }
    EXPECT_FALSE(restartButton()->isHidden());
    EXPECT_TRUE(restartButton()->isEnabled());
    EXPECT_FALSE(popover_->findChild<Spinner*>("restartSpinner")->isAnimating());
    EXPECT_TRUE(tlsBox()->isEnabled());
    for (LinkButton* b : certificateButtons()) EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();

    // Running without a network address: the host name and localhost
    // follow their addresses; the network one says "Unavailable" and stays
    // clickable to say why.
    script_.bonjour = "http://studio.local:5757";
    script_.localhost = "http://localhost:5757";
    script_.set(ServerState::running);
    EXPECT_EQ(link("bonjourAddressButton")->text(), "http://studio.local:5757");
    EXPECT_EQ(link("bonjourAddressButton")->linkURLString(), QString("http://studio.local:5757"));
    EXPECT_EQ(link("localhostAddressButton")->linkURLString(), QString("http://localhost:5757"));
    LinkButton* network = link("nonBonjourAddressButton");
    EXPECT_EQ(network->text(), "Unavailable");
    EXPECT_TRUE(network->isEnabled());
    EXPECT_FALSE(network->linkURLString());
    for (LinkButton* b : certificateButtons()) EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    clickLink(network);
    EXPECT_EQ(alerts_.messageTexts(), std::vector<std::string>{"Not Available"});
    EXPECT_TRUE(script_.previews.empty());

    // Running without a host name: that button is unavailable and inert.
    script_.bonjour.reset();
    script_.set(ServerState::running);
    EXPECT_EQ(link("bonjourAddressButton")->text(), "Unavailable");
    EXPECT_FALSE(link("bonjourAddressButton")->isEnabled());
}

// The script stays at running after both clicks, so the buttons are disabled by the clicks
// themselves, and the next reported state enables them again. The first restart keeps the
// authority (false), the second asks for a new one (true).
TEST_F(ServerPopoverTest, RestartAndNewCertificateButtonsRestartAndWaitForTheNextState) {
    script_.localhost = "http://localhost:5757";
    script_.set(ServerState::running);
    QTest::mouseClick(restartButton(), Qt::LeftButton);
    EXPECT_FALSE(restartButton()->isEnabled());
    clickLink(link("generateNewCertificateButton"));
    EXPECT_FALSE(link("generateNewCertificateButton")->isEnabled());
    ASSERT_EQ(script_.restarts.size(), 2u);
    EXPECT_FALSE(script_.restarts[0].first);
    EXPECT_TRUE(script_.restarts[1].first);
    script_.set(ServerState::running);
    EXPECT_TRUE(restartButton()->isEnabled());
    EXPECT_TRUE(link("generateNewCertificateButton")->isEnabled());
}

// The settings seen by the restarts have to run true, false, true. Because neighbours differ, a
// click that caused no restart would leave the previous value at the back and fail the check.
TEST_F(ServerPopoverTest, TickingHTTPSStoresTheSettingBeforeTheRestartAndWarnsUntilSuppressed) {
    script_.set(ServerState::running);
    // First tick: the warning, whose suppression box the user ticks.
    AlertAnswer suppress;
    suppress.suppressionChecked = true;
    alerts_.answerNext(suppress);
    QTest::mouseClick(tlsBox(), Qt::LeftButton);
    EXPECT_FALSE(tlsBox()->isEnabled());
    ASSERT_EQ(script_.restarts.size(), 1u);
    EXPECT_TRUE(script_.restarts[0].second) << "the restart must find HTTPS already stored";
    EXPECT_EQ(alerts_.messageTexts(), std::vector<std::string>{"Important"});
    EXPECT_TRUE(defaults_.boolForKey(ServerPopover::suppressSSLInfoAlertKey));

    // Unticking and ticking again ask nothing more.
    script_.set(ServerState::running);
    QTest::mouseClick(tlsBox(), Qt::LeftButton);
    EXPECT_FALSE(script_.restarts.back().second);
    // The state has to be reported again before each further click, because a click leaves the box
    // disabled until then.
    script_.set(ServerState::running);
    QTest::mouseClick(tlsBox(), Qt::LeftButton);
    EXPECT_TRUE(script_.restarts.back().second);
    EXPECT_EQ(alerts_.requests().size(), 1u);
    EXPECT_TRUE(desktop_->calls().empty());
}

// No state is set first: the box has to work while the server is not running, which is how the
// script begins.
TEST_F(ServerPopoverTest, TheWarningsHelpButtonOpensTheHelpPageInTheBrowser) {
    alerts_.answerNext(kAlertSecondButtonReturn);
    QTest::mouseClick(tlsBox(), Qt::LeftButton);
    ASSERT_EQ(desktop_->calls().size(), 1u);
    EXPECT_EQ(desktop_->calls()[0].action, "openURL");
    EXPECT_NE(desktop_->calls()[0].arguments[0].find("#tls-support"), std::string::npos);
    EXPECT_FALSE(defaults_.boolForKey(ServerPopover::suppressSSLInfoAlertKey));
}

TEST_F(ServerPopoverTest, SharingWithoutACertificateSaysSoWhicheverWayWasChosen) {
    script_.set(ServerState::running);
    for (const char* name : {"shareTLSCertEmailButton", "shareTLSCertSaveButton", "shareTLSCertFinderButton"}) {
        clickLink(link(name));
        EXPECT_EQ(alerts_.messageTexts().back(), "Unable to Share") << name;
    }
    // The three texts are the same, so comparing the last one cannot tell a new alert from an old
    // one; the count shows that each click raised its own.
    EXPECT_EQ(alerts_.requests().size(), 3u);
    EXPECT_TRUE(desktop_->calls().empty());
}

// Sharing is offered only once there is a certificate: a restart that makes
// one brings the offer.
TEST_F(ServerPopoverTest, SharingIsOfferedOnceACertificateExists) {
    QWidget anchorWindow;
    auto* anchor = new QWidget(&anchorWindow);
    anchor->setGeometry(300, 10, 30, 30);
    anchorWindow.resize(400, 300);
    anchorWindow.show();
    script_.set(ServerState::running);
    popover_->showServerPopover(anchor);
    LinkButton* share = link("expandTLSCertSharingOptionsButton");
    EXPECT_TRUE(share->isHidden());
    EXPECT_TRUE(popover_->findChild<QWidget*>("tlsCertSharingOptions")->isHidden());

    // The certificate is made between the two reports, as a restart would do it, so the offer has
    // to appear in a popover that is already open.
    script_.set(ServerState::starting);
    PreviewTLSManager manager(folder_.path() / "TLS");
    manager.setTrustDatabases({folder_.path() / "nssdb"});
    manager.material({"localhost"}, {"127.0.0.1"});
    script_.set(ServerState::running);
    EXPECT_FALSE(share->isHidden());
    popover_->hide();
}

TEST(ServerPopoverPlacement, SitsBelowItsAnchorInsideTheScreen) {
    const QRect screen(0, 0, 1000, 800);
    // Right edges aligned under the anchor.
    EXPECT_EQ(ServerPopover::placement(QRect(600, 20, 30, 30), QSize(300, 400), screen), QRect(330, 54, 300, 400));
    // Pushed inside on the left, and above the anchor when there is no room
    // below.
    EXPECT_EQ(ServerPopover::placement(QRect(10, 700, 30, 30), QSize(300, 400), screen), QRect(0, 296, 300, 400));
}

// The certificate authority made by the real manager: only its certificate
// leaves the folder, whichever way it is shared.
class ServerPopoverCertificateTest : public ServerPopoverTest {
protected:
    // The base fixture comes first because it builds the popover. The manager may go at the end of
    // SetUp, as its files stay in the folder. The running state is reported last, when the
    // certificate is already there.
    void SetUp() override {
        ServerPopoverTest::SetUp();
        PreviewTLSManager manager(folder_.path() / "TLS");
        // Trusted in a database of the test's own, never the user's.
        manager.setTrustDatabases({folder_.path() / "nssdb"});
        manager.material({"localhost"}, {"127.0.0.1"});
        ASSERT_TRUE(fs::exists(popover_->certificateFile()));
        script_.set(ServerState::running);
    }
};

TEST_F(ServerPopoverCertificateTest, KeyFilesAreTheUsersAloneAndTheExportHoldsNoKey) {
    for (const auto& name : {PreviewTLSManager::authorityKeyFilename, PreviewTLSManager::leafKeyFilename}) {
        struct stat info {};
        ASSERT_EQ(::stat((folder_.path() / "TLS" / std::string(name)).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    }
    const fs::path saved = folder_.path() / "out" / "shared.pem";
    fs::create_directories(saved.parent_path());
    ASSERT_TRUE(popover_->exportCertificate(saved));
    const std::string text = AtomicFile::read(saved).value();
    EXPECT_NE(text.find("-----BEGIN CERTIFICATE-----"), std::string::npos);
    EXPECT_EQ(text.find("PRIVATE KEY"), std::string::npos);
    std::string authority = AtomicFile::read(popover_->certificateFile()).value();
    // The export has to match the authority's file byte for byte, apart from a line end added
    // where the file has none.
    if (authority.back() != '\n') authority += '\n';
    EXPECT_EQ(text, authority);
}

// Whole calls are compared, arguments included, so an extra file such as a key would fail the
// test. The two clicks together raise a single alert.
TEST_F(ServerPopoverCertificateTest, MailAndFileManagerGetTheCertificateFileAlone) {
    alerts_.answerNext(kAlertFirstButtonReturn);
    clickLink(link("shareTLSCertFinderButton"));
    clickLink(link("shareTLSCertEmailButton"));
    const std::string certificate = popover_->certificateFile().string();
    ASSERT_EQ(desktop_->calls().size(), 2u);
    EXPECT_EQ(desktop_->calls()[0], (DesktopCall{"revealFiles", {certificate}}));
    EXPECT_EQ(desktop_->calls()[1],
              (DesktopCall{"composeEmail", {"Pelorin TLS Certificate", ServerPopover::certificateMailBody(), certificate}}));
    EXPECT_EQ(alerts_.messageTexts(), std::vector<std::string>{"Instructions"});
}

TEST_F(ServerPopoverCertificateTest, SharingOptionsStartCollapsedAtEveryOpening) {
    QWidget anchorWindow;
    auto* anchor = new QWidget(&anchorWindow);
    anchor->setGeometry(300, 10, 30, 30);
    anchorWindow.resize(400, 300);
    anchorWindow.show();
    popover_->showServerPopover(anchor);
    QWidget* options = popover_->findChild<QWidget*>("tlsCertSharingOptions");
    EXPECT_TRUE(options->isHidden());
    // Taken while collapsed and compared after reopening: hiding the options is not enough, the
    // panel has to shrink back as well.
    const int collapsed = popover_->height();
    clickLink(link("expandTLSCertSharingOptionsButton"));
    EXPECT_FALSE(options->isHidden());
    EXPECT_TRUE(link("expandTLSCertSharingOptionsButton")->isHidden());
    EXPECT_GT(popover_->height(), collapsed);
    popover_->hide();
    popover_->showServerPopover(anchor);
    EXPECT_TRUE(options->isHidden());
    EXPECT_FALSE(link("expandTLSCertSharingOptionsButton")->isHidden());
    EXPECT_EQ(popover_->height(), collapsed);
    popover_->hide();
}

}  // namespace
}  // namespace pelorin
