/*
 * Runs the preview server and, through hooks, the refresh server as a pair, and keeps what is
 * served in step with the active project and its settings. A restart goes from restartServers to a
 * worker thread that finds addresses and keys, back to finishRestart on the main loop, and ends in
 * endRestart, which begins any restart asked for meanwhile. Smaller changes leave the servers
 * running and replace the snapshot. Observers and the worker hold weak pointers and post their
 * follow-up work to the main loop, so the steps run one after another there.
 */
#include "preview/ServerController.h"

#include "model/Entities.h"
#include "model/ModelController.h"
#include "platform/AsciiCase.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/PercentEncoding.h"
#include "platform/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "preview/PreviewBrowser.h"
#include "preview/PreviewHostLedger.h"
#include "preview/PreviewServerSnapshotFactory.h"
#include "shared/DefaultsKeys.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace pelorin {

namespace {

// Bytes that may stand unescaped in a path. "/" is among them, so folders stay folders; "?", "#"
// and "%" are not, so a file name that holds one cannot begin a query or a fragment or pass for an
// escape.
bool isPathCharacter(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) != std::string_view::npos;
}

std::optional<std::string> uuidOf(LPProject* project) { return project ? project->uuid() : std::nullopt; }

}  // namespace

// The observers need weak_from_this, which is empty while the constructor runs, so subscribe is
// called once a shared_ptr owns the object. No server is started here; that takes a call to
// restartServers.
std::shared_ptr<ServerController> ServerController::make(UserDefaults& defaults, Hooks hooks, int httpPort,
                                                         int webSocketPort) {
    std::shared_ptr<ServerController> controller(
        new ServerController(defaults, std::move(hooks), httpPort, webSocketPort));
    controller->subscribe();
    return controller;
}

// The two server ports begin as the ones asked for and later hold the ones really bound.
// configuredHTTPPort_ keeps the request itself, so that a configured 0 asks the system for a free
// port again at each restart.
ServerController::ServerController(UserDefaults& defaults, Hooks hooks, int httpPort, int webSocketPort)
    : defaults_(defaults),
      hooks_(std::move(hooks)),
      configuredHTTPPort_(httpPort),
      httpServerPort_(httpPort),
      browserRefreshServerPort_(webSocketPort),
      useTLS_(defaults.boolForKey(DefaultsKeys::previewServerUseTLS)),
      hostLedger_(std::make_shared<PreviewHostLedger>()) {
    // The restart's worker calls this hook without a check, so it must not stay empty.
    if (!hooks_.discoverAddresses) hooks_.discoverAddresses = [] { return AddressDiscovery::discover(); };
}

ServerController::~ServerController() {
    // The sources of events go before the servers, so that none sets off new work during the
    // shutdown. Work already posted finds its weak pointer expired and does nothing.
    networkMonitor_.reset();
    subscriptions_.clear();
    if (previewServer_) previewServer_->stop();
    if (hooks_.stopRefreshServer) hooks_.stopRefreshServer();
}

