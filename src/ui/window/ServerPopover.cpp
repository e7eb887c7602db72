/*
 * Shows the preview server's state and addresses in a popup, and turns clicks into browser
 * previews, server restarts and ways to hand out the TLS certificate. The server is reached
 * through a set of functions that may each be empty, so each is tested before it is called.
 * Actions that restart the server disable their own control first; the updateUI call that follows
 * a state change or a new opening sets it again. Whether a certificate exists is not remembered:
 * updateUI and the sharing actions look for the file each time.
 */
#include "ui/window/ServerPopover.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

#include "model/ConfigFileRepresentation.h"
#include "platform/AlertService.h"
#include "platform/AtomicFile.h"
#include "platform/DesktopServices.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "preview/PreviewBrowser.h"
#include "preview/PreviewTLSManager.h"
#include "ui/kit/LinkButton.h"
#include "ui/kit/Spinner.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStartingTitle = "Starting Server…";
constexpr const char* kNotRunningTitle = "Server Not Running";
// Shown while the server runs but has no address of that kind, unlike the title above, which means
// that it does not run at all.
constexpr const char* kUnavailableTitle = "Unavailable";
constexpr const char* kCertificateMailSubject = "Pelorin TLS Certificate";

std::string tlsHelpAddress() {
    return std::string(kProductWebAddress) + "/help/browser-refreshing/index.html#tls-support";
}

// For messages with nothing to decide: the answer is dropped.
void tellUser(const std::string& message, const std::string& informative) {
    AlertRequest request;
    request.messageText = message;
    request.informativeText = informative;
    AlertService::run(request);
}

// The popover is 330 wide with margins of 16, which leaves at most 298 for a link, and 286 in the
// indented sharing part; the minimum of 220 fits both, and the expanding policy takes up the rest.
LinkButton* makeLink(const char* name, const QString& title, QWidget* parent) {
    LinkButton* button = LinkButton::linkButton(title, Qt::AlignLeft, std::nullopt, parent);
    button->setObjectName(name);
    button->setMinimumWidth(220);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// One address row: a caption above its link.
QWidget* addressRow(const QString& caption, LinkButton* link, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    auto* label = new QLabel(caption, row);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(label);
    link->setParent(row);
    column->addWidget(link);
    return row;
}

// The text and the link are set together in both branches, so a button that loses its address does
// not keep the old link. An empty address counts as none. `enabledWithout` decides whether the
// button can still be clicked then.
void showAddress(LinkButton* button, const std::optional<std::string>& address, bool enabledWithout) {
    if (address && !address->empty()) {
        button->setEnabled(true);
        button->setText(QString::fromStdString(*address));
        button->setLinkURLString(QString::fromStdString(*address));
    } else {
        button->setEnabled(enabledWithout);
        button->setText(kUnavailableTitle);
        button->setLinkURLString(std::nullopt);
    }
}

}  // namespace

// Wraps a controller in functions that hold it weakly, so an open popover does not keep the server
// alive. Each call locks it afresh; once the controller is gone, states read as not running,
// addresses as none, and commands do nothing.
ServerPopover::Server ServerPopover::Server::of(const std::shared_ptr<ServerController>& controller) {
    std::weak_ptr<ServerController> weak = controller;
    Server server;
    server.state = [weak] {
        auto c = weak.lock();
        return c ? c->state() : ServerState::notRunning;
    };
    server.httpServerState = [weak] {
        auto c = weak.lock();
        return c ? c->httpServerState() : ServerState::notRunning;
    };
    server.observe = [weak](std::function<void()> changed) {
        auto c = weak.lock();
        // The state passed by the controller is dropped: the observer reads the state it wants for
        // itself. With no controller left, an empty subscription is returned.
        return c ? c->observeState([changed = std::move(changed)](ServerState) { changed(); }) : Subscription();
    };
    server.bonjourAddress = [weak]() -> std::optional<std::string> {
        auto c = weak.lock();
        return c ? c->previewURLWithBonjour() : std::nullopt;
    };
    server.networkAddress = [weak]() -> std::optional<std::string> {
        auto c = weak.lock();
        return c ? c->previewURLWithoutBonjour() : std::nullopt;
    };
    server.localhostAddress = [weak]() -> std::optional<std::string> {
        auto c = weak.lock();
        // The HTTP server's own URL is asked for first, so the localhost row reads as unavailable
        // when there is no such URL.
        if (!c || !c->httpServerURL()) return std::nullopt;
        return c->previewURLWithLocalhost();
    };
    server.restart = [weak](bool force) {
        if (auto c = weak.lock()) c->restartServers(force);
    };
    server.previewInDefaultBrowser = [weak](int addressType) {
        if (auto c = weak.lock()) c->previewInAppDefaultBrowser(addressType);
    };
    return server;
}

