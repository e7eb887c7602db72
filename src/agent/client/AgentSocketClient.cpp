/*
 * Carries one HTTP request over a Unix domain socket and hands back the reply. send runs the steps
 * in order: connect opens the socket and checks who serves it, write sends the text made by
 * request, readToEnd collects bytes until the peer closes, and parse splits them into status and
 * body. No state is kept between calls; the descriptor belongs to whoever called connect, who must
 * close it. A step that fails throws an AgentSocketClientError with a message ready to print,
 * which isListening turns into a plain false.
 */
#include "agent/client/AgentSocketClient.h"

#include "agent/wire/AgentMessageLimits.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace pelorin {

namespace {
// Returns a copy, since strerror may reuse its buffer on a later call.
std::string reasonText(int code) { return std::strerror(code); }
} // namespace

AgentSocketClientError AgentSocketClientError::notRunning(const std::string& path) {
    return {Case::notRunning, "Pelorin is not running: there is no socket at " + path +
                                  ". Open Pelorin and try again. If it is already open, look in its Log for \u201C"
                                  "Agent Access Unavailable\u201D, and check that this shell's HOME is your real home folder."};
}
AgentSocketClientError AgentSocketClientError::notListening(const std::string& path) {
    return {Case::notListening, "Something is at " + path +
                                    ", but nothing is listening on it, which is what a crash or a force quit leaves behind. "
                                    "Open Pelorin and try again."};
}
AgentSocketClientError AgentSocketClientError::accessDenied(const std::string& path, const std::string& reason) {
    return {Case::accessDenied, "This process is not allowed to connect to Pelorin's socket at " + path + " (" + reason +
                                    "). That usually means it is running inside a sandbox; try again from a plain terminal window."};
}
AgentSocketClientError AgentSocketClientError::connectFailed(const std::string& path, int code, const std::string& reason) {
    return {Case::connectFailed,
            "Connecting to Pelorin's socket at " + path + " failed: " + reason + " (errno " + std::to_string(code) + ")."};
}
AgentSocketClientError AgentSocketClientError::pathTooLong(const std::string& path, int limit) {
    return {Case::pathTooLong, "That socket path is too long. The limit is " + std::to_string(limit) + " characters:\n\n" + path};
}
AgentSocketClientError AgentSocketClientError::writeFailed() {
    return {Case::writeFailed, "The request could not be sent to Pelorin."};
}
AgentSocketClientError AgentSocketClientError::readFailed() {
    return {Case::readFailed, "Pelorin stopped answering partway through its reply."};
}
AgentSocketClientError AgentSocketClientError::malformedResponse() {
    return {Case::malformedResponse, "Something answered on Pelorin's socket, but not with a reply Pelorin would send."};
}

AgentSocketClientError AgentSocketClientError::servedByAnotherUser(const std::string& path, unsigned uid) {
    return {Case::servedByAnotherUser,
            "The socket at " + path + " is served by a process of another user (uid " + std::to_string(uid) +
                "), not by your Pelorin, so nothing was sent to it. Check that this shell's HOME and XDG_DATA_HOME "
                "are your own folders."};
}

AgentSocketClientError AgentSocketClientError::replyTooLarge(std::size_t limit) {
    return {Case::replyTooLarge, "The reply on Pelorin's socket is longer than " + std::to_string(limit) +
                                     " bytes, more than Pelorin sends, so it was not read to its end."};
}

// Sorts errno values by what the user can do about them. ENOENT means there is nothing at the
// path; ENOTSOCK and ECONNREFUSED mean something is there but does not accept connections. Other
// codes keep their number in the message.
AgentSocketClientError AgentSocketClient::connectionError(int code, const std::string& path) {
    switch (code) {
    case EPERM:
    case EACCES: return AgentSocketClientError::accessDenied(path, reasonText(code));
    case ENOENT: return AgentSocketClientError::notRunning(path);
    case ENOTSOCK:
    case ECONNREFUSED: return AgentSocketClientError::notListening(path);
    default: return AgentSocketClientError::connectFailed(path, code, reasonText(code));
    }
}

// Returns a connected descriptor that the caller must close. On each path that throws after the
// socket was opened, it is closed here first.
int AgentSocketClient::connect(const std::string& socketPath, double timeoutSeconds) {
    if (socketPath.size() > static_cast<std::size_t>(maximumPathLength))
        throw AgentSocketClientError::pathTooLong(socketPath, maximumPathLength);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // memcpy adds no terminator; the zeroed struct supplies the NUL after a path shorter than
    // sun_path.
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        int code = errno;
        throw AgentSocketClientError::connectFailed(socketPath, code, reasonText(code));
    }
    // Socket time-outs: the request's own time-out plus a margin, at least 5 s;
    // clamped before it becomes an integer.
    double seconds = std::isnan(timeoutSeconds) ? 630 : std::max(timeoutSeconds + 30, 5.0);
    // Written as a negated "less than" so that infinity is caught as well. Converting a double too
    // large for the integer type would be undefined. Examples: a time-out of 0 gives 30 s, -100
    // gives the floor of 5 s, and NaN gives 630 s. The floor also keeps the value from reaching 0,
    // which the socket options take as no time-out at all.
    if (!(seconds < static_cast<double>(INT_MAX))) seconds = INT_MAX;
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(seconds);
    tv.tv_usec = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // Saved before close, which may overwrite errno.
        int code = errno;
        ::close(fd);
        throw connectionError(code, socketPath);
    }
    // Whoever can put a socket at this path could answer in Pelorin's name:
    // only a server of our own user is spoken to.
    ucred peer{};
    socklen_t length = sizeof peer;
    // The kernel supplies the peer's uid, so the check is done before a single byte is exchanged.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
        int code = errno;
        ::close(fd);
        throw AgentSocketClientError::connectFailed(socketPath, code, reasonText(code));
    }
    if (peer.uid != ::geteuid()) {
        ::close(fd);
        throw AgentSocketClientError::servedByAnotherUser(socketPath, static_cast<unsigned>(peer.uid));
    }
    return fd;
}