void ServerController::subscribe() {
    // The observers are held by members of this object: a shared pointer captured in one of them
    // would keep the controller alive for good.
    std::weak_ptr<ServerController> weak = weak_from_this();
    auto follow = [weak](const Notification&) {
        // Removal is announced before it happens: look once it is done.
        MainLoop::post([weak] {
            if (auto self = weak.lock()) self->activeProjectMayHaveChanged();
        });
    };
    auto& center = NotificationCenter::defaultCenter();
    for (const char* name : {ModelController::FinishedAddingProjectsNotification,
                             ModelController::FinishedRefreshingNotification,
                             ModelController::WillRemoveProjectOrFrameworkNotification})
        subscriptions_.push_back(center.observe(name, nullptr, follow));
    // Settings changed by any means (an agent, the configuration file): the
    // snapshot follows once per turn of the main loop.
    subscriptions_.push_back(
        center.observe(kObjectsDidChangeNotification, nullptr, [weak](const Notification& note) {
            auto self = weak.lock();
            // A follow-up already posted reads the project as it is when it runs, so it covers
            // this change too.
            if (!self || self->followPending_) return;
            // Objects of one entity are all of one class: the casts are
            // made once per entity, not once per object of a large merge.
            std::vector<std::pair<const EntityDescription*, bool>> seen;
            auto isRelevant = [&seen](ManagedObject* object) {
                const EntityDescription* entity = &object->entity();
                for (const auto& [e, relevant] : seen)
                    if (e == entity) return relevant;
                const bool relevant = dynamic_cast<LPProjectSettings*>(object) || dynamic_cast<LPProject*>(object) ||
                                      dynamic_cast<LPProjectRootFolder*>(object);
                seen.emplace_back(entity, relevant);
                return relevant;
            };
            bool relevant = false;
            for (const char* key : {kInsertedObjectsKey, kUpdatedObjectsKey, kDeletedObjectsKey}) {
                if (const auto* objects = note.get<std::vector<ManagedObject*>>(key))
                    relevant = std::any_of(objects->begin(), objects->end(), isRelevant);
                // Without this the next key's objects would overwrite a true result with their
                // own.
                if (relevant) break;
            }
            if (!relevant) return;
            self->followPending_ = true;
            MainLoop::post([weak] {
                if (auto self = weak.lock()) {
                    // Cleared before the work, so that a change made during it posts another look
                    // instead of being passed over.
                    self->followPending_ = false;
                    self->activeProjectMayHaveChanged();
                }
            });
        }));
    // The user's browser-sync settings, however they change.
    for (const char* key : {DefaultsKeys::browserSyncEnabled, DefaultsKeys::browserSyncEventsMask})
        subscriptions_.push_back(defaults_.observe(key, [weak](const std::string&, const Value&) {
            // Both settings are read when the posted work runs, so the hook gets the pair as it
            // stands then, whichever of the two keys changed.
            MainLoop::post([weak] {
                auto self = weak.lock();
                if (!self || !self->hooks_.browserSyncSettingsDidChange) return;
                self->hooks_.browserSyncSettingsDidChange(
                    self->defaults_.boolForKey(DefaultsKeys::browserSyncEnabled),
                    self->defaults_.integerForKey(DefaultsKeys::browserSyncEventsMask));
            });
        }));
    // A new or lost address of this machine: both servers restart, so that
    // pages on other devices reach them at the new address.
    if (hooks_.watchNetwork) {
        std::string error;
        networkMonitor_ = NetworkChangeMonitor::start(
            [weak] {
                MainLoop::post([weak] {
                    // A changed address restarts the servers but does not by itself ask for a new
                    // CA certificate.
                    if (auto self = weak.lock()) self->restartServers(false);
                });
            },
            &error);
        if (!networkMonitor_)
            showAlert("Network Observation Error",
                      "Pelorin could not watch for changes in network conditions. Restarting your computer may solve "
                      "this.\n\nWithout this system running, you must manually restart Pelorin's Preview Server "
                      "whenever your LAN IP address changes.");
    }
    // This installs a new snapshot without asking for a reset to the root, unlike a change of
    // project.
    subscriptions_.push_back(center.observe(ModelController::ActiveProjectDidChangeServerSettingsNotification,
                                            nullptr, [weak](const Notification&) {
                                                MainLoop::post([weak] {
                                                    if (auto self = weak.lock())
                                                        self->updateHTTPServerSettings(false);
                                                });
                                            }));
}

// Gives the HTTP and WebSocket ports as a pair: "8000" gives 8000 and 8001, and "0" gives 0 for
// both. 65534 is the highest accepted, as the second port is one above the first. An unset or
// empty variable gives the defaults silently; "65535", "-1" or "80a" gives them after a message.
std::pair<int, int> ServerController::portsFromEnvironment() {
    const char* text = std::getenv(portEnvironmentVariable);
    if (text && *text) {
        int port = 0;
        std::string_view value(text);
        // Parsing stops at the first character that is no digit, so "80a" yields 80 without an
        // error. The tests below therefore also ask that the end of the text was reached.
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
        if (ec == std::errc() && end == value.data() + value.size() && port == 0) return {0, 0};
        if (ec == std::errc() && end == value.data() + value.size() && port >= 1 && port < 65535)
            return {port, port + 1};
        std::cerr << "Ignoring " << portEnvironmentVariable << "=\"" << value
                  << "\": it is not a port number below 65535." << std::endl;
    }
    return {defaultHTTPPort, defaultWebSocketPort};
}

