#include "preview/PreviewServer.h"

#include "platform/RegularFile.h"
#include "platform/AcceptLoop.h"
#include "platform/Teardown.h"
#include "platform/UsableProcessors.h"
#include "preview/AcceptedStream.h"
#include "preview/InjectedPageCache.h"
#include "preview/PreviewHTTPHandler.h"
#include "preview/PreviewResponseWriter.h"
#include "preview/RequestBodyPipe.h"
#include "preview/SchemeRedirectHandler.h"
#include "preview/SchemeSniffingHandler.h"
#include "preview/ServerTLSContext.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <iostream>
#include <mutex>
#include <vector>

namespace pelorin {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;

namespace {

class Connection;

// What one pipe to the project's own server holds at most.
constexpr std::size_t requestBodyPipeCapacity = 262144;
// Files up to this size are read and sent with their head in one write;
// larger ones are copied to the socket by the kernel.
constexpr std::uint64_t smallFileSize = 65536;
constexpr std::size_t keptSmallFileBuffer = 16384;
// Without TLS the kernel copies a file to the socket in pieces of at most
// this size, each as much as the socket takes at once.
constexpr std::size_t kernelCopyChunkSize = 2097152;

struct Runtime : acceptloop::ConnectionRecord<Connection> {
    PreviewServer::Mode mode;
    PreviewServer::Limits limits;
    std::shared_ptr<RequestBodyPipe::Budget> bodyBudget;
    std::shared_ptr<ssl::context> sslContext;
    std::function<std::shared_ptr<const PreviewServerSnapshot>()> snapshotProvider;
    // Counts the snapshot's replacements: a connection asks the provider
    // again only when it moved.
    std::shared_ptr<const std::atomic<std::uint64_t>> snapshotGeneration;
    std::shared_ptr<PreviewHostLedger> hostLedger;
    std::shared_ptr<ServedStylesheets> servedStylesheets;

    acceptloop::EventLoop loop;
    std::unique_ptr<asio::thread_pool> blockingPool;
    // The proxy's threads start with the first request handed to the
    // project's own server: starting the server does not wait for sixteen
    // threads most projects never use.
    std::once_flag proxyPoolStarted;
    std::unique_ptr<asio::thread_pool> proxyPoolThreads;
    asio::thread_pool& proxyPool() {
        std::call_once(proxyPoolStarted, [this] { proxyPoolThreads = std::make_unique<asio::thread_pool>(16); });
        return *proxyPoolThreads;
    }

    explicit Runtime(int threads) : loop(threads) {}
};

// An open file being streamed, or the sealed copy of a page held in
// memory; closed when the last holder lets go.
struct OpenFile {
    RegularFile file;
    std::shared_ptr<const OpenedFile> opened;
    std::shared_ptr<const SealedBytes> sealed;
    int fd() const {
        if (sealed) return sealed->descriptor();
        return opened ? opened->descriptor() : file.descriptor();
    }
};

class Connection : public AcceptedStream<Connection> {
  public:
    Connection(Runtime& runtime, tcp::socket socket, std::shared_ptr<acceptloop::Admission> admission)
        : AcceptedStream(std::move(socket), std::move(admission)),
          runtime_(runtime),
          idle_(socket_.get_executor()),
          retry_(socket_.get_executor()),
          headDeadline_(socket_.get_executor()),
          handler_(runtime.limits.maximumRequestBodySize) {
        handler_.announceHeads();
    }

    void start() {
        boost::system::error_code ignored;
        socket_.set_option(tcp::no_delay(true), ignored);
        socket_.native_non_blocking(true, ignored);
        arm(runtime_.limits.silenceTimeoutMilliseconds);
        sniff();
    }

    void closeNow() {
        if (closed_) return;
        closed_ = true;
        admission_->release();
        abandonExchange();
        disarm();
        retry_.cancel();
        headDeadline_.cancel();
        file_.reset();
        closeSocket();
    }

  private:
    // --- Deciding the scheme from the first bytes, without taking them.

    void sniff() {
        socket_.async_wait(
            tcp::socket::wait_read, [self = shared_from_this()](const boost::system::error_code& ec) {
                if (self->closed_) return;
                if (ec) return self->closeNow();
                std::array<char, SchemeSniffingHandler::openingLength> opening{};
                ssize_t n = ::recv(self->socket_.native_handle(), opening.data(), opening.size(),
                                   MSG_PEEK | MSG_DONTWAIT);
                if (n == 0) return self->closeNow();
                if (n < 0) {
                    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return self->sniff();
                    return self->closeNow();
                }
                if (static_cast<std::size_t>(n) < opening.size()) {
                    // Part of the opening: look again shortly (the silence timer
                    // still runs).
                    self->retry_.expires_after(std::chrono::milliseconds(20));
                    self->retry_.async_wait([self](const boost::system::error_code& ec) {
                        if (!ec && !self->closed_) self->sniff();
                    });
                    return;
                }
                auto protocol =
                    SchemeSniffingHandler::classify(std::string_view(opening.data(), opening.size()));
                if (!protocol) return self->closeNow();
                self->decide(*protocol);
            });
    }

