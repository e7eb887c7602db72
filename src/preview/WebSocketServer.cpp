#include "preview/WebSocketServer.h"

#include "platform/AsciiCase.h"
#include "platform/AcceptLoop.h"
#include "platform/Teardown.h"
#include "preview/AcceptedStream.h"
#include "preview/PreviewHTTPHandler.h"
#include "preview/PreviewHostLedger.h"
#include "preview/ServerTLSContext.h"
#include "preview/WebSocketFrameCodec.h"
#include "preview/WebSocketHandshake.h"
#include "preview/WebSocketServerError.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <charconv>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace pelorin {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;
using ClientID = WebSocketServer::ClientID;

namespace {

class Connection;

// The connected pages, by identifier. Identifiers count up from 0 for the
// life of the server and are never reused.
class Roster {
  public:
    ClientID add(std::weak_ptr<Connection> connection) {
        std::lock_guard lock(mutex_);
        ClientID id{nextIdentifier_++};
        channels_.emplace(id.value, std::move(connection));
        return id;
    }
    void remove(ClientID id) {
        std::lock_guard lock(mutex_);
        channels_.erase(id.value);
    }
    std::vector<std::shared_ptr<Connection>> removeAll() {
        std::map<std::uint64_t, std::weak_ptr<Connection>> taken;
        {
            std::lock_guard lock(mutex_);
            taken.swap(channels_);
        }
        std::vector<std::shared_ptr<Connection>> out;
        for (auto& [id, weak] : taken)
            if (auto connection = weak.lock()) out.push_back(std::move(connection));
        return out;
    }
    std::vector<std::shared_ptr<Connection>> channels(std::optional<ClientID> except) {
        std::vector<std::weak_ptr<Connection>> copied;
        {
            std::lock_guard lock(mutex_);
            copied.reserve(channels_.size());
            for (const auto& [id, weak] : channels_)
                if (!except || except->value != id) copied.push_back(weak);
        }
        std::vector<std::shared_ptr<Connection>> out;
        out.reserve(copied.size());
        for (auto& weak : copied)
            if (auto connection = weak.lock()) out.push_back(std::move(connection));
        return out;
    }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return channels_.size();
    }

  private:
    std::mutex mutex_;
    std::uint64_t nextIdentifier_ = 0;
    std::map<std::uint64_t, std::weak_ptr<Connection>> channels_;
};

// What the server keeps across its runs: the roster, the message handler and
// the origin policy, each behind its own lock.
struct ServerState {
    Roster roster;

    std::mutex handlerMutex;
    std::shared_ptr<const WebSocketServer::MessageHandler> handler;

    std::mutex policyMutex;
    WebSocketServer::OriginPolicy policy;

    std::shared_ptr<const WebSocketServer::MessageHandler> currentHandler() {
        std::lock_guard lock(handlerMutex);
        return handler;
    }
    WebSocketServer::OriginPolicy currentPolicy() {
        std::lock_guard lock(policyMutex);
        return policy;
    }
};

struct Runtime : acceptloop::ConnectionRecord<Connection> {
    WebSocketServer::Limits limits;
    std::shared_ptr<ssl::context> sslContext;
    std::shared_ptr<ServerState> state;

    acceptloop::EventLoop loop;

    Runtime() : loop(WebSocketServer::threadCount) {}
};

// An origin as it may be written into the log: printable ASCII, bounded.
std::string loggable(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, 200)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
    if (text.size() > 200) out += "...";
    return out;
}

class Connection : public AcceptedStream<Connection> {
  public:
    Connection(Runtime& runtime, tcp::socket socket, std::shared_ptr<acceptloop::Admission> admission)
        : AcceptedStream(std::move(socket), std::move(admission)),
          runtime_(runtime),
          state_(runtime.state),
          deadline_(socket_.get_executor()),
          writeDeadline_(socket_.get_executor()),
          pingTimer_(socket_.get_executor()),
          codec_(
              WebSocketFrameCodec::Role::server,
              WebSocketFrameCodec::Limits{runtime.limits.maximumFrameSize, runtime.limits.maximumMessageSize,
                                          runtime.limits.maximumFragmentCount}) {}

