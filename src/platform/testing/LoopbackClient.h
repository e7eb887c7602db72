#pragma once
// A plain TCP client on loopback for the tests of servers: it sends exactly
// the bytes a test writes (also what no real client would send) and reads
// what comes back with a time-out, so that a server that says nothing fails
// the test instead of hanging it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace pelorin::testing {

class LoopbackClient {
public:
    // Connects to `port` on 127.0.0.1, from the loopback address `from` if
    // one is given.
    explicit LoopbackClient(int port, const char* from = nullptr) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (from) {
            sockaddr_in source{};
            source.sin_family = AF_INET;
            // Not connected at all rather than from another address.
            if (::inet_pton(AF_INET, from, &source.sin_addr) != 1 ||
                ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0)
                return;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~LoopbackClient() { close(); }
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    bool connected() const { return connected_; }
    // Sends all of `bytes`; false once the peer no longer takes bytes.
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    // Reads until the peer closes or `timeout` passes without data (then
    // timedOut() is true).
    std::string readUntilClosed(std::chrono::milliseconds timeout = std::chrono::seconds(3)) {
        std::string out;
        if (!receive(out, std::string::npos, false, timeout)) timedOut_ = true;
        return out;
    }
    // Reads until `count` bytes or more arrived, the peer closed or nothing
    // came for `timeout`.
    std::string readAtLeast(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(3)) {
        std::string out;
        receive(out, count, false, timeout);
        return out;
    }
    // Reads until `count` bytes arrived (never more), the peer closed or
    // nothing came for `quiet`.
    std::string read(std::size_t count, std::chrono::milliseconds quiet = std::chrono::seconds(30)) {
        std::string out;
        receive(out, count, true, quiet);
        return out;
    }
    // Reads until `marker` has arrived, the peer closed or nothing came for
    // `timeout`.
    std::string readUntil(std::string_view marker, std::chrono::milliseconds timeout = std::chrono::seconds(3)) {
        std::string out;
        while (out.find(marker) == std::string::npos) {
            std::string more = readAtLeast(1, timeout);
            if (more.empty()) break;
            out += more;
        }
        return out;
    }
    bool timedOut() const { return timedOut_; }
    int descriptor() const { return fd_; }
    void shutdownWrites() { ::shutdown(fd_, SHUT_WR); }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    // Appends what arrives to `out` until it holds `count` bytes (no more
    // than that when `exact`), the peer closes or nothing comes for `quiet`;
    // false when the last happened.
    bool receive(std::string& out, std::size_t count, bool exact, std::chrono::milliseconds quiet) {
        char buffer[65536];
        while (out.size() < count) {
            if (!readable(quiet)) return false;
            const std::size_t room = exact ? std::min(sizeof buffer, count - out.size()) : sizeof buffer;
            const ssize_t n = ::recv(fd_, buffer, room, 0);
            if (n <= 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    bool readable(std::chrono::milliseconds timeout) const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0;
    }

    int fd_ = -1;
    bool connected_ = false;
    bool timedOut_ = false;
};

}  // namespace pelorin::testing