    void decide(SchemeSniffingHandler::ClientProtocol protocol) {
        const bool serverUsesTLS = runtime_.mode.kind == PreviewServer::Mode::Kind::tls;
        if (protocol == SchemeSniffingHandler::ClientProtocol::plaintextHTTP) {
            if (serverUsesTLS) redirectScheme_ = "https";
            return beginHTTP();
        }
        if (!runtime_.sslContext) {
            auto error = serverUsesTLS
                             ? PreviewServerError::tlsConfigurationFailed(
                                   "The server is configured for TLS but has no certificate loaded.")
                             : PreviewServerError::noCertificateForSchemeRedirect();
            std::cerr << "Preview Server could not configure a connection detected as "
                      << SchemeSniffingHandler::name(protocol) << ": " << error.what() << std::endl;
            return closeNow();
        }
        if (!serverUsesTLS) redirectScheme_ = "http";
        tls_ = std::make_unique<ssl::stream<tcp::socket&>>(socket_, *runtime_.sslContext);
        arm(runtime_.limits.idleTimeoutMilliseconds);
        tls_->async_handshake(ssl::stream_base::server,
                              [self = shared_from_this()](const boost::system::error_code& ec) {
                                  if (self->closed_) return;
                                  if (ec) return self->closeNow();
                                  self->beginHTTP();
                              });
    }

    // --- Reading requests.

    void beginHTTP() {
        arm(runtime_.limits.idleTimeoutMilliseconds);
        read();
    }

    // Moves the connection's deadline to `milliseconds` from now. Progress
    // comes with every request, so the timer is not set again each time:
    // one that is due no later than the new deadline stays, and when it
    // fires early it waits on for the rest.
    void arm(int milliseconds) {
        idleDeadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        if (idleArmed_ && idle_.expiry() <= idleDeadline_) return;
        waitForDeadline();
    }

    void waitForDeadline() {
        idleArmed_ = true;
        idle_.expires_at(idleDeadline_);
        idle_.async_wait([weak = weak_from_this()](const boost::system::error_code& ec) {
            if (ec) return;
            auto self = weak.lock();
            if (!self || self->closed_) return;
            self->idleArmed_ = false;
            if (std::chrono::steady_clock::now() < self->idleDeadline_) return self->waitForDeadline();
            self->closeNow();
        });
    }

    void disarm() {
        idleArmed_ = false;
        idle_.cancel();
    }

    template <typename Buffers, typename Handler>
    void writeAll(const Buffers& buffers, Handler&& handler) {
        arm(runtime_.limits.idleTimeoutMilliseconds);
        writeStream(buffers, std::forward<Handler>(handler));
    }

    void read() {
        readSome([self = shared_from_this()](const boost::system::error_code& ec, std::size_t n) {
            if (self->closed_) return;
            if (ec) return self->closeNow();
            self->arm(self->runtime_.limits.idleTimeoutMilliseconds);
            self->handler_.receive(std::string_view(self->buffer_.data(), n));
            self->process();
        });
    }

    // The head deadline runs from the first bytes of a head to its end.
    void watchHead() {
        if (handler_.isReadingHead()) {
            if (headDeadlineArmed_) return;
            headDeadlineArmed_ = true;
            headDeadline_.expires_after(std::chrono::milliseconds(runtime_.limits.headTimeoutMilliseconds));
            headDeadline_.async_wait([weak = weak_from_this()](const boost::system::error_code& ec) {
                if (ec) return;
                if (auto self = weak.lock()) self->closeNow();
            });
        } else if (headDeadlineArmed_) {
            headDeadlineArmed_ = false;
            headDeadline_.cancel();
        }
    }