    void start() {
        boost::system::error_code ignored;
        socket_.set_option(tcp::no_delay(true), ignored);
        if (runtime_.limits.unacknowledgedTimeoutMilliseconds > 0) {
            unsigned timeout = static_cast<unsigned>(runtime_.limits.unacknowledgedTimeoutMilliseconds);
            ::setsockopt(socket_.native_handle(), IPPROTO_TCP, TCP_USER_TIMEOUT, &timeout, sizeof timeout);
        }
        deadline_.expires_after(std::chrono::milliseconds(runtime_.limits.handshakeTimeoutMilliseconds));
        deadline_.async_wait([weak = weak_from_this()](const boost::system::error_code& ec) {
            if (ec) return;
            if (auto self = weak.lock()) self->closeNow();
        });
        if (!runtime_.sslContext) return readHead();
        tls_ = std::make_unique<ssl::stream<tcp::socket&>>(socket_, *runtime_.sslContext);
        tls_->async_handshake(ssl::stream_base::server,
                              [self = shared_from_this()](const boost::system::error_code& ec) {
                                  if (self->closed_) return;
                                  if (ec) return self->closeNow();
                                  self->readHead();
                              });
    }

    // Ends the connection at once, without a close frame.
    void closeNow() {
        if (closed_) return;
        closed_ = true;
        admission_->release();
        if (id_) state_->roster.remove(*id_);
        id_.reset();
        deadline_.cancel();
        writeDeadline_.cancel();
        pingTimer_.cancel();
        closeSocket();
        queue_.clear();
        queuedBytes_ = 0;
    }

    // Queues one frame for sending. A connection whose queue would pass its
    // cap has stopped reading: it is dropped.
    void enqueue(std::shared_ptr<const std::string> frame) {
        if (closed_ || closeQueued_) return;
        if (queuedBytes_ + frame->size() > runtime_.limits.maximumQueuedBytes) return dropStalled();
        queuedBytes_ += frame->size();
        queue_.push_back(std::move(frame));
        if (!writing_) writeNext();
    }

  private:
    // Ends a connection that stopped reading with a reset: what the system
    // still holds for it is thrown away at once instead of trickling out.
    void dropStalled() {
        if (closed_) return;
        std::cerr << "The Browser Refresh Server dropped "
                  << (id_ ? id_->description() : std::string("a connection"))
                  << " because it stopped reading what was sent to it." << std::endl;
        boost::system::error_code ignored;
        socket_.set_option(asio::socket_base::linger(true, 0), ignored);
        closed_ = true;  // no orderly shutdown: close at once
        admission_->release();
        if (id_) state_->roster.remove(*id_);
        id_.reset();
        deadline_.cancel();
        writeDeadline_.cancel();
        pingTimer_.cancel();
        socket_.close(ignored);
        queue_.clear();
        queuedBytes_ = 0;
    }

    // --- The opening handshake.

    void readHead() {
        readSome([self = shared_from_this()](const boost::system::error_code& ec, std::size_t n) {
            if (self->closed_) return;
            if (ec) return self->closeNow();
            self->receiveHead(std::string_view(self->buffer_.data(), n));
        });
    }

    void receiveHead(std::string_view bytes) {
        const std::size_t searchFrom = head_.size() >= 3 ? head_.size() - 3 : 0;
        head_.append(bytes);
        const auto end = head_.find("\r\n\r\n", searchFrom);
        if (end == std::string::npos) {
            if (head_.size() > PreviewHTTPHandler::maximumHeadBytes)
                return refuse(PreviewResponse::plainStatus(431), PreviewHTTPHandler::Request{});
            return readHead();
        }
        // Only the head goes to the HTTP reader: what follows it belongs to
        // the WebSocket.
        std::string rest = head_.substr(end + 4);
        head_.resize(end + 4);
        PreviewHTTPHandler reader;
        reader.receive(head_);
        std::string().swap(head_);
        auto step = reader.next();
        using Kind = PreviewHTTPHandler::Step::Kind;
        if (step.kind == Kind::refuse)
            return refuse(*step.response, PreviewHTTPHandler::Request{});
        if (step.kind != Kind::request)  // a request with a body: no upgrade
            return refuse(PreviewResponse::badRequest(), PreviewHTTPHandler::Request{});
        upgrade(*step.request, rest);
    }

