#pragma once
// The panel the command pane's server button opens: the addresses under
// which the preview can be reached (by host name, on the local network, on
// this machine), whether the servers are starting or not running, a button
// that restarts them, the HTTPS check box, a new certificate authority, and
// the authority's certificate handed to other devices (saved to a file of
// the user's choice, shown in the file manager, or attached to a new mail).
// Only the authority's certificate is ever handed out, never a key.
//
// It keeps no server state: what it shows comes from the server, and what it
// changes goes through the server's restart and the user defaults. Main
// thread only.
#include <QFrame>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Subscription.h"
#include "preview/ServerController.h"
#include "shared/DefaultsKeys.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace pelorin {

class LinkButton;
class Spinner;
class UserDefaults;

class ServerPopover : public QFrame {
    Q_OBJECT

public:
    static constexpr const char* previewServerUsesSSLKey = DefaultsKeys::previewServerUseTLS;
    static constexpr const char* suppressSSLInfoAlertKey = DefaultsKeys::suppressTLSWarning;

    // What the popover reads of the preview server and asks of it.
    struct Server {
        // Both servers' state together, and the preview server's own.
        std::function<ServerState()> state;
        std::function<ServerState()> httpServerState;
        // Calls back after every change of the state.
        std::function<Subscription(std::function<void()>)> observe;
        std::function<std::optional<std::string>()> bonjourAddress;
        std::function<std::optional<std::string>()> networkAddress;
        std::function<std::optional<std::string>()> localhostAddress;
        std::function<void(bool forceNewCACertificate)> restart;
        // Opens the preview in the user's default browser (an address type
        // of ServerController).
        std::function<void(int addressType)> previewInDefaultBrowser;

        // The running server controller's (held weakly).
        static Server of(const std::shared_ptr<ServerController>& controller);
    };

    // `tlsFolder` holds the authority's certificate.
    ServerPopover(UserDefaults& defaults, Server server, std::filesystem::path tlsFolder, QWidget* parent = nullptr);
    ~ServerPopover() override;

    // Shows the popover below `anchor` (nothing when it is in no shown
    // window), from the server's present state, sharing options collapsed.
    void showServerPopover(QWidget* anchor);
    // Fills the controls for a server state.
    void updateUI(ServerState state);

    std::filesystem::path certificateFile() const;

    // Where the popover goes for an anchor's rectangle (screen coordinates)
    // on a screen's available area: below the anchor, its right edge at the
    // anchor's, moved inside the area.
    static QRect placement(const QRect& anchor, const QSize& size, const QRect& available);

    // Copies the authority's certificate to `destination` (what "Save
    // Certificate As" does); false when it cannot be read or written.
    bool exportCertificate(const std::filesystem::path& destination) const;

    // The text of the mail that carries the certificate.
    static std::string certificateMailBody();

private:
    void addressAction(int addressType);
    void networkAddressAction();
    void restartServersAction();
    void generateNewCertificateAction();
    void useTLSAction();
    void expandSharingOptionsAction();
    void revealCertificateAction();
    void emailCertificateAction();
    void saveCertificateAction();
    // False (after telling the user) when the certificate is missing.
    bool certificateIsThere() const;
    void openTLSHelp() const;

    UserDefaults& defaults_;
    Server server_;
    std::filesystem::path tlsFolder_;
    Subscription observation_;
    LinkButton* bonjourAddressButton_;
    LinkButton* nonBonjourAddressButton_;
    LinkButton* localhostAddressButton_;
    QCheckBox* useTLSCheckbox_;
    LinkButton* expandSharingButton_;
    QWidget* sharingOptions_;
    LinkButton* shareEmailButton_;
    LinkButton* shareSaveButton_;
    LinkButton* shareRevealButton_;
    LinkButton* generateNewCertificateButton_;
    Spinner* restartSpinner_;
    QPushButton* restartServersButton_;
    LinkButton* helpButton_;
    QLabel* stateLabel_;
};

}  // namespace pelorin