    void process() {
        if (closed_) return;
        auto step = handler_.next();
        watchHead();
        using Kind = PreviewHTTPHandler::Step::Kind;
        switch (step.kind) {
            case Kind::needMore:
                return read();
            case Kind::sendContinue: {
                auto bytes = std::make_shared<std::string>("HTTP/1.1 100 Continue\r\n\r\n");
                writeAll(asio::buffer(*bytes), [self = shared_from_this(), bytes](
                                                   const boost::system::error_code& ec, std::size_t) {
                    if (self->closed_) return;
                    if (ec) return self->closeNow();
                    self->process();
                });
                return;
            }
            case Kind::head:
                return beginRequest(std::make_shared<PreviewHTTPHandler::Request>(std::move(*step.request)));
            case Kind::body:
                return passBody(std::move(step.bytes));
            case Kind::refuse: {
                admission_->closing();  // the connection ends with this answer
                abandonExchange();
                PreviewHTTPHandler::Request request;
                return send(std::move(*step.response),
                            std::make_shared<PreviewHTTPHandler::Request>(std::move(request)));
            }
            case Kind::request:
                admission_->busy();
                return endRequest(std::make_shared<PreviewHTTPHandler::Request>(std::move(*step.request)));
        }
    }

    // --- Answering: a request is routed as soon as its head is in, so that
    // its body is dropped as it arrives when the answer is made here, and
    // sent on as it arrives when the project's own server answers. No body
    // is held whole.

    struct Exchange {
        std::shared_ptr<PreviewHTTPHandler::Request> head;
        std::shared_ptr<PreviewHTTPHandler::Request> request;  // once it has ended
        std::shared_ptr<RequestBodyPipe> pipe;                 // to the project's own server
        std::optional<PreviewResponse> answer;                 // before the request ended
    };

    void beginRequest(const std::shared_ptr<PreviewHTTPHandler::Request>& head) {
        auto exchange = std::make_shared<Exchange>();
        exchange->head = head;
        exchange_ = exchange;
        // Only names of this computer are answered (and recorded): any other
        // name reached us through somebody's DNS. The Host header's form was
        // checked when the head arrived.
        if (!recordHost(*head)) {
            exchange->answer = PreviewResponse::misdirectedRequest();
            handler_.setBody(PreviewHTTPHandler::Body::drop);
            return process();
        }
        if (redirectScheme_) {
            exchange->answer = SchemeRedirectHandler(*redirectScheme_).response(*head);
            handler_.setBody(PreviewHTTPHandler::Body::drop);
            return process();
        }
        // Routing looks at the disk (a few metadata calls, a page read once
        // into the injected-page cache): it runs here, on the connection's
        // thread, with the snapshot that is current now. Only waiting on the
        // project's own server goes elsewhere.
        auto snapshot = currentSnapshot();
        auto outcome = PreviewHTTPHandler::decide(*snapshot, *exchange->head);
        if (outcome.response) {
            PreviewHTTPHandler::applyCrossOrigin(*outcome.response, *exchange->head, runtime_.hostLedger.get());
            recordServedStylesheet(*exchange->head, *outcome.response);
            return decided(exchange, &*outcome.response, nullptr);
        }
        auto pipe = std::make_shared<RequestBodyPipe>(exchange->head->bodyLength, requestBodyPipeCapacity,
                                                      runtime_.bodyBudget);
        pipe->setWaitLimits(OriginProxy::idleTimeLimit(), &runtime_.stopped);
        // Waiting on the project's own server must not hold up files.
        asio::post(runtime_.proxyPool(), [self = shared_from_this(), exchange, snapshot,
                                          ledger = runtime_.hostLedger, pipe, order = *outcome.proxy] {
            auto response = std::make_shared<PreviewResponse>(PreviewHTTPHandler::forward(
                order, *snapshot, *exchange->head, *pipe, &self->runtime_.stopped));
            // Whatever of the body is still to come is not needed now.
            pipe->abandon();
            PreviewHTTPHandler::applyCrossOrigin(*response, *exchange->head, ledger.get());
            asio::post(self->executor(),
                       [self, exchange, response] { self->answered(exchange, std::move(*response)); });
        });
        decided(exchange, nullptr, pipe);
    }

    void recordServedStylesheet(const PreviewHTTPHandler::Request& head, const PreviewResponse& response) {
        const auto* file = std::get_if<PreviewResponse::WholeFileBody>(&response.body());
        if (!file || response.status() != 200 || head.method != "GET") return;
        if (std::optional<std::string> type = response.header("Content-Type");
            type && type->starts_with("text/css"))
            runtime_.servedStylesheets->record(file->path);
    }

    // The ledger learns each host once per connection: a keep-alive
    // connection names the same one in every request.
    bool recordHost(const PreviewHTTPHandler::Request& head) {
        auto host = head.header("Host");
        if (host && recordedHost_ && *recordedHost_ == *host) return true;
        if (!runtime_.hostLedger->record(host)) return false;
        recordedHost_ = std::move(host);
        return true;
    }