    void upgrade(const PreviewHTTPHandler::Request& request, const std::string& rest) {
        auto verdict = WebSocketHandshake::judge(request);
        if (verdict != WebSocketHandshake::Verdict::upgrade)
            return refuse(WebSocketHandshake::refusal(verdict), request);

        auto origin = request.header("Origin");
        // The policy is copied so that no lock is held while it is judged.
        if (!state_->currentPolicy().allows(origin)) {
            std::cerr << "The Browser Refresh Server refused a connection from an unrecognized origin: "
                      << (origin ? loggable(*origin) : std::string("[none]")) << std::endl;
            return refuse(WebSocketHandshake::forbiddenOrigin(), request);
        }

        deadline_.cancel();
        // Registered before the answer can reach the page, so that a page
        // that sees "101" also receives every push made after it.
        id_ = state_->roster.add(weak_from_this());
        enqueue(std::make_shared<const std::string>(WebSocketHandshake::switchingProtocols(request)));
        if (closed_) return;
        ping();
        if (closed_) return;
        codec_.receive(rest);
        handleFrames();
    }

    // --- Pings: a page that is there answers them (browsers do on their
    // own); one that has not answered by the next ping is closed. Until it
    // answers, a page is the first to go when room is needed.

    void ping() {
        if (runtime_.limits.pingIntervalMilliseconds <= 0) return admission_->busy();
        if (closed_ || closeQueued_) return;
        if (awaitingPong_) return closeNow();
        awaitingPong_ = true;
        admission_->waiting();
        enqueue(std::make_shared<const std::string>(WebSocketFrameCodec::encodeFrame(WebSocketFrameCodec::ping, "")));
        pingTimer_.expires_after(std::chrono::milliseconds(runtime_.limits.pingIntervalMilliseconds));
        pingTimer_.async_wait([weak = weak_from_this()](const boost::system::error_code& ec) {
            if (ec) return;
            if (auto self = weak.lock()) self->ping();
        });
    }

    void answered() {
        if (!awaitingPong_) return;
        awaitingPong_ = false;
        admission_->busy();
    }

    // Answers with an HTTP refusal, then closes.
    void refuse(const PreviewResponse& response, const PreviewHTTPHandler::Request& request) {
        admission_->closing();
        enqueue(std::make_shared<const std::string>(WebSocketHandshake::serialize(response, request)));
        closeQueued_ = true;
        if (!writing_ && !closed_) lingeringClose();
    }

    // --- Frames.

    void readFrames() {
        readSome([self = shared_from_this()](const boost::system::error_code& ec, std::size_t n) {
            if (self->closed_) return;
            if (ec) return self->closeNow();
            self->codec_.receive(std::string_view(self->buffer_.data(), n));
            self->handleFrames();
        });
    }

    void handleFrames() {
        using Kind = WebSocketFrameCodec::Event::Kind;
        while (!closed_) {
            auto event = codec_.next();
            if (!event) break;
            switch (event->kind) {
                case Kind::message:
                    deliver(event->payload);
                    break;
                case Kind::ping:
                    enqueue(std::make_shared<const std::string>(
                        WebSocketFrameCodec::encodeFrame(WebSocketFrameCodec::pong, event->payload)));
                    break;
                case Kind::pong:
                    answered();
                    break;
                case Kind::close:
                    if (closeQueued_) return closeNow();
                    sendClose(event->status);
                    break;
                case Kind::failure:
                    sendClose(event->status);
                    break;
            }
        }
        if (closed_ || codec_.isFinished()) return;  // the close continues from the write
        readFrames();
    }

    void deliver(const std::string& payload) {
        if (!id_) return;
        auto handler = state_->currentHandler();
        if (handler && *handler) (*handler)(payload, *id_);
    }

    // Sends one close frame after what is queued; once it is written the
    // connection closes.
    void sendClose(std::uint16_t status) {
        if (closed_ || closeQueued_) return;
        enqueue(std::make_shared<const std::string>(WebSocketFrameCodec::encodeClose(status)));
        closeQueued_ = true;
        admission_->closing();
        pingTimer_.cancel();
        if (!writing_ && !closed_) lingeringClose();
    }

    // --- Writing.

