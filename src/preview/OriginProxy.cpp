/*
 * Relays a browser's request to an external web server and turns the outcome into a preview
 * response. forward() prepares the headers through the rewriter and calls send(), which opens a
 * Connection, writes head and body, and feeds what it reads to a message parser until the answer
 * ends. Problems in that exchange travel as exceptions up to forward(), where they become a 502
 * page showing the exception's text. The socket is non-blocking, and its waits pass through one
 * polling routine that watches both the time limit and the cancel flag.
 */
#include "preview/OriginProxy.h"

#include "platform/AsciiCase.h"
#include "platform/EnvironmentDelay.h"
#include "platform/HTTPMessageParser.h"
#include "platform/Paths.h"
#include "preview/ExternalServerAddress.h"
#include "preview/OriginResponseRewriter.h"
#include "preview/PreviewPathResolver.h"
#include "preview/PreviewTemplatePage.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

namespace pelorin {

// The texts of these errors are shown to the user: forward() hands what() to unreachablePage(), so
// they are worded as full sentences.
OriginProxyError OriginProxyError::malformedOriginURL(const std::string& url) {
    return OriginProxyError(
        "\"" + url +
        "\" is not an address Pelorin can request. Check this project's External Server Address "
        "in Project Settings.");
}
OriginProxyError OriginProxyError::responseTooLarge(std::size_t bytes) {
    return OriginProxyError("The external server's response was too large to proxy (" +
                            std::to_string(bytes) + " bytes).");
}
OriginProxyError OriginProxyError::headTooLarge() {
    return OriginProxyError("The external server's response headers were larger than " +
                            std::to_string(OriginProxy::maximumHeadSize) + " bytes.");
}
OriginProxyError OriginProxyError::noResponse() {
    return OriginProxyError("The external server accepted the connection but sent no response.");
}
OriginProxyError OriginProxyError::connectionClosedEarly() {
    return OriginProxyError("The external server closed the connection before answering.");
}
OriginProxyError OriginProxyError::stoppedAnswering(int seconds) {
    return OriginProxyError("The external server sent nothing for " + std::to_string(seconds) +
                            " seconds, so Pelorin stopped waiting.");
}

std::chrono::milliseconds OriginProxy::idleTimeLimit() {
    static const std::chrono::milliseconds limit = delayFromEnvironment("PELORIN_ORIGIN_IDLE_TIMEOUT_MS", idleTimeout);
    return limit;
}

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll() takes a negative timeout as "wait forever"; a deadline already
// passed must give an immediate return instead.
int millisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// One connection: a non-blocking socket, with TLS on top when asked.
class Connection {
  public:
    // The order matters: the TLS session still refers to the socket, so it goes first.
    // SSL_set_fd() does not hand over ownership of the descriptor, which is why it is closed here
    // as well.
    ~Connection() {
        if (ssl_) SSL_free(ssl_);
        if (context_) SSL_CTX_free(context_);
        if (fd_ >= 0) ::close(fd_);
    }