    // The snapshot current now; the one this connection used last while
    // none has replaced it.
    std::shared_ptr<const PreviewServerSnapshot> currentSnapshot() {
        const std::uint64_t generation = runtime_.snapshotGeneration->load(std::memory_order_acquire);
        if (!snapshot_ || generation != snapshotGeneration_) {
            snapshot_ = runtime_.snapshotProvider();
            snapshotGeneration_ = generation;
        }
        return snapshot_;
    }

    // `local` is the answer made here, taken over.
    void decided(const std::shared_ptr<Exchange>& exchange, PreviewResponse* local,
                 const std::shared_ptr<RequestBodyPipe>& pipe) {
        if (closed_ || exchange != exchange_) {
            if (pipe) pipe->fail();
            return;
        }
        if (local) {
            exchange->answer = std::move(*local);
            handler_.setBody(PreviewHTTPHandler::Body::drop);
        } else {
            exchange->pipe = pipe;
            handler_.setBody(PreviewHTTPHandler::Body::pass);
        }
        process();
    }

    // A piece of a body on its way to the project's own server. When the
    // pipe has no room, reading stops until it has.
    void passBody(std::string bytes) {
        auto pipe = exchange_ ? exchange_->pipe : nullptr;
        if (!pipe) return process();
        auto offered = pipe->offer(bytes, [weak = weak_from_this()] {
            if (auto self = weak.lock()) asio::post(self->executor(), [self] { self->resumeBody(); });
        });
        if (offered == RequestBodyPipe::Offer::taken) return process();
        heldBody_ = std::move(bytes);
        if (offered == RequestBodyPipe::Offer::overBudget) {
            retry_.expires_after(std::chrono::milliseconds(10));
            retry_.async_wait([weak = weak_from_this()](const boost::system::error_code& ec) {
                if (ec) return;
                if (auto self = weak.lock()) self->resumeBody();
            });
        }
    }

    void resumeBody() {
        if (closed_ || !heldBody_) return;
        std::string bytes = std::move(*heldBody_);
        heldBody_.reset();
        passBody(std::move(bytes));
    }

    void endRequest(const std::shared_ptr<PreviewHTTPHandler::Request>& request) {
        auto exchange = exchange_;
        if (!exchange) return closeNow();
        exchange->request = request;
        if (exchange->pipe) exchange->pipe->finish();
        if (exchange->answer) {
            PreviewResponse answer = std::move(*exchange->answer);
            exchange->answer.reset();
            return send(std::move(answer), request);
        }
        // The browser is waiting on us now, not idle: the answer (a slow
        // external server's included, which the proxy bounds itself) must
        // not be cut off. Writing it arms the timer again.
        disarm();
    }

    // The project's own server answered, perhaps before the request ended:
    // then the rest of the body is dropped and the answer waits for its end.
    void answered(const std::shared_ptr<Exchange>& exchange, PreviewResponse response) {
        if (closed_ || exchange != exchange_) return;
        if (!exchange->request) {
            exchange->answer = std::move(response);
            return;
        }
        send(std::move(response), exchange->request);
    }

    void abandonExchange() {
        if (exchange_ && exchange_->pipe) exchange_->pipe->fail();
        exchange_.reset();
        heldBody_.reset();
    }

    // --- Writing answers.

    static const std::string* filePathOf(const PreviewResponse& response) {
        if (auto* whole = std::get_if<PreviewResponse::WholeFileBody>(&response.body())) return &whole->path;
        if (auto* ranges = std::get_if<PreviewResponse::FileRangesBody>(&response.body()))
            return &ranges->path;
        return nullptr;
    }

