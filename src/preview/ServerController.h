#pragma once
// Owns the live preview on the main thread: starts and restarts the preview
// server as one unit with what is attached beside it (the refresh server, the
// certificate authority), keeps the running server's snapshot in step with
// the active project and its server settings, keeps the ledger of hosts
// browsers used, and builds the preview addresses and opens them in a
// browser. Main thread only.
#include "platform/NetworkChangeMonitor.h"
#include "platform/Observable.h"
#include "platform/Subscription.h"
#include "preview/AddressDiscovery.h"
#include "preview/PreviewServer.h"
#include "preview/ServedStylesheets.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

class LPProject;
class PreviewBrowser;
class PreviewHostLedger;
class UserDefaults;

enum class ServerState { notRunning = 0, starting = 2, running = 4 };

class ServerController : public std::enable_shared_from_this<ServerController> {
  public:
    static constexpr int defaultHTTPPort = 5757;
    static constexpr int defaultWebSocketPort = 5758;
    // A port number N here moves the preview server to N and the refresh
    // server to N + 1 (so that several instances can run side by side); 0
    // puts both on free ports.
    static constexpr const char* portEnvironmentVariable = "PELORIN_PREVIEW_PORT";

    enum AddressType { userDefault = 0, bonjour = 1, ipAddress = 2, loopback = 3, localhost = 4 };

    struct TLSMaterialResult {
        std::optional<PreviewServer::TLSMaterial> material;
        std::optional<std::string> error;
    };

    struct Hooks {
        // The project the preview serves; null for none. Required.
        std::function<LPProject*()> activeProject;
        // Tells the user of a failure (an alert, or a log entry headless).
        std::function<void(const std::string& message, const std::string& informative)> alert;
        // TLS material for this run; absent when none can be had, with why
        // when the user should hear it. Called off the main thread (keys
        // and certificates take a while to make), one restart at a time.
        // Without this hook TLS cannot be used and plain servers get no
        // redirect material.
        std::function<TLSMaterialResult(bool useTLS, bool forceNewCACertificate, const DiscoveredAddresses&)>
            tlsMaterial;
        // Starts the refresh server beside a started preview server; false
        // when it failed. Without this hook the refresh state follows the
        // preview server's.
        std::function<bool(const std::optional<PreviewServer::TLSMaterial>&, const DiscoveredAddresses&,
                           std::shared_ptr<PreviewHostLedger>)>
            startRefreshServer;
        std::function<void()> stopRefreshServer;
        // A new snapshot is in force; pages should reload (to the site's root
        // when `resetToRoot`).
        std::function<void(bool resetToRoot)> snapshotDidChange;
        // Finds the machine's names and addresses (off the main thread).
        std::function<DiscoveredAddresses()> discoverAddresses;
        // The user's browser-sync settings changed: pages should hear the
        // new event mask.
        std::function<void(bool enabled, std::int64_t events)> browserSyncSettingsDidChange;
        // Whether to restart the servers when this machine's addresses
        // change (off in tests that count restarts).
        bool watchNetwork = true;
    };

    static std::shared_ptr<ServerController> make(UserDefaults& defaults, Hooks hooks,
                                                  int httpPort = defaultHTTPPort,
                                                  int webSocketPort = defaultWebSocketPort);
    ~ServerController();
    ServerController(const ServerController&) = delete;
    ServerController& operator=(const ServerController&) = delete;

    // The ports from portEnvironmentVariable, else the defaults.
    static std::pair<int, int> portsFromEnvironment();

    // Restarts both servers; returns at once. Requests made during a restart
    // are merged into one follow-up restart.
    void restartServers(bool forceNewCACertificate);
    // Swaps a fresh snapshot of the active project into the running server.
    void updateHTTPServerSettings(bool resetToRoot);
    // Called when another project may have become active, or the active
    // one may have changed: a different active project resets pages to the
    // root; the same one gets a fresh snapshot, and its pages reload, only
    // when what it serves changed.
    void activeProjectMayHaveChanged();

    ServerState httpServerState() const { return httpServerState_; }
    ServerState browserRefreshServerState() const { return browserRefreshServerState_; }
    // The lesser of the two.
    ServerState state() const;
    // Calls `observer` with state() after every change of either state,
    // until the returned handle ends; any number may observe. Main thread.
    [[nodiscard]] Subscription observeState(std::function<void(ServerState)> observer);
    bool isRestarting() const { return restarting_; }