// The smaller enum value stands for the pair, so the order of ServerState's values decides what
// observers are told when the two servers differ.
ServerState ServerController::state() const {
    return static_cast<int>(httpServerState_) < static_cast<int>(browserRefreshServerState_)
               ? httpServerState_
               : browserRefreshServerState_;
}

// An empty argument leaves that server's state alone. Both are stored before the combined state is
// announced, so a change of the pair is not seen half made.
void ServerController::setStates(std::optional<ServerState> http, std::optional<ServerState> refresh) {
    if (http) httpServerState_ = *http;
    if (refresh) browserRefreshServerState_ = *refresh;
    stateEvents_.set(state());
}

Subscription ServerController::observeState(std::function<void(ServerState)> observer) {
    return stateEvents_.subscribe(
        [observer = std::move(observer)](const ServerState&, const ServerState& now) { observer(now); });
}

void ServerController::showAlert(const std::string& message, const std::string& informative) {
    if (hooks_.alert)
        hooks_.alert(message, informative);
    else
        std::cerr << message << ": " << informative << std::endl;
}

std::optional<std::string> ServerController::documentRoot() const {
    // Looks at the HTTP server's own state, not at the combined one: the root is known even while
    // the refresh server is down.
    if (httpServerState_ != ServerState::running || !previewServer_) return std::nullopt;
    return previewServer_->snapshot().documentRoot();
}

void ServerController::restartServers(bool forceNewCACertificate) {
    // Only one restart runs at a time. Calls during it leave a mark for endRestart, and however
    // many there are they become a single follow-up, which forces a new certificate if at least
    // one of them asked for it.
    if (restarting_) {
        followUpRestartIsRequested_ = true;
        followUpForcesNewCACertificate_ = followUpForcesNewCACertificate_ || forceNewCACertificate;
        return;
    }
    restarting_ = true;
    setStates(ServerState::starting, ServerState::starting);

    if (previewServer_) previewServer_->stop();
    previewServer_.reset();
    // Cleared along with the server, so that the URLs by host name and by LAN address give nothing
    // until a new server has started.
    httpServerURL_.reset();
    httpServerNonBonjourURL_.reset();
    if (hooks_.stopRefreshServer) hooks_.stopRefreshServer();
    // Made anew for each restart; the preview server and the refresh server are then both given
    // this same ledger.
    hostLedger_ = std::make_shared<PreviewHostLedger>();
    // Read once for the whole restart: the worker, finishRestart and the URLs go by this value
    // even if the setting changes in between.
    useTLS_ = defaults_.boolForKey(DefaultsKeys::previewServerUseTLS);

    // Name lookups may block and keys take a while to make: both run off
    // the main thread.
    std::weak_ptr<ServerController> weak = weak_from_this();
    // The hooks are copied because the thread is detached and may outlive the controller, whose
    // members it must not touch. If the controller is gone by the end, the result is dropped.
    std::thread([weak, discover = hooks_.discoverAddresses, tlsMaterial = hooks_.tlsMaterial, useTLS = useTLS_,
                 forceNewCACertificate] {
        // The process's first random bytes load the crypto library's
        // providers (a few milliseconds): asked for here, so the snapshot's
        // nonce made on the main thread below does not pay for it.
        try {
            (void)PreviewServerSnapshot::makeCSPNonce();
        } catch (const std::exception&) {
            // Said again, where it counts, when the snapshot is made.
        }
        DiscoveredAddresses addresses = discover();
        TLSMaterialResult tls;
        if (tlsMaterial) tls = tlsMaterial(useTLS, forceNewCACertificate, addresses);
        // The lambda is mutable because the TLS result is moved out of its capture.
        MainLoop::post([weak, addresses = std::move(addresses), tls = std::move(tls)]() mutable {
            if (auto self = weak.lock()) self->finishRestart(addresses, std::move(tls));
        });
    }).detach();
}