// Builds the controls, connects them, then fills them from the stored setting and the current
// state. The updateUI call has to come last, since it touches nearly all of the widgets made here.
ServerPopover::ServerPopover(UserDefaults& defaults, Server server, fs::path tlsFolder, QWidget* parent)
    : QFrame(parent, Qt::Popup), defaults_(defaults), server_(std::move(server)), tlsFolder_(std::move(tlsFolder)) {
    setObjectName("serverPopover");
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(330);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);

    auto* title = new QLabel("Preview Server", this);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.1);
    title->setFont(titleFont);
    stateLabel_ = new QLabel(this);
    stateLabel_->setObjectName("serverStateLabel");
    stateLabel_->setForegroundRole(QPalette::PlaceholderText);
    auto* header = new QHBoxLayout;
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(stateLabel_);
    column->addLayout(header);

    bonjourAddressButton_ = makeLink("bonjourAddressButton", kNotRunningTitle, this);
    nonBonjourAddressButton_ = makeLink("nonBonjourAddressButton", kNotRunningTitle, this);
    localhostAddressButton_ = makeLink("localhostAddressButton", kNotRunningTitle, this);
    column->addWidget(addressRow("By this computer's name", bonjourAddressButton_, this));
    column->addWidget(addressRow("On the local network", nonBonjourAddressButton_, this));
    column->addWidget(addressRow("On this computer only", localhostAddressButton_, this));

    useTLSCheckbox_ = new QCheckBox("Serve the preview over HTTPS", this);
    useTLSCheckbox_->setObjectName("useTLSCheckbox");
    column->addSpacing(4);
    column->addWidget(useTLSCheckbox_);

    expandSharingButton_ = makeLink("expandTLSCertSharingOptionsButton", "Share the certificate with a device...", this);
    column->addWidget(expandSharingButton_);
    sharingOptions_ = new QWidget(this);
    sharingOptions_->setObjectName("tlsCertSharingOptions");
    auto* sharing = new QVBoxLayout(sharingOptions_);
    sharing->setContentsMargins(12, 0, 0, 0);
    sharing->setSpacing(4);
    auto* sharingText = new QLabel(
        "A phone or tablet trusts the HTTPS preview once it has installed and trusted this certificate "
        "authority (pelorinCA.pem). Only the certificate is shared, never its key.",
        sharingOptions_);
    sharingText->setWordWrap(true);
    sharing->addWidget(sharingText);
    shareSaveButton_ = makeLink("shareTLSCertSaveButton", "Save Certificate As...", sharingOptions_);
    shareRevealButton_ = makeLink("shareTLSCertFinderButton", "Show Certificate in Files", sharingOptions_);
    shareEmailButton_ = makeLink("shareTLSCertEmailButton", "Email Certificate...", sharingOptions_);
    for (LinkButton* b : {shareSaveButton_, shareRevealButton_, shareEmailButton_}) sharing->addWidget(b);
    // Hidden explicitly, so that showing the popover does not bring it up, and so that updateUI
    // finds it collapsed and offers the link that expands it.
    sharingOptions_->hide();
    column->addWidget(sharingOptions_);
    generateNewCertificateButton_ = makeLink("generateNewCertificateButton", "Generate New Certificate", this);
    column->addWidget(generateNewCertificateButton_);

    auto* footer = new QHBoxLayout;
    helpButton_ = LinkButton::linkButton("Help", Qt::AlignLeft, std::nullopt, this);
    helpButton_->setObjectName("helpButton");
    footer->addWidget(helpButton_);
    footer->addStretch(1);
    restartSpinner_ = new Spinner(this);
    restartSpinner_->setObjectName("restartSpinner");
    restartSpinner_->hide();
    footer->addWidget(restartSpinner_);
    restartServersButton_ = new QPushButton("Restart Servers", this);
    restartServersButton_->setObjectName("restartServersButton");
    footer->addWidget(restartServersButton_);
    column->addSpacing(4);
    column->addLayout(footer);

    connect(bonjourAddressButton_, &LinkButton::triggered, this,
            [this] { addressAction(ServerController::bonjour); });
    connect(localhostAddressButton_, &LinkButton::triggered, this,
            [this] { addressAction(ServerController::localhost); });
    connect(nonBonjourAddressButton_, &LinkButton::triggered, this, [this] { networkAddressAction(); });
    connect(restartServersButton_, &QPushButton::clicked, this, [this] { restartServersAction(); });
    connect(generateNewCertificateButton_, &LinkButton::triggered, this,
            [this] { generateNewCertificateAction(); });
    // Connected to clicked and not to toggled: setting the box from the stored value below must
    // not store it again and restart the servers.
    connect(useTLSCheckbox_, &QCheckBox::clicked, this, [this] { useTLSAction(); });
    connect(expandSharingButton_, &LinkButton::triggered, this, [this] { expandSharingOptionsAction(); });
    connect(shareRevealButton_, &LinkButton::triggered, this, [this] { revealCertificateAction(); });
    connect(shareEmailButton_, &LinkButton::triggered, this, [this] { emailCertificateAction(); });
    connect(shareSaveButton_, &LinkButton::triggered, this, [this] { saveCertificateAction(); });
    connect(helpButton_, &LinkButton::triggered, this, [] {
        DesktopServices::shared().openURL(std::string(kProductWebAddress) + "/help/browser-refreshing/");
    });

    // While open, a change shows the preview server's own state; each
    // opening shows both servers' state together.
    if (server_.observe)
        observation_ = server_.observe([this] {
            updateUI(server_.httpServerState ? server_.httpServerState() : ServerState::notRunning);
        });
    useTLSCheckbox_->setChecked(defaults_.boolForKey(previewServerUsesSSLKey));
    updateUI(server_.state ? server_.state() : ServerState::notRunning);
}