    // Tries the resolved addresses in the resolver's order and keeps the first that connects, then
    // runs the TLS handshake on it if asked. Throws when the name does not resolve or no address
    // answers; the message then carries the error of the last address that failed.
    void open(const std::string& host, int port, bool useTLS, std::chrono::milliseconds idle,
              const std::atomic<bool>* cancelled) {
        idle_ = idle;
        cancelled_ = cancelled;
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        int status = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
        if (status != 0)
            throw std::runtime_error("The name " + host + " could not be resolved: " + gai_strerror(status) +
                                     ".");
        std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, ::freeaddrinfo);
        // One deadline covers the whole list, counted from after the name lookup. If the first
        // address uses up 59 of the 60 seconds, the remaining ones share 1 second.
        const auto deadline = Clock::now() + OriginProxy::connectTimeout;
        std::string lastError = "no address to connect to";
        for (addrinfo* a = found; a && fd_ < 0; a = a->ai_next) {
            int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0) continue;
            int yes = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            // On a non-blocking socket connect() normally reports EINPROGRESS, which means the
            // attempt is under way; other errors rule this address out at once.
            if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
                lastError = std::strerror(errno);
                ::close(fd);
                continue;
            }
            pollfd p{fd, POLLOUT, 0};
            int ready = pollUnlessCancelled(p, millisecondsLeft(deadline));
            int error = 0;
            socklen_t length = sizeof error;
            if (ready <= 0) {
                lastError = ready == 0 ? "the connection attempt timed out" : std::strerror(errno);
                ::close(fd);
                continue;
            }
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            // A writable socket says that the attempt has ended, not that it succeeded. The result
            // has to be fetched from SO_ERROR: 0 for connected, otherwise an errno value such as
            // ECONNREFUSED.
            if (error != 0) {
                lastError = std::strerror(error);
                ::close(fd);
                continue;
            }
            // Setting fd_ also ends the loop, through its condition.
            fd_ = fd;
        }
        if (fd_ < 0)
            throw std::runtime_error("Could not connect to " + host + " on port " + std::to_string(port) +
                                     ": " + lastError + ".");
        if (useTLS) startTLS(host);
    }

    // Returns once the whole of bytes has been handed to the socket or to TLS. A call may take
    // just a part, so the view shrinks by what was taken: of 10 bytes with 4 accepted, the next
    // turn offers the last 6.
    void writeAll(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n;
            if (ssl_) {
                // SSL_write() takes an int length, hence the cap of 1 MiB per call. After a wait,
                // OpenSSL expects the call to be repeated with the same data; nothing is removed
                // from bytes before the retry, so pointer and length stay the same.
                n = SSL_write(ssl_, bytes.data(),
                              static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20)));
                if (n <= 0) {
                    waitForTLS(SSL_get_error(ssl_, static_cast<int>(n)), "writing the request");
                    continue;
                }
            } else {
                // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise
                // SIGPIPE and could end the process; this way it comes back as an ordinary EPIPE
                // error.
                n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                if (n < 0) {
                    if (errno == EAGAIN || errno == EWOULDBLOCK) {
                        waitFor(POLLOUT);
                        continue;
                    }
                    if (errno == EINTR) continue;
                    throw std::runtime_error(std::string("Writing the request failed: ") +
                                             std::strerror(errno) + ".");
                }
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // Bytes read, 0 at the end of the stream.
    std::size_t read(char* buffer, std::size_t size) {
        while (true) {
            if (ssl_) {
                int n = SSL_read(ssl_, buffer, static_cast<int>(size));
                if (n > 0) return static_cast<std::size_t>(n);
                int error = SSL_get_error(ssl_, n);
                if (error == SSL_ERROR_ZERO_RETURN) return 0;
                // Many servers drop the connection without the TLS closing message. With an empty
                // OpenSSL error queue this counts as the end of the stream, as a plain socket's 0
                // does, and the parser then decides whether the answer was usable.
                if (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) return 0;  // closed without notify
                waitForTLS(error, "reading the answer");
            } else {
                ssize_t n = ::recv(fd_, buffer, size, 0);
                if (n >= 0) return static_cast<std::size_t>(n);
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    throw std::runtime_error(std::string("Reading the answer failed: ") +
                                             std::strerror(errno) + ".");
                waitFor(POLLIN);
            }
        }
    }

  private:
    // poll() in short slices, so that a stopping server need not wait for a
    // slow external server.
    int pollUnlessCancelled(pollfd& p, int timeoutMilliseconds) {
        // Returns poll()'s result, or 0 once the timeout has passed. With 300 ms it polls for 200,
        // then for about 100, checking the flag before each slice, so a cancellation is noticed
        // within roughly 200 ms. It throws on cancellation rather than returning, which takes the
        // caller out of its own loop too.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
        while (true) {
            if (cancelled_ && cancelled_->load()) throw std::runtime_error("The preview server stopped.");
            int ready = ::poll(&p, 1, std::min(200, millisecondsLeft(deadline)));
            if (ready != 0 || millisecondsLeft(deadline) == 0) return ready;
        }
    }

    // The idle limit starts afresh with each wait, so it bounds the silence between bytes and not
    // the length of the whole exchange. A slow server that keeps sending something is not cut off.
    void waitFor(short events) {
        pollfd p{fd_, events, 0};
        int ready;
        do {
            ready = pollUnlessCancelled(p, static_cast<int>(idle_.count()));
        } while (ready < 0 && errno == EINTR);
        if (ready == 0)
            throw OriginProxyError::stoppedAnswering(
                static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(idle_).count()));
        if (ready < 0)
            throw std::runtime_error(std::string("Waiting for the server failed: ") + std::strerror(errno));
    }

    // Returns when the TLS call should be repeated, and throws otherwise. The direction to wait
    // for comes from OpenSSL's error and not from the operation, since a TLS write may first need
    // to read, and the reverse.
    void waitForTLS(int error, const char* doing) {
        if (error == SSL_ERROR_WANT_READ) return waitFor(POLLIN);
        if (error == SSL_ERROR_WANT_WRITE) return waitFor(POLLOUT);
        char text[256] = "the connection ended";
        // The default text stays when OpenSSL has queued no error, as when the peer just hangs up.
        if (unsigned long code = ERR_get_error()) ERR_error_string_n(code, text, sizeof text);
        throw std::runtime_error(std::string("TLS failed while ") + doing + ": " + text + ".");
    }

    void startTLS(const std::string& host) {
        context_ = SSL_CTX_new(TLS_client_method());
        if (!context_) throw std::runtime_error("TLS could not be set up.");
        // The project's own server usually has a self-signed certificate.
        SSL_CTX_set_verify(context_, SSL_VERIFY_NONE, nullptr);
        ssl_ = SSL_new(context_);
        SSL_set_fd(ssl_, fd_);
        in6_addr numeric{};
        const bool isNumeric = ::inet_pton(AF_INET, host.c_str(), &numeric) == 1 ||
                               ::inet_pton(AF_INET6, host.c_str(), &numeric) == 1;
        if (!isNumeric) SSL_set_tlsext_host_name(ssl_, host.c_str());
        while (true) {
            int n = SSL_connect(ssl_);
            if (n == 1) return;
            waitForTLS(SSL_get_error(ssl_, n), "connecting");
        }
    }

    int fd_ = -1;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    std::chrono::milliseconds idle_{0};
    const std::atomic<bool>* cancelled_ = nullptr;
};