    void writeNext() {
        // Frames queued together leave in one write, up to a bound so that a
        // slow but reading page keeps showing progress.
        constexpr std::size_t batchBytes = 262144;
        // The batch holds its frames until the write ends, also when the
        // queue is cleared by a close meanwhile.
        auto batch = std::make_shared<std::vector<std::shared_ptr<const std::string>>>();
        std::vector<asio::const_buffer> buffers;
        std::size_t bytes = 0;
        for (const auto& frame : queue_) {
            if (!buffers.empty() && bytes + frame->size() > batchBytes) break;
            batch->push_back(frame);
            buffers.emplace_back(asio::buffer(*frame));
            bytes += frame->size();
        }
        const std::size_t count = buffers.size();
        writing_ = true;
        writeDeadline_.expires_after(
            std::chrono::milliseconds(runtime_.limits.stalledWriteTimeoutMilliseconds));
        writeDeadline_.async_wait([weak = weak_from_this()](const boost::system::error_code& ec) {
            if (ec) return;
            if (auto self = weak.lock()) self->dropStalled();
        });
        writeStream(buffers, [self = shared_from_this(), batch, count, bytes](
                              const boost::system::error_code& ec, std::size_t) {
            if (self->closed_) return;
            if (ec) return self->closeNow();
            self->writeDeadline_.cancel();
            for (std::size_t i = 0; i < count; ++i) self->queue_.pop_front();
            self->queuedBytes_ -= bytes;
            self->writing_ = false;
            if (!self->queue_.empty()) return self->writeNext();
            if (self->closeQueued_) self->lingeringClose();
        });
    }

    // Sends our FIN, then reads and drops what the peer still sends for a
    // moment, so that our last frame is not lost to a reset.
    void lingeringClose() {
        if (closed_) return;
        if (tls_) return closeNow();
        boost::system::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        deadline_.expires_after(std::chrono::milliseconds(runtime_.limits.closingTimeoutMilliseconds));
        deadline_.async_wait([weak = weak_from_this()](const boost::system::error_code& ec) {
            if (ec) return;
            if (auto self = weak.lock()) self->closeNow();
        });
        drain();
    }

    Runtime& runtime_;
    std::shared_ptr<ServerState> state_;
    asio::steady_timer deadline_;       // the handshake, then the closing linger
    asio::steady_timer writeDeadline_;  // the write in progress
    asio::steady_timer pingTimer_;
    bool awaitingPong_ = false;
    std::string head_;
    WebSocketFrameCodec codec_;
    std::optional<ClientID> id_;

    std::deque<std::shared_ptr<const std::string>> queue_;
    std::size_t queuedBytes_ = 0;
    bool writing_ = false;
    bool closeQueued_ = false;  // a close frame or a refusal is the last thing sent
};

}  // namespace

// --- Identifiers and the origin policy.

std::string WebSocketServer::ClientID::description() const {
    return "websocket client " + std::to_string(value);
}

WebSocketServer::OriginPolicy WebSocketServer::OriginPolicy::make(
    int port, const std::optional<std::string>& bonjourHostname,
    const std::optional<std::string>& lanIPAddress,
    std::function<bool(const std::string& host)> learnedHosts) {
    OriginPolicy policy;
    policy.port = port;
    if (bonjourHostname && !bonjourHostname->empty())
        policy.knownHosts.insert(asciiLowercased(*bonjourHostname));
    if (lanIPAddress && !lanIPAddress->empty()) policy.knownHosts.insert(asciiLowercased(*lanIPAddress));
    policy.learnedHosts = std::move(learnedHosts);
    return policy;
}

bool WebSocketServer::OriginPolicy::allows(const std::optional<std::string>& origin) const {
    if (!origin || origin->empty()) return false;
    const std::string text = asciiLowercased(*origin);
    const auto separator = text.find("://");
    if (separator == std::string::npos) return false;
    const std::string scheme = text.substr(0, separator);
    if (scheme != "http" && scheme != "https") return false;
    const std::string authority = text.substr(separator + 3);
    if (authority.empty() || authority.find('/') != std::string::npos) return false;
    auto split = PreviewHostLedger::split(authority, scheme == "https" ? 443 : 80);
    if (!split || split->first.empty()) return false;
    const auto& [host, originPort] = *split;
    // A host under which browsers reached the preview server is this
    // computer (the preview answers no other name), whatever the port.
    if (learnedHosts && learnedHosts(host)) return true;
    if (port <= 0 || originPort != port) return false;
    if (knownHosts.contains(host)) return true;
    return isLocalNetworkHost(host);
}

std::optional<std::array<std::uint8_t, 4>> WebSocketServer::OriginPolicy::ipv4Octets(std::string_view host) {
    std::array<std::uint8_t, 4> octets{};
    std::size_t count = 0;
    while (true) {
        const auto dot = host.find('.');
        const std::string_view part = host.substr(0, dot);
        if (part.empty() || count == 4) return std::nullopt;
        int value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
            if (value > 255) return std::nullopt;
        }
        octets[count++] = static_cast<std::uint8_t>(value);
        if (dot == std::string_view::npos) break;
        host.remove_prefix(dot + 1);
    }
    if (count != 4) return std::nullopt;
    return octets;
}