ServerPopover::~ServerPopover() = default;

// Just builds the path; callers check whether the file is there.
fs::path ServerPopover::certificateFile() const {
    return tlsFolder_ / std::string(PreviewTLSManager::authorityCertificateFilename);
}

// Brings the controls in line with `state`. Each case sets the same controls, including the ones
// it wants shown or enabled, because any state can follow any other and nothing is reset in
// between.
void ServerPopover::updateUI(ServerState state) {
    const std::array<LinkButton*, 3> addresses{bonjourAddressButton_, nonBonjourAddressButton_,
                                               localhostAddressButton_};
    const std::array<LinkButton*, 4> certificateButtons{shareEmailButton_, shareSaveButton_,
                                                        shareRevealButton_, generateNewCertificateButton_};
    switch (state) {
    // A restart is under way, so whatever could start another is disabled, and the spinner takes
    // the button's place. The old links are cleared, as the addresses may differ once the server
    // is up.
    case ServerState::starting:
        restartServersButton_->setEnabled(false);
        restartServersButton_->hide();
        restartSpinner_->show();
        restartSpinner_->startAnimation();
        useTLSCheckbox_->setEnabled(false);
        for (LinkButton* b : certificateButtons) b->setEnabled(false);
        for (LinkButton* b : addresses) {
            b->setEnabled(false);
            b->setText(kStartingTitle);
            b->setLinkURLString(std::nullopt);
        }
        stateLabel_->setText("Starting");
        break;
    // Addresses are asked for again on each pass through here, so a changed network shows at the
    // next state change or opening.
    case ServerState::running:
        restartSpinner_->stopAnimation();
        restartSpinner_->hide();
        restartServersButton_->setEnabled(true);
        restartServersButton_->show();
        useTLSCheckbox_->setEnabled(true);
        for (LinkButton* b : certificateButtons) b->setEnabled(true);
        showAddress(bonjourAddressButton_, server_.bonjourAddress ? server_.bonjourAddress() : std::nullopt, false);
        // Clickable without an address: the click says why there is none.
        showAddress(nonBonjourAddressButton_, server_.networkAddress ? server_.networkAddress() : std::nullopt, true);
        showAddress(localhostAddressButton_, server_.localhostAddress ? server_.localhostAddress() : std::nullopt,
                    false);
        stateLabel_->setText("Running");
        break;
    // The restart button and the HTTPS box stay usable, as both can start the server again; the
    // certificate buttons wait for it to run. A state unknown to this switch is treated the same
    // way.
    case ServerState::notRunning:
    default:
        restartServersButton_->setEnabled(true);
        restartServersButton_->show();
        restartSpinner_->stopAnimation();
        restartSpinner_->hide();
        useTLSCheckbox_->setEnabled(true);
        for (LinkButton* b : certificateButtons) b->setEnabled(false);
        for (LinkButton* b : addresses) {
            b->setEnabled(false);
            b->setText(kNotRunningTitle);
            b->setLinkURLString(std::nullopt);
        }
        stateLabel_->setText("Not running");
        break;
    }
    // Sharing is offered once there is a certificate to share (the first
    // start with HTTPS, or a new one, makes it).
    std::error_code ec;
    // The error code overload does not throw: a folder that is missing or cannot be read counts as
    // no certificate.
    const bool certificate = fs::is_regular_file(certificateFile(), ec);
    if (!certificate) sharingOptions_->hide();
    // The link and the options it expands take turns. isHidden is used because it tells whether
    // the options were hidden themselves; isVisible would also be false whenever the popover is
    // closed.
    expandSharingButton_->setVisible(certificate && sharingOptions_->isHidden());
    update();
}