// The second half of a restart, on the main loop. Both ways out pass through endRestart; without
// it restarting_ would stay true and every later request would only be marked, not run.
void ServerController::finishRestart(const DiscoveredAddresses& addresses, TLSMaterialResult tls) {
    discoveredBonjourHostname_ = addresses.bestHostname;
    discoveredLANIPAddress_ = addresses.bestIPAddress;
    const bool shouldUseTLS = useTLS_;

    std::optional<PreviewServer::TLSMaterial> material = std::move(tls.material);
    if (shouldUseTLS && !material) {
        // A hook that returns neither keys nor an error ends the restart without an alert. The
        // fallback text is for the case where there is no hook at all.
        if (tls.error || !hooks_.tlsMaterial)
            showAlert("Failed to Start TLS Preview Server",
                      tls.error.value_or("Pelorin has no local certificate authority to serve TLS."));
        setStates(ServerState::notRunning, ServerState::notRunning);
        return endRestart();
    }
    tlsMaterial_ = material;
    // A plaintext server is handed the keys too when there are some, while the refresh server
    // below gets them only under TLS.
    PreviewServer::Mode mode =
        shouldUseTLS ? PreviewServer::Mode::tls(*material) : PreviewServer::Mode::plaintext(material);
    // The refresh server is tried only after the preview server has started; on failure
    // startPreviewServer has already set both states. A missing start hook counts as a successful
    // start.
    if (startPreviewServer(std::move(mode), addresses, shouldUseTLS)) {
        if (!hooks_.startRefreshServer ||
            hooks_.startRefreshServer(shouldUseTLS ? material : std::nullopt, addresses, hostLedger_)) {
            setStates(std::nullopt, ServerState::running);
        } else {
            setStates(std::nullopt, ServerState::notRunning);
        }
    }
    endRestart();
}

void ServerController::endRestart() {
    restarting_ = false;
    if (!followUpRestartIsRequested_) return;
    const bool force = followUpForcesNewCACertificate_;
    // Both marks are cleared before the follow-up is posted, so a request made while it runs is
    // counted for the next one. Posting instead of calling lets the present restart return first.
    followUpRestartIsRequested_ = followUpForcesNewCACertificate_ = false;
    std::weak_ptr<ServerController> weak = weak_from_this();
    MainLoop::post([weak, force] {
        if (auto self = weak.lock()) self->restartServers(force);
    });
}

bool ServerController::startPreviewServer(PreviewServer::Mode mode, const DiscoveredAddresses& addresses,
                                          bool shouldUseTLS) {
    // Made before the server is bound, so with a configured port of 0 the real port is not known
    // yet. That is why the settings are applied again once the server has started.
    PreviewServerSnapshotFactory factory{httpServerPort_, browserRefreshServerPort_, shouldUseTLS,
                                         addresses.bestHostname, addresses.bestIPAddress};
    LPProject* project = hooks_.activeProject ? hooks_.activeProject() : nullptr;
    // Noted here so that the next activeProjectMayHaveChanged does not take the project just
    // served for a new one.
    lastActiveProjectUUID_ = uuidOf(project);
    lastActiveProjectKnown_ = true;
    auto server = std::make_unique<PreviewServer>(factory.snapshot(project, defaults_), hostLedger_,
                                                  servedStylesheets_);
    // The server stays in a local pointer until it has started: when start throws, it is destroyed
    // on return and previewServer_ remains empty.
    try {
        server->start(configuredHTTPPort_, std::move(mode));
        httpServerPort_ = server->port().value_or(configuredHTTPPort_);
    } catch (const std::exception& error) {
        const std::string description = error.what();
        std::cerr << "Error starting the Preview Server. Host: " << addresses.bestHostname.value_or("[NULL]")
                  << " IP: " << addresses.bestIPAddress.value_or("[NULL]")
                  << " TLS: " << (shouldUseTLS ? "true" : "false") << " Error: " << description << std::endl;
        setStates(ServerState::notRunning, ServerState::notRunning);
        showAlert("Failed to Start Preview Server", description);
        return false;
    }
    const std::string scheme = shouldUseTLS ? "https" : "http";
    const std::string port = std::to_string(httpServerPort_);
    httpServerURL_ = addresses.bestHostname
                         ? std::optional<std::string>(scheme + "://" + *addresses.bestHostname + ":" + port)
                         : std::nullopt;
    httpServerNonBonjourURL_ =
        addresses.bestIPAddress
            ? std::optional<std::string>(scheme + "://" + *addresses.bestIPAddress + ":" + port)
            : std::nullopt;
    // The order matters: updateHTTPServerSettings returns at once while previewServer_ is empty,
    // and observers told of the running state find the URLs already set.
    previewServer_ = std::move(server);
    setStates(ServerState::running, std::nullopt);
    updateHTTPServerSettings(true);
    return true;
}