// Builds the digits from the lowest up, inserting each in front: 26 gives "a", then "1a". The loop
// runs at least once so that 0 becomes "0" and not an empty string. Used for the chunk sizes in
// send().
std::string hexadecimal(std::size_t value) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), digits[value % 16]);
        value /= 16;
    } while (value > 0);
    return out;
}

// getaddrinfo() wants an IPv6 address bare, "::1", while a URL writes it as "[::1]".
std::string stripBrackets(const std::string& host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

}  // namespace

// Writes the complete request before it reads anything of the answer. The url supplies the host
// and port to connect to, target goes into the request line, and useTLS alone decides on
// encryption, whatever scheme the url has.
OriginProxy::Received OriginProxy::send(const std::string& url, const std::string& target,
                                        std::string_view method, const PreviewResponse::Headers& headers,
                                        RequestBody& body, bool useTLS, std::chrono::milliseconds idle,
                                        const std::atomic<bool>* cancelled) {
    const std::string lower = asciiLowercased(url);
    if (!lower.starts_with("http://") && !lower.starts_with("https://"))
        throw OriginProxyError::malformedOriginURL(url);
    ExternalServerAddress address{std::optional<std::string>(url)};
    Connection connection;
    connection.open(stripBrackets(address.host), address.port, useTLS, idle, cancelled);

    std::string head = std::string(method) + " " + target + " HTTP/1.1\r\n";
    for (const auto& [name, value] : headers) {
        // These three describe the browser's own connection and framing. send() writes its own
        // versions below, and a second, differing set would leave the server unsure where the body
        // ends.
        if (equalsIgnoringASCIICase(name, "Content-Length") || equalsIgnoringASCIICase(name, "Connection") ||
            equalsIgnoringASCIICase(name, "Transfer-Encoding"))
            continue;
        // A header line break would start a header of the browser's making.
        if (name.find_first_of("\r\n:") != std::string::npos ||
            value.find_first_of("\r\n") != std::string::npos)
            continue;
        head.append(name).append(": ").append(value).append("\r\n");
    }
    // The body goes on as it comes: with its length when the browser gave
    // one, chunked otherwise.
    const std::optional<std::uint64_t> length = body.length();
    head += length ? "Content-Length: " + std::to_string(*length) + "\r\n" : "Transfer-Encoding: chunked\r\n";
    head += "Connection: close\r\n\r\n";
    connection.writeAll(head);
    std::uint64_t sent = 0;
    while (true) {
        const std::string piece = body.read();
        // An empty piece must not reach the chunked branch: it would be written as a chunk of size
        // 0, which is the mark that ends a chunked body.
        if (piece.empty()) break;
        sent += piece.size();
        // Checked before the piece is written, so that no bytes beyond the announced length go
        // out. With a length of 10 and pieces of 6 and 5 bytes, sent reaches 11 and the second
        // piece is withheld.
        if (length && sent > *length)
            throw std::runtime_error("The browser's request body was longer than it said.");
        if (length)
            connection.writeAll(piece);
        else
            connection.writeAll(hexadecimal(piece.size()) + "\r\n" + piece + "\r\n");
    }
    // The server would go on waiting for the rest of the announced length, so the exchange is
    // given up here and not left to run into the idle limit.
    if (length && sent != *length) throw std::runtime_error("The browser's request body ended early.");
    if (!length) connection.writeAll("0\r\n\r\n");

    // The parser has to know about HEAD, because such an answer may announce a Content-Length
    // without a body following it.
    HTTPMessageParser parser(HTTPMessageParser::Kind::response, {maximumHeadSize, false, method == "HEAD"});
    std::optional<std::string> received;
    // received stays unset until the parser delivers a first piece, which lets the result tell "no
    // body" from a body. Returning false once the total passes maximumBodySize asks the parser to
    // stop; the piece that crossed the limit is already appended, so the size in the error message
    // includes it.
    parser.setBodyHandler([&received](std::string_view piece) {
        if (!received) received.emplace();
        received->append(piece);
        return received->size() <= maximumBodySize;
    });
    char buffer[65536];
    bool complete = false;
    while (!complete) {
        std::size_t n = connection.read(buffer, sizeof buffer);
        if (n == 0) {
            // The end of the stream ends a body that runs until the close.
            if (parser.finish().stop == HTTPMessageParser::Stop::end || parser.isHeadComplete()) break;
            throw OriginProxyError::connectionClosedEarly();
        }
        switch (parser.parse(std::string_view(buffer, n)).stop) {
            case HTTPMessageParser::Stop::end:
                complete = true;
                break;
            case HTTPMessageParser::Stop::needMore:
            case HTTPMessageParser::Stop::head:
                break;
            case HTTPMessageParser::Stop::refused:
                throw OriginProxyError::responseTooLarge(received->size());
            case HTTPMessageParser::Stop::headTooLarge:
                throw OriginProxyError::headTooLarge();
            case HTTPMessageParser::Stop::malformed:
                throw std::runtime_error(std::string("The external server's answer could not be read: ") +
                                         std::string(parser.errorName()) + ".");
        }
    }
    if (!parser.isHeadComplete()) throw OriginProxyError::noResponse();
    HTTPMessageParser::Head answer = parser.takeHead();
    return Received{answer.status, std::move(answer.headers), std::move(received)};
}