    void send(PreviewResponse response, const std::shared_ptr<PreviewHTTPHandler::Request>& request) {
        if (closed_) return;
        const bool omitBody =
            request->method == "HEAD" || !PreviewResponseWriter::statusAllowsBody(response.status());
        const std::string* path = filePathOf(response);
        if (path && !omitBody) {
            // Open before the head goes out, so that a file that went away
            // still gets a proper answer. Never block on a FIFO or device,
            // never follow a link swapped in after the path was checked.
            // The router may have opened it already, as it checked the path.
            auto* whole = std::get_if<PreviewResponse::WholeFileBody>(&response.body());
            std::shared_ptr<const OpenedFile> checked = whole ? whole->opened : nullptr;
            RegularFile opened;
            if (!checked) {
                RegularFile::Options options;
                options.followLinks = false;
                opened = RegularFile::open(*path, options);
                if (!opened.isOpen()) return send(PreviewResponse::plainStatus(404), request);
            }
            if (whole && whole->length <= smallFileSize) {
                // A file found as its path was checked may be one this
                // thread keeps in memory, unchanged since.
                if (checked) {
                    auto kept = InjectedPageCache::threadFiles().file(*path, smallFileSize, checked.get());
                    if (kept.bytes && kept.bytes->size() == whole->length) keptFile_ = std::move(kept.bytes);
                }
                if (!keptFile_) {
                    const int fd = checked ? checked->descriptor() : opened.descriptor();
                    if (fd < 0) return send(PreviewResponse::plainStatus(404), request);
                    readSmallFile(fd, whole->length);
                }
                return writeHead(std::move(response), request, false);
            }
            if (checked && checked->descriptor() < 0) return send(PreviewResponse::plainStatus(404), request);
            file_ = std::make_shared<OpenFile>(OpenFile{std::move(opened), std::move(checked), nullptr});
        } else if (auto* bytes = std::get_if<PreviewResponse::BytesBody>(&response.body());
                   bytes && bytes->sealed && !omitBody && !tls_) {
            // A page kept in memory goes out like a file: the kernel sends
            // it from its sealed copy instead of copying it from ours.
            file_ = std::make_shared<OpenFile>(OpenFile{RegularFile(), nullptr, bytes->sealed});
        }
        writeHead(std::move(response), request, omitBody);
    }

