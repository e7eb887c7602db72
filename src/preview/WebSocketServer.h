#pragma once
// The refresh WebSocket server: a listening socket with its own event-loop
// threads that upgrades requests from accepted page origins to WebSockets,
// pushes binary messages to every connected page and hands every message a
// page sends to one handler. It knows nothing of what the messages mean.
//
// A request that is not an upgrade is answered 400; an upgrade from an
// origin the policy does not allow is answered 403. Each connection queues
// at most Limits::maximumQueuedBytes of unsent frames, and a write that
// makes no progress for Limits::stalledWriteTimeoutMilliseconds drops it: a
// page that stops reading is closed rather than left to grow memory, and
// one that stops answering pings is closed too.
#include "preview/PreviewServer.h"

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace pelorin {

class WebSocketServer {
  public:
    struct ClientID {
        std::uint64_t value = 0;
        // "websocket client " and the number.
        std::string description() const;
        friend bool operator==(const ClientID&, const ClientID&) = default;
        friend auto operator<=>(const ClientID&, const ClientID&) = default;
    };

    // Which page origins may open a socket (the socket only ever carries
    // refresh commands and pages' scroll and click events). A page's origin
    // must be http or https; it is accepted when its host is one under which
    // browsers reached the preview server (`learnedHosts`, the preview host
    // ledger), on any port; otherwise only on the preview server's `port`,
    // when its host is one of `knownHosts` (this machine's own names) or a
    // local-network host. Everything else is refused; the default policy
    // refuses every origin.
    struct OriginPolicy {
        int port = 0;  // 0: no preview server, nothing is accepted
        std::set<std::string> knownHosts{"localhost", "127.0.0.1", "::1"};
        // Asked with a lower-case host (an IPv6 address without brackets);
        // may be called on any thread.
        std::function<bool(const std::string& host)> learnedHosts;

        // knownHosts is the loopback names plus the machine's Bonjour host
        // name and LAN address, lower-cased, when given and not empty.
        static OriginPolicy make(int port, const std::optional<std::string>& bonjourHostname,
                                 const std::optional<std::string>& lanIPAddress,
                                 std::function<bool(const std::string& host)> learnedHosts = {});

        bool allows(const std::optional<std::string>& origin) const;

        // "localhost", names ending in ".local", loopback, private, shared
        // and link-local IPv4 addresses (10/8, 127/8, 100.64/10,
        // 169.254/16, 172.16/12, 192.168/16), and IPv6 loopback, unique-local
        // and link-local addresses. `host` is lower case, IPv6 without
        // brackets.
        static bool isLocalNetworkHost(std::string_view host);
        // Exactly four dot-separated decimal parts from 0 to 255.
        static std::optional<std::array<std::uint8_t, 4>> ipv4Octets(std::string_view host);
    };

    struct Limits {
        std::size_t maximumFrameSize = 16384;      // payload bytes of one frame
        std::size_t maximumMessageSize = 1048576;  // bytes of one assembled message
        std::size_t maximumFragmentCount = 128;    // frames of one message
        std::size_t maximumQueuedBytes = 4194304;  // unsent bytes of one connection
        int stalledWriteTimeoutMilliseconds = 20000;
        // The upgrade request must have arrived whole this long after accept.
        int handshakeTimeoutMilliseconds = 10000;
        // After our close frame, how long the peer's last bytes are awaited.
        int closingTimeoutMilliseconds = 2000;
        // Sent data that the peer has not acknowledged for this long ends the
        // connection (a page whose machine vanished); 0 leaves the system's.
        int unacknowledgedTimeoutMilliseconds = 30000;
        std::size_t maximumConnections = 2048;
        // From one client address. Past either limit the connection that has
        // waited longest on its peer (no upgrade yet, a ping not answered) is
        // closed to make room.
        std::size_t maximumConnectionsPerAddress = 256;
        // A page is pinged when it connects and then this often; one that has
        // not answered a ping by the next is closed. 0: no pings.
        int pingIntervalMilliseconds = 20000;
    };

    using MessageHandler = std::function<void(const std::string& bytes, ClientID client)>;

    static constexpr int threadCount = 2;
    static constexpr int listenBacklog = 256;

    WebSocketServer();
    ~WebSocketServer();  // stops the server
    WebSocketServer(const WebSocketServer&) = delete;
    WebSocketServer& operator=(const WebSocketServer&) = delete;

    // Binds `bindAddress` (every IPv4 interface by default); port 0 takes a
    // free port (see port()). With material the port speaks only TLS.
    // Throws WebSocketServerError.
    void start(int port, const std::optional<PreviewServer::TLSMaterial>& material,
               const std::string& bindAddress = "0.0.0.0");
    // Closes the listening socket and every connection (without a close
    // frame) and joins the threads. Safe when not running.
    void stop();
    std::optional<int> port() const;

    // Sends the bytes as one binary message to every connected page, or to
    // every one but `except`. Callable from any thread; does not wait.
    void pushBinaryData(const std::string& bytes, std::optional<ClientID> except = std::nullopt);
    // Called on an event-loop thread for every text or binary message.
    void onMessage(MessageHandler handler);
    // Applies to upgrade requests that arrive afterwards.
    void updateOriginPolicy(OriginPolicy policy);
    // Connected pages (upgraded and not yet closed).
    std::size_t clientCount() const;

    // Smaller limits for tests; takes effect at the next start.
    void setLimitsForTesting(const Limits& limits);

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace pelorin