bool WebSocketServer::OriginPolicy::isLocalNetworkHost(std::string_view host) {
    if (host.ends_with(".local") || host == "localhost") return true;
    if (auto octets = ipv4Octets(host)) {
        const auto [a, b, c, d] = *octets;
        (void)c;
        (void)d;
        return a == 10 || a == 127 || (a == 100 && b >= 64 && b <= 127) || (a == 169 && b == 254) ||
               (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
    }
    if (host.find(':') == std::string_view::npos) return false;
    return host == "::1" || host.starts_with("fc") || host.starts_with("fd") || host.starts_with("fe8") ||
           host.starts_with("fe9") || host.starts_with("fea") || host.starts_with("feb");
}

// --- The server.

struct WebSocketServer::Impl {
    std::shared_ptr<ServerState> state = std::make_shared<ServerState>();
    // Held shared while a push hands frames to connections, so that stop()
    // does not destroy their event loop in the middle.
    std::shared_mutex pushMutex;
    mutable std::mutex runtimeMutex;
    std::unique_ptr<Runtime> runtime;
    Limits limits;
};

WebSocketServer::WebSocketServer() : impl_(std::make_shared<Impl>()) {}

WebSocketServer::~WebSocketServer() { tearDown("the refresh server", [this] { stop(); }); }

std::optional<int> WebSocketServer::port() const {
    std::lock_guard lock(impl_->runtimeMutex);
    if (!impl_->runtime) return std::nullopt;
    return impl_->runtime->port;
}

void WebSocketServer::setLimitsForTesting(const Limits& limits) {
    std::lock_guard lock(impl_->runtimeMutex);
    impl_->limits = limits;
}

void WebSocketServer::onMessage(MessageHandler handler) {
    auto shared = std::make_shared<const MessageHandler>(std::move(handler));
    std::lock_guard lock(impl_->state->handlerMutex);
    impl_->state->handler = std::move(shared);
}

void WebSocketServer::updateOriginPolicy(OriginPolicy policy) {
    std::lock_guard lock(impl_->state->policyMutex);
    impl_->state->policy = std::move(policy);
}

std::size_t WebSocketServer::clientCount() const { return impl_->state->roster.count(); }

void WebSocketServer::pushBinaryData(const std::string& bytes, std::optional<ClientID> except) {
    auto frame = std::make_shared<const std::string>(
        WebSocketFrameCodec::encodeFrame(WebSocketFrameCodec::binary, bytes));
    std::shared_lock lock(impl_->pushMutex);
    for (auto& connection : impl_->state->roster.channels(except))
        asio::post(connection->executor(), [connection, frame] { connection->enqueue(frame); });
}

void WebSocketServer::start(int port, const std::optional<PreviewServer::TLSMaterial>& material,
                            const std::string& bindAddress) {
    std::lock_guard lock(impl_->runtimeMutex);
    if (impl_->runtime) throw WebSocketServerError::alreadyRunning();

    std::shared_ptr<ssl::context> context;
    if (material) {
        std::string error;
        context = makeServerTLSContext(*material, error);
        if (!context) throw WebSocketServerError::tlsConfigurationFailed(error);
    }

    auto runtime = std::make_unique<Runtime>();
    runtime->limits = impl_->limits;
    runtime->sslContext = std::move(context);
    runtime->state = impl_->state;

    if (auto ec = acceptloop::listen(*runtime, bindAddress, port, listenBacklog))
        throw WebSocketServerError::bindFailed(port, ec.message());

    acceptloop::run<Connection>(*runtime);
    impl_->runtime = std::move(runtime);
}

void WebSocketServer::stop() {
    std::unique_ptr<Runtime> runtime;
    {
        std::lock_guard lock(impl_->runtimeMutex);
        runtime = std::move(impl_->runtime);
    }
    if (!runtime) return;
    // Every page leaves the roster at once; no close frame is sent.
    impl_->state->roster.removeAll();
    acceptloop::closeAll(*runtime);
    acceptloop::join(*runtime);
    // A push that picked up a connection before it left the roster posts to
    // this event loop; it finishes before the loop goes away.
    std::unique_lock barrier(impl_->pushMutex);
    runtime.reset();
}

}  // namespace pelorin
