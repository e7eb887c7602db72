#pragma once
// The preview web server: one listening socket, its own event-loop threads,
// plain HTTP and TLS told apart on the same port by the first bytes of each
// connection. A client that used the other scheme than the server's mode is
// redirected once. The current snapshot is swapped in whole; each request
// keeps the one it started with.
#include "preview/PreviewHostLedger.h"
#include "preview/PreviewServerError.h"
#include "preview/PreviewServerSnapshot.h"
#include "preview/ServedStylesheets.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pelorin {

class PreviewServer {
  public:
    struct TLSMaterial {
        std::string certificateChainPath;  // PEM certificates, leaf first
        std::string privateKeyPath;        // PEM private key
    };

    struct Mode {
        enum class Kind { plaintext, tls };
        Kind kind = Kind::plaintext;
        // For plaintext: used only to finish the handshake of HTTPS clients
        // so that they can be redirected. For tls: what is served.
        std::optional<TLSMaterial> material;
        static Mode plaintext(std::optional<TLSMaterial> redirectMaterial = std::nullopt) {
            return {Kind::plaintext, std::move(redirectMaterial)};
        }
        static Mode tls(TLSMaterial material) { return {Kind::tls, std::move(material)}; }
    };

    struct Limits {
        std::size_t maximumConnections = 1024;
        // From one client address. Past either limit the connection that has
        // waited longest on its client (a request not finished, an idle
        // keep-alive connection) is closed to make room.
        std::size_t maximumConnectionsPerAddress = 512;
        // A connection that makes no progress (reading or writing) for this
        // long is closed, idle keep-alive connections included.
        int idleTimeoutMilliseconds = 60000;
        // A request head must have arrived whole this long after its first
        // bytes, however slowly they trickle in.
        int headTimeoutMilliseconds = 30000;
        int silenceTimeoutMilliseconds = 10000;  // before the scheme is known
        std::uint64_t maximumRequestBodySize = 1048576000;
        // Request bodies are never held whole: one answered here is dropped
        // as it arrives, one for the project's own server is sent on as it
        // arrives. What all connections hold of them on the way is at most
        // this; past it they stop reading their clients for a moment.
        std::uint64_t maximumHeldRequestBodyBytes = 67108864;
    };

    static constexpr int listenBacklog = 1024;
    // Event-loop threads for a number of processors: one each, as a thread
    // serves a file start to end without handing it to another.
    static int threadCount(unsigned cores);
    // The processors this process may run on.
    static unsigned usableProcessors();

    // `hostLedger` records the Host of every request (a new one when none is
    // given); cross-origin answers name only origins of recorded hosts.
    // `servedStylesheets` records every stylesheet a GET's answer sends whole
    // (a new record when none is given).
    explicit PreviewServer(PreviewServerSnapshot snapshot, std::shared_ptr<PreviewHostLedger> hostLedger = {},
                           std::shared_ptr<ServedStylesheets> servedStylesheets = {});
    ~PreviewServer();  // stops the server
    PreviewServer(const PreviewServer&) = delete;
    PreviewServer& operator=(const PreviewServer&) = delete;

    // Binds `bindAddress` (every IPv4 interface by default) and starts
    // serving; port 0 takes a free port (see port()). Throws
    // PreviewServerError.
    void start(int port, Mode mode, const std::string& bindAddress = "0.0.0.0");
    // Closes the socket and every connection and joins the threads.
    void stop();

    // The bound port while running.
    std::optional<int> port() const;

    PreviewServerSnapshot snapshot() const;
    void update(PreviewServerSnapshot snapshot);

    // Smaller limits for tests; takes effect at the next start.
    void setLimitsForTesting(const Limits& limits);

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace pelorin