// Uses the addresses and the TLS choice of the last restart and the ports now known, so a snapshot
// made between restarts fits the servers that are running.
PreviewServerSnapshot ServerController::snapshotOf(LPProject* project) const {
    PreviewServerSnapshotFactory factory{httpServerPort_, browserRefreshServerPort_, useTLS_,
                                         discoveredBonjourHostname_, discoveredLANIPAddress_};
    return factory.snapshot(project, defaults_);
}

// Installs a new snapshot even if nothing differs; activeProjectMayHaveChanged is the one that
// compares first. With no project a reset is asked for whatever the caller passed.
void ServerController::updateHTTPServerSettings(bool resetToRoot) {
    if (!previewServer_) return;
    LPProject* project = hooks_.activeProject ? hooks_.activeProject() : nullptr;
    // A framework is never previewed: the running snapshot stays.
    if (dynamic_cast<LPFramework*>(project)) return;
    install(snapshotOf(project), resetToRoot || !project);
}

// previewServer_ must be set, which both callers check before they come here.
void ServerController::install(PreviewServerSnapshot snapshot, bool resetToRoot) {
    // Said once for each problem, not at every new snapshot.
    auto servedRootProblem = PreviewServerSnapshotFactory::servedRootProblem(snapshot);
    if (servedRootProblem && servedRootProblem != lastServedRootProblem_)
        showAlert("Website Root Outside the Project", *servedRootProblem);
    // Stored even when there is no problem, so that one which was solved and comes back is
    // announced again.
    lastServedRootProblem_ = std::move(servedRootProblem);
    // These are read before the snapshot is moved into the server, after which its contents can no
    // longer be relied on.
    const bool alwaysExternal = snapshot.alwaysUseExternalServer();
    const auto external = snapshot.externalServer();
    previewServer_->update(std::move(snapshot));
    if (hooks_.snapshotDidChange) hooks_.snapshotDidChange(resetToRoot);

    // The host is compared in lower case and by its ending: "Shop.DEV" with scheme "http" brings
    // the alert, "shop.dev.example" does not. The snapshot is already installed by then, so this
    // only warns.
    if (alwaysExternal && external && asciiLowercased(external->host).ends_with(".dev") &&
        external->scheme != "https")
        showAlert(
            "\".dev\" Domains Require TLS",
            "All browsers require \".dev\" domains to use HTTPS. This project's External Server Address ends "
            "in .dev, but does not start with \"https://\", so the page will not load.\n\nSuggestion: switch "
            "to \".site\" instead of \".dev\" for local development.");
}

// The refresh port is part of the snapshot, so a running server needs a new one when the port
// differs. It goes straight to update, past install, so the snapshot hook is not called and no
// alert is raised. With no server running, the port is just kept for the next snapshot.
void ServerController::refreshServerDidBind(int port) {
    if (port == browserRefreshServerPort_) return;
    browserRefreshServerPort_ = port;
    if (!previewServer_) return;
    LPProject* project = hooks_.activeProject ? hooks_.activeProject() : nullptr;
    if (dynamic_cast<LPFramework*>(project)) return;
    previewServer_->update(snapshotOf(project));
}