// Both strings come from outside and are escaped before they enter the page. The details text
// closes one paragraph and opens another, so the template has to place it inside a paragraph of
// its own. If the template cannot be rendered, a plain text answer with the same 502 status takes
// its place.
PreviewResponse OriginProxy::unreachablePage(const std::string& url, const std::string& description,
                                             const PreviewServerSnapshot& snapshot) {
    std::string details = "This project uses an external server, so Pelorin requested this URI: <em>" +
                          PreviewTemplatePage::htmlEscaped(url) +
                          "</em></p><p>The returned error was: \"<em>" +
                          PreviewTemplatePage::htmlEscaped(description) + "</em>\"";
    std::map<std::string, std::string, std::less<>> values = {
        {std::string(PreviewTemplatePage::details), details},
        {std::string(PreviewTemplatePage::injection), snapshot.injectionBytes()},
        {std::string(PreviewTemplatePage::helpURL), snapshot.helpURL()}};
    if (auto bytes = PreviewTemplatePage::render(PreviewTemplatePage::Page::originServerUnreachable, values))
        return PreviewResponse(502, "text/html; charset=utf-8",
                               PreviewResponse::BytesBody{std::move(*bytes)});
    return PreviewResponse(
        502, "text/plain; charset=utf-8",
        PreviewResponse::BytesBody{"Pelorin could not reach this project's external server at " + url + "."});
}

PreviewResponse OriginProxy::forward(const PreviewRequestRouter::OriginRequest& order,
                                     std::string_view method, std::string_view requestURI,
                                     const PreviewResponse::Headers& headers, RequestBody& body,
                                     const PreviewServerSnapshot& snapshot, std::chrono::milliseconds idle,
                                     const std::atomic<bool>* cancelled) {
    const ExternalServerAddress address = snapshot.externalServer().value_or(ExternalServerAddress());
    std::optional<std::string> host;
    // The rewriter needs the host the browser used. The first Host header counts, and without one
    // the request is refused before the external server is contacted.
    for (const auto& h : headers)
        if (equalsIgnoringASCIICase(h.first, "Host")) {
            host = h.second;
            break;
        }
    if (!host) return PreviewResponse::badRequest();

    OriginResponseRewriter rewriter(snapshot, address, *host, std::string(method), std::string(requestURI));
    Received received;
    // Failures of the browser's body while it is read or counted end up here too, since send()
    // throws for them just as it does for the server's.
    try {
        received = send(order.url, order.target, method, rewriter.requestHeaders(headers), body,
                        address.scheme == "https", idle, cancelled);
    } catch (const std::exception& error) {
        return unreachablePage(order.url, error.what(), snapshot);
    }
    if (received.status == 404 && snapshot.hasDocumentRoot()) {
        // The server lacks it, the served folder may have it (a source map, say).
        PreviewPathResolver resolver(*snapshot.documentRoot());
        auto found = resolver.resolve(RequestTarget(order.originalTarget), false);
        // Just a regular file replaces the server's 404; a directory or a missing path falls
        // through, and the server's own 404 is relayed. The lookup uses the target as the browser
        // sent it, not the one sent to the external server.
        if (found.filePath && found.existence.kind == PreviewPathResolver::Existence::Kind::file)
            return PreviewResponse::file(*found.filePath, found.existence.size,
                                         PreviewServerSnapshot::mimeType(pathExtension(*found.filePath)));
    }
    return rewriter.response(received.status, std::move(received.headers), std::move(received.body));
}

}  // namespace pelorin