// Right edges line up and the popover sits 4 below the anchor, or 4 above it when there is no room
// below. For an anchor at (900, 10) of 30 by 20 and a size of 330 by 400 on a 1280 by 800 screen,
// x is 930 - 330 = 600 and y is 30 + 4 = 34. With the anchor at y 700, 724 + 400 passes 800, so y
// becomes 700 - 4 - 400 = 296.
QRect ServerPopover::placement(const QRect& anchor, const QSize& size, const QRect& available) {
    // A QRect's right and bottom are the last pixels inside it, hence the + 1 wherever an outer
    // edge is meant.
    int x = anchor.right() + 1 - size.width();
    int y = anchor.bottom() + 1 + 4;
    if (y + size.height() > available.bottom() + 1) y = anchor.top() - 4 - size.height();
    // The left and top limits are applied last, so a popover larger than the screen keeps its top
    // left corner in view.
    x = std::max(available.left(), std::min(x, available.right() + 1 - size.width()));
    y = std::max(available.top(), y);
    return {QPoint(x, y), size};
}

void ServerPopover::showServerPopover(QWidget* anchor) {
    // An anchor in a window that is not shown has no useful place on screen, so nothing opens.
    if (!anchor || !anchor->window()->isVisible()) return;
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    QScreen* screen = anchor->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(anchorRect.center(), QSize(4000, 4000));
    // Every opening starts collapsed, from both servers' state together.
    sharingOptions_->hide();
    // Comes after the collapse, which it reads to decide on the expanding link, and before the
    // measuring, since it shows and hides rows that change the height.
    updateUI(server_.state ? server_.state() : ServerState::notRunning);
    adjustSize();
    setGeometry(placement(anchorRect, sizeHint(), available));
    show();
}

void ServerPopover::addressAction(int addressType) {
    if (server_.previewInDefaultBrowser) server_.previewInDefaultBrowser(addressType);
}

// Asks for the address again at the click, as the network may have come or gone since the button
// was last filled.
void ServerPopover::networkAddressAction() {
    const std::optional<std::string> address = server_.networkAddress ? server_.networkAddress() : std::nullopt;
    if (address) {
        addressAction(ServerController::ipAddress);
        return;
    }
    tellUser("Not Available",
             "This computer does not currently have an IP address assigned by a network. Connect to a LAN to use "
             "this address.");
}

// Disabled at once, so a second click cannot ask for another restart before the state changes.
void ServerPopover::restartServersAction() {
    restartServersButton_->setEnabled(false);
    if (server_.restart) server_.restart(false);
}

// Passes true where the other restarts pass false: that argument is all that sets this request
// apart.
void ServerPopover::generateNewCertificateAction() {
    generateNewCertificateButton_->setEnabled(false);
    if (server_.restart) server_.restart(true);
}

// Runs after the box has already flipped, so its checked state is the new setting. The notice
// comes up when HTTPS is turned on, not off, and no longer once it is suppressed.
void ServerPopover::useTLSAction() {
    useTLSCheckbox_->setEnabled(false);
    // Read before the alert, so that what is stored below is what the user clicked, whatever
    // happens to the box meanwhile.
    const bool on = useTLSCheckbox_->isChecked();
    if (on && !defaults_.boolForKey(suppressSSLInfoAlertKey)) {
        AlertRequest request;
        request.messageText = "Important";
        request.informativeText =
            "Do not rely on this connection to protect sensitive data; it's for development testing only.";
        request.buttons = {"OK", "TLS Help"};
        request.showsSuppressionButton = true;
        request.suppressionButtonTitle = "Do not show this message again";
        const AlertAnswer answer = AlertService::ask(request);
        // The second button is "TLS Help". Either answer goes on to turn HTTPS on; the alert
        // informs and does not ask for consent.
        if (answer.button == kAlertSecondButtonReturn) openTLSHelp();
        if (answer.suppressionChecked) defaults_.set(suppressSSLInfoAlertKey, Value(true));
    }
    // Stored before the restart, which reads it.
    defaults_.set(previewServerUsesSSLKey, Value(on));
    if (server_.restart) server_.restart(false);
}

// The link makes way for the options it opens. The popup has no layout above it to resize it, so
// it is made to fit its new content here.
void ServerPopover::expandSharingOptionsAction() {
    expandSharingButton_->hide();
    sharingOptions_->show();
    adjustSize();
    resize(sizeHint());
}