    // A small file is read whole, so that its head and body go out in one
    // write. A file that shrank since it was measured is sent as it is now,
    // and the connection ends after it, as a streamed one would.
    void readSmallFile(int fd, std::uint64_t length) {
        smallFile_.resize(static_cast<std::size_t>(length));
        std::size_t got = 0;
        while (got < smallFile_.size()) {
            ssize_t n = ::pread(fd, smallFile_.data() + got, smallFile_.size() - got,
                                static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (got < smallFile_.size()) {
            smallFile_.resize(got);
            endAfterWrite_ = true;
        }
        smallFileHeld_ = true;
    }

    // The answer being written and its head are the connection's own until
    // the next one: one answer is written at a time, and the head's buffer
    // is reused.
    void writeHead(PreviewResponse response, const std::shared_ptr<PreviewHTTPHandler::Request>& request,
                   bool omitBody) {
        keepAlive_ = request->keepAlive && !PreviewResponseWriter::asksToClose(response) &&
                     !redirectScheme_ && !runtime_.stopped.load();
        head_.clear();
        PreviewResponseWriter::appendHead(response, *request, keepAlive_, head_);
        sending_.emplace(std::move(response));
        // The head and a body held in memory go out in one gathered write.
        std::array<asio::const_buffer, 2> buffers{asio::buffer(head_), asio::const_buffer()};
        if (!omitBody) {
            if (auto* body = std::get_if<PreviewResponse::BytesBody>(&sending_->body()))
                buffers[1] = asio::buffer(body->view());
            else if (keptFile_)
                buffers[1] = asio::buffer(*keptFile_);
            else if (smallFileHeld_)
                buffers[1] = asio::buffer(smallFile_);
        }
        if (!omitBody && file_ && !tls_) return writeHeadBeforeFile();
        const bool streams = !omitBody && file_;
        std::size_t sent = 0;
        if (!tls_ && !streams) {
            // Written at once when the socket takes it all, as it nearly
            // always does: the answer is done without a turn through the
            // event loop.
            const std::size_t total = buffers[0].size() + buffers[1].size();
            sent = writeNow(buffers);
            if (closed_) return;
            if (sent == total) return finish();
            if (sent >= buffers[0].size()) {
                buffers[1] += sent - buffers[0].size();
                buffers[0] = asio::const_buffer();
            } else {
                buffers[0] += sent;
            }
        }
        writeAll(buffers, [self = shared_from_this(), omitBody](const boost::system::error_code& ec, std::size_t) {
            if (self->closed_) return;
            if (ec) return self->closeNow();
            if (omitBody || !self->file_) return self->finish();
            self->beginStream(*self->sending_);
        });
    }

    // Writes what the socket takes now of `buffers`, without waiting; the
    // count written. Closes the connection on an error.
    std::size_t writeNow(const std::array<asio::const_buffer, 2>& buffers) {
        arm(runtime_.limits.idleTimeoutMilliseconds);
        std::array<iovec, 2> pieces{};
        for (std::size_t i = 0; i < buffers.size(); ++i)
            pieces[i] = {const_cast<void*>(buffers[i].data()), buffers[i].size()};
        msghdr message{};
        message.msg_iov = pieces.data();
        message.msg_iovlen = pieces.size();
        ssize_t n;
        do {
            n = ::sendmsg(socket_.native_handle(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EAGAIN && errno != EWOULDBLOCK) closeNow();
        return 0;
    }

    // Before a file the kernel copies itself, the head is handed over marked
    // as having more to follow, so that it leaves with the file's first
    // bytes instead of in a packet of its own.
    void writeHeadBeforeFile() {
        arm(runtime_.limits.idleTimeoutMilliseconds);
        ssize_t n;
        do {
            n = ::send(socket_.native_handle(), head_.data(), head_.size(), MSG_MORE | MSG_NOSIGNAL | MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return closeNow();
        const std::size_t sent = n > 0 ? static_cast<std::size_t>(n) : 0;
        if (sent == head_.size()) return beginStream(*sending_);
        writeAll(asio::buffer(head_) + sent, [self = shared_from_this()](const boost::system::error_code& ec,
                                                                         std::size_t) {
            if (self->closed_) return;
            if (ec) return self->closeNow();
            self->beginStream(*self->sending_);
        });
    }

    void beginStream(const PreviewResponse& response) {
        spans_.clear();
        boundary_.reset();
        if (auto* whole = std::get_if<PreviewResponse::WholeFileBody>(&response.body())) {
            if (whole->length > 0) spans_.push_back({0, whole->length});
        } else if (auto* ranges = std::get_if<PreviewResponse::FileRangesBody>(&response.body())) {
            spans_ = ranges->ranges.spans();
            totalLength_ = ranges->length;
            boundary_ = ranges->boundary;
            partContentType_ = ranges->partContentType.value_or("text/plain");
        } else if (auto* bytes = std::get_if<PreviewResponse::BytesBody>(&response.body());
                   bytes && bytes->sealed && bytes->sealed->size() > 0) {
            spans_.push_back({0, bytes->sealed->size()});
        }
        spanIndex_ = 0;
        spanOffset_ = 0;
        partHeaderWritten_ = false;
        streamNext();
    }

    void writeThen(const std::shared_ptr<std::string>& bytes) {
        writeAll(asio::buffer(*bytes),
                 [self = shared_from_this(), bytes](const boost::system::error_code& ec, std::size_t) {
                     if (self->closed_) return;
                     if (ec) return self->closeNow();
                     self->streamNext();
                 });
    }

    void streamNext() {
        if (closed_) return;
        if (spanIndex_ == spans_.size()) {
            if (boundary_) {
                auto closing =
                    std::make_shared<std::string>(PreviewResponseWriter::closingDelimiter(*boundary_));
                boundary_.reset();
                spans_.clear();
                spanIndex_ = 0;
                return writeThen(closing);
            }
            return finish();
        }
        const auto& span = spans_[spanIndex_];
        if (boundary_ && !partHeaderWritten_) {
            partHeaderWritten_ = true;
            return writeThen(std::make_shared<std::string>(
                PreviewResponseWriter::partHeader(*boundary_, partContentType_, span, totalLength_)));
        }
        const std::uint64_t remaining = span.length - spanOffset_;
        if (remaining == 0) {
            ++spanIndex_;
            spanOffset_ = 0;
            partHeaderWritten_ = false;
            return streamNext();
        }
        const std::size_t wanted = static_cast<std::size_t>(
            std::min<std::uint64_t>(remaining, tls_ ? PreviewHTTPHandler::streamingChunkSize : kernelCopyChunkSize));
        const auto offset = static_cast<off_t>(span.start + spanOffset_);
        if (!tls_) return sendFileChunk(offset, wanted);
        asio::post(*runtime_.blockingPool, [self = shared_from_this(), file = file_, wanted, offset] {
            auto chunk = std::make_shared<std::string>(wanted, '\0');
            ssize_t n = ::pread(file->fd(), chunk->data(), wanted, offset);
            asio::post(self->executor(), [self, chunk, n] {
                if (self->closed_) return;
                // A file that shrank since it was measured ends the answer.
                if (n <= 0) return self->closeNow();
                chunk->resize(static_cast<std::size_t>(n));
                self->spanOffset_ += static_cast<std::uint64_t>(n);
                self->writeThen(chunk);
            });
        });
    }

    // Without TLS the kernel copies the file to the socket itself: as much
    // as the socket takes now, then the rest once it can take more. Each
    // chunk goes back through the executor so that other connections of
    // this thread get their turn.
    void sendFileChunk(off_t offset, std::size_t wanted) {
        // The socket was made non-blocking as the connection started.
        arm(runtime_.limits.idleTimeoutMilliseconds);
        ssize_t n;
        do {
            n = ::sendfile(socket_.native_handle(), file_->fd(), &offset, wanted);
        } while (n < 0 && errno == EINTR);
        if (n > 0) {
            spanOffset_ += static_cast<std::uint64_t>(n);
            // What is left goes after the other connections of this thread
            // had their turn; a piece that ends the span goes on at once.
            if (spanOffset_ == spans_[spanIndex_].length) return streamNext();
            asio::post(executor(), [self = shared_from_this()] { self->streamNext(); });
            return;
        }
        // A file that shrank since it was measured ends the answer.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return closeNow();
        socket_.async_wait(tcp::socket::wait_write,
                           [self = shared_from_this()](const boost::system::error_code& waited) {
                               if (self->closed_) return;
                               if (waited) return self->closeNow();
                               self->streamNext();
                           });
    }

    void finish() {
        file_.reset();
        sending_.reset();
        exchange_.reset();
        smallFileHeld_ = false;
        keptFile_.reset();
        // A buffer of a few kilobytes is kept for the next answer; a larger
        // one is not held by a connection that may now sit idle.
        if (smallFile_.capacity() > keptSmallFileBuffer) std::string().swap(smallFile_);
        if (endAfterWrite_) return closeNow();
        if (!keepAlive_) return lingeringClose();
        // Idle until the next request: may make room for another client.
        admission_->waiting();
        // A client sends its next request only once it has this answer:
        // reading for it at once would nearly always find nothing, so the
        // event loop goes first, unless more is in already.
        if (handler_.isBetweenRequests()) {
            asio::post(executor(), [self = shared_from_this()] { self->process(); });
            return;
        }
        // The next request may be in already: it is answered at once, but
        // only a few deep before the event loop gets a turn, so that a long
        // run of requests sent at once neither holds the thread nor grows
        // the stack.
        if (answeredInARow_ >= maximumAnsweredInARow) {
            answeredInARow_ = 0;
            asio::post(executor(), [self = shared_from_this()] { self->process(); });
            return;
        }
        ++answeredInARow_;
        process();
        answeredInARow_ = 0;
    }

    // Sends our FIN, then reads and drops what the client still sends for a
    // moment, so that an answer given before the request ended (413) is not
    // lost to a reset.
    void lingeringClose() {
        admission_->closing();
        boost::system::error_code ignored;
        if (tls_) return closeNow();
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        arm(2000);
        drain();
    }

    Runtime& runtime_;
    asio::steady_timer idle_;
    std::chrono::steady_clock::time_point idleDeadline_;
    bool idleArmed_ = false;
    asio::steady_timer retry_;
    asio::steady_timer headDeadline_;
    bool headDeadlineArmed_ = false;
    PreviewHTTPHandler handler_;
    std::optional<std::string> redirectScheme_;
    bool keepAlive_ = true;
    std::optional<std::string> recordedHost_;
    static constexpr int maximumAnsweredInARow = 8;
    int answeredInARow_ = 0;  // answers finished within one turn of the event loop
    std::shared_ptr<const PreviewServerSnapshot> snapshot_;
    std::uint64_t snapshotGeneration_ = 0;

    std::shared_ptr<Exchange> exchange_;
    std::optional<std::string> heldBody_;  // waiting for room in the pipe

    std::string head_;
    std::optional<PreviewResponse> sending_;
    std::shared_ptr<OpenFile> file_;
    std::string smallFile_;  // a small file's bytes, kept for the next one
    bool smallFileHeld_ = false;
    std::shared_ptr<const std::string> keptFile_;  // a small file's bytes, as kept
    bool endAfterWrite_ = false;
    std::vector<ByteRangeSet::Span> spans_;
    std::size_t spanIndex_ = 0;
    std::uint64_t spanOffset_ = 0;
    std::uint64_t totalLength_ = 0;
    std::optional<std::string> boundary_;
    std::string partContentType_;
    bool partHeaderWritten_ = false;
};

std::shared_ptr<ssl::context> makeSSLContext(const PreviewServer::TLSMaterial& material) {
    std::string error;
    auto context = makeServerTLSContext(material, error);
    if (!context) throw PreviewServerError::tlsConfigurationFailed(error);
    return context;
}

}  // namespace

struct PreviewServer::Impl {
    mutable std::mutex snapshotMutex;
    std::shared_ptr<const PreviewServerSnapshot> snapshot;
    // Moves after each replacement of `snapshot`.
    std::shared_ptr<std::atomic<std::uint64_t>> snapshotGeneration = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<PreviewHostLedger> hostLedger;
    std::shared_ptr<ServedStylesheets> servedStylesheets;
    mutable std::mutex runtimeMutex;
    std::unique_ptr<Runtime> runtime;
    Limits limits;

    std::shared_ptr<const PreviewServerSnapshot> currentSnapshot() const {
        std::lock_guard lock(snapshotMutex);
        return snapshot;
    }
};

int PreviewServer::threadCount(unsigned cores) { return static_cast<int>(std::max(1u, cores)); }

unsigned PreviewServer::usableProcessors() { return usableProcessorCount(); }

PreviewServer::PreviewServer(PreviewServerSnapshot snapshot, std::shared_ptr<PreviewHostLedger> hostLedger,
                             std::shared_ptr<ServedStylesheets> servedStylesheets)
    : impl_(std::make_shared<Impl>()) {
    impl_->snapshot = std::make_shared<const PreviewServerSnapshot>(std::move(snapshot));
    impl_->hostLedger = hostLedger ? std::move(hostLedger) : std::make_shared<PreviewHostLedger>();
    impl_->servedStylesheets =
        servedStylesheets ? std::move(servedStylesheets) : std::make_shared<ServedStylesheets>();
}

PreviewServer::~PreviewServer() { tearDown("the preview server", [this] { stop(); }); }

std::optional<int> PreviewServer::port() const {
    std::lock_guard lock(impl_->runtimeMutex);
    if (!impl_->runtime) return std::nullopt;
    return impl_->runtime->port;
}

PreviewServerSnapshot PreviewServer::snapshot() const { return *impl_->currentSnapshot(); }

void PreviewServer::update(PreviewServerSnapshot snapshot) {
    auto fresh = std::make_shared<const PreviewServerSnapshot>(std::move(snapshot));
    std::lock_guard lock(impl_->snapshotMutex);
    impl_->snapshot = std::move(fresh);
    impl_->snapshotGeneration->fetch_add(1, std::memory_order_release);
}

void PreviewServer::setLimitsForTesting(const Limits& limits) {
    std::lock_guard lock(impl_->runtimeMutex);
    impl_->limits = limits;
}

void PreviewServer::start(int port, Mode mode, const std::string& bindAddress) {
    std::lock_guard lock(impl_->runtimeMutex);
    if (impl_->runtime) throw PreviewServerError::alreadyRunning();

    std::shared_ptr<ssl::context> context;
    if (mode.material) context = makeSSLContext(*mode.material);
    if (mode.kind == Mode::Kind::tls && !context)
        throw PreviewServerError::tlsConfigurationFailed(
            "The server is configured for TLS but has no certificate loaded.");

    const int threads = threadCount(usableProcessors());
    auto runtime = std::make_unique<Runtime>(threads);
    runtime->mode = std::move(mode);
    runtime->limits = impl_->limits;
    runtime->bodyBudget = std::make_shared<RequestBodyPipe::Budget>(runtime->limits.maximumHeldRequestBodyBytes);
    runtime->sslContext = std::move(context);
    runtime->hostLedger = impl_->hostLedger;
    runtime->servedStylesheets = impl_->servedStylesheets;
    runtime->snapshotGeneration = impl_->snapshotGeneration;
    runtime->snapshotProvider =
        [weak = std::weak_ptr<Impl>(impl_)]() -> std::shared_ptr<const PreviewServerSnapshot> {
        if (auto impl = weak.lock()) return impl->currentSnapshot();
        return std::make_shared<const PreviewServerSnapshot>();
    };

    if (auto ec = acceptloop::listen(*runtime, bindAddress, port, listenBacklog))
        throw PreviewServerError::bindFailed(port, ec.message());

    runtime->blockingPool = std::make_unique<asio::thread_pool>(4);
    acceptloop::run<Connection>(*runtime);
    impl_->runtime = std::move(runtime);
}

void PreviewServer::stop() {
    std::unique_ptr<Runtime> runtime;
    {
        std::lock_guard lock(impl_->runtimeMutex);
        runtime = std::move(impl_->runtime);
    }
    if (!runtime) return;
    acceptloop::closeAll(*runtime);
    // Work still on the blocking pool posts back to the connections' strands,
    // so the event loop runs until the pool is done.
    runtime->blockingPool->join();
    if (runtime->proxyPoolThreads) runtime->proxyPoolThreads->join();
    acceptloop::join(*runtime);
}

}  // namespace pelorin