    bool useTLS() const { return useTLS_; }
    // The bound port once started (a configured 0 takes a free one).
    int httpServerPort() const { return httpServerPort_; }
    int browserRefreshServerPort() const { return browserRefreshServerPort_; }
    // The refresh server took this port (a configured 0 takes a free one):
    // pages served from now on are told to connect there. Pushes nothing.
    void refreshServerDidBind(int port);
    const std::optional<std::string>& discoveredBonjourHostname() const { return discoveredBonjourHostname_; }
    const std::optional<std::string>& discoveredLANIPAddress() const { return discoveredLANIPAddress_; }
    std::shared_ptr<PreviewHostLedger> hostLedger() const { return hostLedger_; }
    // Whether the preview server sent pages the stylesheet at this path on
    // disk since this controller was made.
    bool previewServedStylesheet(const std::string& path) const { return servedStylesheets_->contains(path); }
    // Calls `then` (on the preview server's thread) once pages have fetched
    // every one of these stylesheets again; see ServedStylesheets.
    [[nodiscard]] ServedStylesheets::Wait whenStylesheetsFetchedAgain(const std::vector<std::string>& paths,
                                                                      std::function<void()> then) {
        return servedStylesheets_->whenSentAgain(paths, std::move(then));
    }
    // The served folder while the preview server runs.
    std::optional<std::string> documentRoot() const;

    // Root addresses, set by a successful start.
    const std::optional<std::string>& httpServerURL() const { return httpServerURL_; }
    const std::optional<std::string>& httpServerNonBonjourURL() const { return httpServerNonBonjourURL_; }
    std::optional<std::string> previewURLWithBonjour() const;
    std::optional<std::string> previewURLWithoutBonjour() const;
    std::string previewURLWithLocalhost() const;
    std::optional<std::string> previewURL(
        int addressType, const std::optional<std::string>& relativePathAddition = std::nullopt) const;
    // Opens the address in the browser; without an address the user is told
    // that the server is not running. False when nothing was opened.
    bool previewInBrowser(const PreviewBrowser& browser, int addressType,
                          const std::optional<std::string>& relativePathAddition = std::nullopt);
    bool previewInAppDefaultBrowser(int addressType);

    // `url` + "/" + the percent-encoded path (its "/" kept).
    static std::string appendingPathComponent(const std::string& url, std::string_view path);

  private:
    ServerController(UserDefaults& defaults, Hooks hooks, int httpPort, int webSocketPort);
    void subscribe();
    void finishRestart(const DiscoveredAddresses& addresses, TLSMaterialResult tls);
    bool startPreviewServer(PreviewServer::Mode mode, const DiscoveredAddresses& addresses,
                            bool shouldUseTLS);
    void endRestart();
    PreviewServerSnapshot snapshotOf(LPProject* project) const;
    // Puts the snapshot in force and tells the pages.
    void install(PreviewServerSnapshot snapshot, bool resetToRoot);
    void setStates(std::optional<ServerState> http, std::optional<ServerState> refresh);
    std::string urlWithProjectPreviewPathAddition(const std::string& url) const;
    void showAlert(const std::string& message, const std::string& informative);

    UserDefaults& defaults_;
    Hooks hooks_;
    int configuredHTTPPort_;
    int httpServerPort_;  // the bound port once started
    int browserRefreshServerPort_;
    std::optional<std::string> lastActiveProjectUUID_;
    bool lastActiveProjectKnown_ = false;
    bool useTLS_ = false;
    std::optional<PreviewServer::TLSMaterial> tlsMaterial_;
    std::unique_ptr<PreviewServer> previewServer_;
    std::shared_ptr<PreviewHostLedger> hostLedger_;
    std::shared_ptr<ServedStylesheets> servedStylesheets_ = std::make_shared<ServedStylesheets>();
    ServerState httpServerState_ = ServerState::notRunning;
    ServerState browserRefreshServerState_ = ServerState::notRunning;
    std::optional<std::string> httpServerURL_;
    std::optional<std::string> httpServerNonBonjourURL_;
    std::optional<std::string> discoveredBonjourHostname_;
    std::optional<std::string> discoveredLANIPAddress_;
    std::optional<std::string> lastServedRootProblem_;
    bool restarting_ = false;
    bool followPending_ = false;
    bool followUpRestartIsRequested_ = false;
    bool followUpForcesNewCACertificate_ = false;
    Observable<ServerState> stateEvents_;
    std::vector<Subscription> subscriptions_;
    std::unique_ptr<NetworkChangeMonitor> networkMonitor_;
};

}  // namespace pelorin