// Tells the user itself when the file is missing, so callers simply return on false. The check is
// needed although the links are hidden without a certificate, because the file can be deleted
// while the popover is open.
bool ServerPopover::certificateIsThere() const {
    std::error_code ec;
    if (fs::is_regular_file(certificateFile(), ec)) return true;
    tellUser("Unable to Share",
             "Pelorin's TLS certificate is missing on disk. Generate a new one from the Server Popover, then try "
             "sharing again.");
    return false;
}

void ServerPopover::openTLSHelp() const { DesktopServices::shared().openURL(tlsHelpAddress()); }

// The instructions come first and the file manager after them, whichever button is pressed; "Help"
// opens the help page as well.
void ServerPopover::revealCertificateAction() {
    if (!certificateIsThere()) return;
    AlertRequest request;
    request.messageText = "Instructions";
    request.informativeText =
        "Send \"pelorinCA.pem\" to your device and install it there as a trusted certificate authority.\n\n"
        "On iOS, after installing it, go to \"Settings > General > About > Certificate Trust Settings\" and flip ON "
        "the switch next to Pelorin's certificate.\n\nFor other platforms, see the help page.";
    request.buttons = {"OK", "Help"};
    if (AlertService::run(request) == kAlertSecondButtonReturn) openTLSHelp();
    // The one file, never the folder that also holds the keys.
    DesktopServices::shared().revealFiles({certificateFile().string()});
}

// Plain text, with a rule of 50 dashes under the heading. The steps assume that the PEM file is
// attached, which emailCertificateAction does.
std::string ServerPopover::certificateMailBody() {
    return "To install Pelorin's certificate on iOS:\n" + std::string(50, '-') +
           "\n\n1. Tap the attached PEM file.\n\n2. Settings.app will open. Tap \"install\" and follow the "
           "prompts.\n\n3. Once the certificate is installed, go to \"Settings > General > About > Certificate Trust "
           "Settings\" and flip ON the switch next to Pelorin's certificate.\n\n\n\nFor more details, see: " +
           tlsHelpAddress() + "\n\n";
}

void ServerPopover::emailCertificateAction() {
    if (!certificateIsThere()) return;
    // The arguments are the subject, the body and the list of attachments; a false result is the
    // one failure reported.
    if (!DesktopServices::shared().composeEmail(kCertificateMailSubject, certificateMailBody(),
                                                {certificateFile().string()}))
        tellUser("Sharing Error",
                 "No mail program could create a new email with the TLS certificate attached. Try another sharing "
                 "method.");
}

// Copies the certificate blocks of the authority file to `destination`, each followed by a line
// break. False when the file cannot be read, holds no complete block, or the write fails.
bool ServerPopover::exportCertificate(const fs::path& destination) const {
    const std::optional<std::string> read = AtomicFile::read(certificateFile());
    if (!read) return false;
    const std::string& text = *read;
    // Only certificate blocks go out, whatever else the file might hold.
    std::string certificates;
    constexpr std::string_view begin = "-----BEGIN CERTIFICATE-----";
    constexpr std::string_view end = "-----END CERTIFICATE-----";
    for (std::size_t at = text.find(begin); at != std::string::npos; at = text.find(begin, at)) {
        const std::size_t stop = text.find(end, at);
        // A block without its end marker stops the search; complete blocks found before it are
        // kept.
        if (stop == std::string::npos) break;
        // The end marker is 25 characters long: for a block from 100 whose marker starts at 1200,
        // 1200 + 25 - 100 = 1125 characters are copied and the search goes on at 1225.
        certificates += text.substr(at, stop + end.size() - at) + "\n";
        at = stop + end.size();
    }
    // Returns before the write, so a destination that already exists is not replaced by an empty
    // file.
    if (certificates.empty()) return false;
    return AtomicFile::write(destination, certificates);
}

void ServerPopover::saveCertificateAction() {
    if (!certificateIsThere()) return;
    QFileDialog dialog(window(), "Save Certificate As");
    dialog.setObjectName("saveCertificateDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // In save mode the dialog asks before an existing file is chosen for replacement.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter("Certificates (*.pem)");
    dialog.selectFile("pelorinCA.pem");
    // Cancelling is not an error and ends without a message.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const fs::path destination = dialog.selectedFiles().constFirst().toStdString();
    // One message covers each way the export can fail, an unreadable source included.
    if (!exportCertificate(destination))
        tellUser("Unable to Save", "The certificate could not be written to " + destination.string() + ".");
}

}  // namespace pelorin
