#pragma once
// A small blocking WebSocket client for tests: a real socket on loopback,
// optionally TLS, that sends masked frames (or whatever raw bytes a test
// wants) and reads the server's frames. Like a browser it answers the
// server's pings while it reads, unless told not to.
#include "platform/Base64.h"
#include "preview/WebSocketFrameCodec.h"
#include "preview/WebSocketHandshake.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <optional>
#include <string>

namespace pelorin::testing {

class WebSocketTestClient {
  public:
    using Event = WebSocketFrameCodec::Event;

    // receiveBuffer > 0 shrinks the socket's receive buffer before it
    // connects (a page that reads slowly). With tls the client speaks TLS;
    // with trustedAuthority (a PEM file) it also checks that the server's
    // certificate chains to it and names `hostname`.
    explicit WebSocketTestClient(int port, int receiveBuffer = 0, bool tls = false,
                                 const std::string& trustedAuthority = {},
                                 const std::string& hostname = "localhost")
        : codec_(WebSocketFrameCodec::Role::client, WebSocketFrameCodec::Limits{1 << 24, 1 << 24, 1 << 16}) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (connected_ && tls) {
            context_ = SSL_CTX_new(TLS_client_method());
            if (!trustedAuthority.empty()) {
                SSL_CTX_load_verify_locations(context_, trustedAuthority.c_str(), nullptr);
                SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
            }
            ssl_ = SSL_new(context_);
            if (!trustedAuthority.empty()) {
                SSL_set_tlsext_host_name(ssl_, hostname.c_str());
                SSL_set1_host(ssl_, hostname.c_str());
            }
            SSL_set_fd(ssl_, fd_);
            connected_ = SSL_connect(ssl_) == 1;
        }
    }
    ~WebSocketTestClient() {
        if (ssl_) SSL_free(ssl_);
        if (context_) SSL_CTX_free(context_);
        if (fd_ >= 0) ::close(fd_);
    }
    WebSocketTestClient(const WebSocketTestClient&) = delete;
    WebSocketTestClient& operator=(const WebSocketTestClient&) = delete;

    bool connected() const { return connected_; }
    // The socket, for waiting on many clients at once.
    int descriptor() const { return fd_; }

    static std::string upgradeRequest(const std::optional<std::string>& origin,
                                      const std::string& key = "dGhlIHNhbXBsZSBub25jZQ==") {
        std::string request =
            "GET /pnrp HTTP/1.1\r\nHost: 127.0.0.1:5758\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: " +
            key + "\r\nSec-WebSocket-Version: 13\r\n";
        if (origin) request += "Origin: " + *origin + "\r\n";
        return request + "\r\n";
    }

    // Sends the opening handshake and reads the answer's head; true when it
    // is "101" with the right accept value.
    bool upgrade(const std::optional<std::string>& origin = std::string("http://localhost:5757")) {
        send(upgradeRequest(origin));
        head_ = readHead();
        return head_.rfind("HTTP/1.1 101 ", 0) == 0 &&
               head_.find(
                   "Sec-WebSocket-Accept: " + WebSocketHandshake::acceptValue("dGhlIHNhbXBsZSBub25jZQ==") +
                   "\r\n") != std::string::npos;
    }
    const std::string& head() const { return head_; }

    // Reads up to the end of an HTTP head; what follows stays for frames.
    std::string readHead(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        while (pending_.find("\r\n\r\n") == std::string::npos)
            if (!readMore(timeout)) break;
        auto end = pending_.find("\r\n\r\n");
        if (end == std::string::npos) return std::exchange(pending_, {});
        std::string head = pending_.substr(0, end + 4);
        pending_.erase(0, end + 4);
        return head;
    }

    void send(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ssl_ ? SSL_write(ssl_, bytes.data() + sent, static_cast<int>(bytes.size() - sent))
                             : ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

    // A masked frame, as clients must send.
    void sendFrame(std::uint8_t opcode, const std::string& payload, bool final = true) {
        send(WebSocketFrameCodec::encodeFrame(opcode, payload, final,
                                              WebSocketFrameCodec::MaskKey{1, 2, 3, 4}));
    }

    // With false, pings are handed out by next() and never answered.
    void answerPings(bool answer) { answersPings_ = answer; }

    // The next event from the server; nothing when the connection ended or
    // the time passed.
    std::optional<Event> next(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        if (!held_.empty()) {
            Event event = std::move(held_.front());
            held_.pop_front();
            return event;
        }
        while (true) {
            if (auto event = decoded()) return event;
            if (codec_.isFinished() || !readMore(timeout)) return std::nullopt;
        }
    }

    // The next message, skipping pings and pongs.
    std::optional<std::string> nextMessage(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        while (auto event = next(timeout)) {
            if (event->kind == Event::Kind::message) return event->payload;
            if (event->kind != Event::Kind::ping && event->kind != Event::Kind::pong) return std::nullopt;
        }
        return std::nullopt;
    }

    // Whether the server closes the connection within the time (all that
    // still arrives is read and dropped).
    bool closedByServer(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            pending_.clear();
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (!readMore(left)) return !timedOut_;
        }
        return false;
    }

    // True when nothing but pings arrives within the time.
    bool quietFor(std::chrono::milliseconds duration) {
        const auto deadline = std::chrono::steady_clock::now() + duration;
        while (held_.empty()) {
            if (auto event = decoded()) {
                held_.push_back(std::move(*event));
                break;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              std::chrono::steady_clock::now());
            if (left.count() <= 0 || codec_.isFinished()) return true;
            if (!readMore(left)) return timedOut_;
        }
        return false;
    }

  private:
    // The next event among the bytes read so far; pings are answered here.
    std::optional<Event> decoded() {
        if (!pending_.empty()) codec_.receive(std::exchange(pending_, {}));
        while (auto event = codec_.next()) {
            if (event->kind != Event::Kind::ping || !answersPings_) return event;
            sendFrame(WebSocketFrameCodec::pong, event->payload);
        }
        return std::nullopt;
    }

    bool readMore(std::chrono::milliseconds timeout) {
        timedOut_ = false;
        char buffer[65536];
        if (!ssl_ || SSL_pending(ssl_) == 0) {
            pollfd p{fd_, POLLIN, 0};
            int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
            if (ready <= 0) {
                timedOut_ = ready == 0;
                return false;
            }
        }
        ssize_t n = ssl_ ? SSL_read(ssl_, buffer, sizeof buffer) : ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        pending_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
    bool timedOut_ = false;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    std::string pending_;
    std::string head_;
    WebSocketFrameCodec codec_;
    std::deque<Event> held_;
    bool answersPings_ = true;
};

}  // namespace pelorin::testing