void ServerController::activeProjectMayHaveChanged() {
    LPProject* project = hooks_.activeProject ? hooks_.activeProject() : nullptr;
    auto uuid = uuidOf(project);
    // The flag tells "no project" from "not looked yet". Both have an empty uuid, so without it a
    // first look that finds no project would pass for no change.
    const bool changed = !lastActiveProjectKnown_ || uuid != lastActiveProjectUUID_;
    lastActiveProjectUUID_ = uuid;
    lastActiveProjectKnown_ = true;
    if (changed) {
        updateHTTPServerSettings(true);
        return;
    }
    // The same project: pages are disturbed only when what the server
    // serves changed (its folder, its server settings), not for every edit
    // of the project's objects that a build or a refresh makes.
    if (!previewServer_ || dynamic_cast<LPFramework*>(project)) return;
    PreviewServerSnapshot snapshot = snapshotOf(project);
    if (snapshot.servesTheSameAs(previewServer_->snapshot())) return;
    install(std::move(snapshot), !project);
}

std::string ServerController::appendingPathComponent(const std::string& url, std::string_view path) {
    std::string encoded = percentEncoded(path, isPathCharacter);
    std::string out = url;
    if (!out.ends_with('/') && !encoded.starts_with('/')) out.push_back('/');
    if (out.ends_with('/') && encoded.starts_with('/')) encoded.erase(0, 1);
    return out + encoded;
}

// Asks for the active project at every call, so a changed addition shows without a restart. An
// empty addition returns the URL untouched, with no slash added.
std::string ServerController::urlWithProjectPreviewPathAddition(const std::string& url) const {
    LPProject* project = hooks_.activeProject ? hooks_.activeProject() : nullptr;
    LPProjectSettings* settings = project ? project->settings() : nullptr;
    auto addition = settings ? settings->previewPathAddition() : std::nullopt;
    if (!addition || addition->empty()) return url;
    return appendingPathComponent(url, *addition);
}

std::optional<std::string> ServerController::previewURLWithBonjour() const {
    if (!httpServerURL_) return std::nullopt;
    return urlWithProjectPreviewPathAddition(*httpServerURL_);
}

std::optional<std::string> ServerController::previewURLWithoutBonjour() const {
    if (!httpServerNonBonjourURL_) return std::nullopt;
    return urlWithProjectPreviewPathAddition(*httpServerNonBonjourURL_);
}

// Needs no discovered address, so it always has a value, unlike the two above.
std::string ServerController::previewURLWithLocalhost() const {
    return urlWithProjectPreviewPathAddition(std::string(useTLS_ ? "https" : "http") +
                                             "://localhost:" + std::to_string(httpServerPort_));
}

std::optional<std::string> ServerController::previewURL(
    int addressType, const std::optional<std::string>& relativePathAddition) const {
    // The stored type is looked up only once: if it is itself userDefault, the switch leaves the
    // URL empty.
    int type = addressType == userDefault
                   ? static_cast<int>(defaults_.integerForKey(DefaultsKeys::previewServerAddressType))
                   : addressType;
    std::optional<std::string> url;
    switch (type) {
        case bonjour:
            url = previewURLWithBonjour();
            break;
        case ipAddress:
            url = previewURLWithoutBonjour();
            // Without a LAN address the host name serves instead. The bonjour case has no such
            // fallback the other way.
            if (!url) url = previewURLWithBonjour();
            break;
        case loopback:
            url = std::string(useTLS_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(httpServerPort_);
            break;
        case localhost:
            url = previewURLWithLocalhost();
            break;
        case userDefault:
            break;
        default:
            std::cout << "Invalid PreviewAddressType in previewURL(forAddressType:relativePathAddition:): "
                      << type << std::endl;
            break;
    }
    if (url && relativePathAddition && !relativePathAddition->empty())
        url = appendingPathComponent(*url, *relativePathAddition);
    return url;
}

bool ServerController::previewInBrowser(const PreviewBrowser& browser, int addressType,
                                        const std::optional<std::string>& relativePathAddition) {
    auto url = previewURL(addressType, relativePathAddition);
    // Only a missing URL is explained to the user here; a browser that fails to open is reported
    // through the return value alone.
    if (!url) {
        showAlert(
            "Unable to Preview",
            "Pelorin's server is not running. Launching Pelorin in multiple user accounts at once or using "
            "certain VPNs will cause this. Disable any VPNs and/or reboot your computer, then try again.");
        return false;
    }
    return browser.openURL(*url, defaults_);
}

bool ServerController::previewInAppDefaultBrowser(int addressType) {
    return previewInBrowser(PreviewBrowser::appDefault(), addressType);
}

}  // namespace pelorin