// Content-Length counts bytes, which is what size() gives for UTF-8. "Connection: close" matters
// to readToEnd, which knows the reply is complete only when the peer closes.
std::string AgentSocketClient::request(const std::string& method, const std::string& path, const std::string& body) {
    return method + " " + path + " HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json; charset=utf-8\r\n"
                                 "Content-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

void AgentSocketClient::write(const std::string& bytes, int fd) {
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        // MSG_NOSIGNAL: a closed peer is a failed write, not a SIGPIPE.
        ssize_t n = ::send(fd, bytes.data() + offset, bytes.size() - offset, MSG_NOSIGNAL);
        if (n <= 0) throw AgentSocketClientError::writeFailed();
        // send may take only part of the bytes, so the loop goes on from where it stopped. An
        // empty string sends nothing.
        offset += static_cast<std::size_t>(n);
    }
}

// Reads until end of file, keeping two bounds: one for the head alone and one for head and body
// together. A read that outlasts the socket's time-out returns -1 and ends in readFailed, so a
// partial reply is not returned.
std::string AgentSocketClient::readToEnd(int fd) {
    constexpr std::size_t headLimit = AgentMessageLimits::maximumHeadBytes;
    constexpr std::size_t limit = headLimit + AgentMessageLimits::maximumReplyBodyBytes;
    std::string data;
    std::vector<char> buffer(16384);
    bool headEnded = false;
    while (true) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) throw AgentSocketClientError::readFailed();
        // Tested before appending, so data never grows past the limit; a reply of exactly that
        // size is accepted.
        if (data.size() + static_cast<std::size_t>(n) > limit)
            throw AgentSocketClientError::replyTooLarge(limit);
        // The blank line that ends the head is four bytes and may be split between two reads, so
        // the search starts three bytes back. With 100 bytes held that end in CR LF CR, and LF
        // arriving next, it starts at 97 and finds the match there. It must be computed before the
        // append changes the size.
        const std::size_t searchFrom = data.size() < 3 ? 0 : data.size() - 3;
        data.append(buffer.data(), static_cast<std::size_t>(n));
        if (!headEnded) {
            const std::size_t end = data.find("\r\n\r\n", searchFrom);
            headEnded = end != std::string::npos;
            // Until the head has ended, everything received counts as head. Once it is found, only
            // the bytes up to and including the separator count: a match at 200 makes 204,
            // whatever body came in the same read.
            if ((headEnded ? end + 4 : data.size()) > headLimit)
                throw AgentSocketClientError::replyTooLarge(limit);
        }
    }
    return data;
}

// Takes the status from the second word of the first non-empty line, so "HTTP/1.1 200 OK" gives
// 200. The other headers are not examined, and the body is everything after the first blank line.
AgentSocketResponse AgentSocketClient::parse(const std::string& data) {
    auto end = data.find("\r\n\r\n");
    if (end == std::string::npos) throw AgentSocketClientError::malformedResponse();
    std::string head = data.substr(0, end);
    // The first non-empty line ending at CR LF.
    std::string firstLine;
    std::size_t start = 0;
    while (start <= head.size()) {
        auto crlf = head.find("\r\n", start);
        std::string line = head.substr(start, crlf == std::string::npos ? std::string::npos : crlf - start);
        if (!line.empty()) {
            firstLine = line;
            break;
        }
        if (crlf == std::string::npos) break;
        start = crlf + 2;
    }
    if (firstLine.empty()) throw AgentSocketClientError::malformedResponse();
    std::vector<std::string> pieces;
    std::size_t pos = 0;
    while (pos < firstLine.size()) {
        auto space = firstLine.find(' ', pos);
        std::string piece = firstLine.substr(pos, space == std::string::npos ? std::string::npos : space - pos);
        // Dropping empty pieces lets several spaces in a row count as one separator.
        if (!piece.empty()) pieces.push_back(piece);
        if (space == std::string::npos) break;
        pos = space + 1;
    }
    if (pieces.size() < 2) throw AgentSocketClientError::malformedResponse();
    const std::string& code = pieces[1];
    int status = 0;
    const char* b = code.data();
    const char* e = code.data() + code.size();
    // from_chars does not accept a leading plus, so it is stepped over: "+200" reads as 200, and a
    // lone "+" leaves nothing and is malformed.
    if (!code.empty() && (code[0] == '+')) ++b;
    auto [ptr, ec] = std::from_chars(b, e, status);
    // The whole word must be a number that fits an int; "200x" stops short of e and is rejected.
    if (b == e || ec != std::errc() || ptr != e) throw AgentSocketClientError::malformedResponse();
    return AgentSocketResponse{status, data.substr(end + 4)};
}

AgentSocketResponse AgentSocketClient::send(const std::string& method, const std::string& path, const std::string& body,
                                            const std::string& socketPath, double timeoutSeconds) {
    int fd = connect(socketPath, timeoutSeconds);
    std::string data;
    try {
        write(request(method, path, body), fd);
        data = readToEnd(fd);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    // Parsing needs only the bytes, so the descriptor is already closed if parse throws.
    return parse(data);
}

bool AgentSocketClient::isListening(const std::string& socketPath) {
    try {
        // Connects without sending a request; the 0 becomes a 30 s socket time-out. Because
        // connect also checks the owner, a socket served by another user counts as not listening.
        int fd = connect(socketPath, 0);
        ::close(fd);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace pelorin
