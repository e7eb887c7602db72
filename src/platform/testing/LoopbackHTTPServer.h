#pragma once
// A small web server on loopback for the tests of code that talks to a
// project's own server: it takes one connection at a time, reads its request
// (the head, and the body its Content-Length or chunked framing announces),
// and does what the test's handler says: answer with bytes and close, close
// unanswered, or hold the connection open unanswered until the server goes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace pelorin::testing {

class LoopbackHTTPServer {
public:
    // What the server does once a request has been read. A std::string is
    // sent, then the connection closed; std::nullopt closes it unanswered.
    class Answer {
    public:
        Answer(std::string bytes) : bytes_(std::move(bytes)) {}
        Answer(const char* bytes) : bytes_(std::string(bytes)) {}
        Answer(std::optional<std::string> bytes) : bytes_(std::move(bytes)) {}
        Answer(std::nullopt_t) {}
        static Answer holdOpen() {
            Answer answer(std::nullopt);
            answer.hold_ = true;
            return answer;
        }

    private:
        friend class LoopbackHTTPServer;
        std::optional<std::string> bytes_;
        bool hold_ = false;
    };
    using Handler = std::function<Answer(const std::string& request)>;

    // With `reads` false the server reads nothing and holds every
    // connection open.
    explicit LoopbackHTTPServer(Handler handler, bool reads = true) : handler_(std::move(handler)), reads_(reads) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::listen(fd_, 16) != 0) {
            ::close(fd_);
            throw std::runtime_error("LoopbackHTTPServer: cannot listen on loopback");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackHTTPServer() {
        stopping_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
        for (int client : held_) ::close(client);
    }
    LoopbackHTTPServer(const LoopbackHTTPServer&) = delete;
    LoopbackHTTPServer& operator=(const LoopbackHTTPServer&) = delete;

    int port() const { return port_; }
    // What has arrived so far of the latest request, and its size.
    std::string lastRequest() {
        std::lock_guard lock(mutex_);
        return last_;
    }
    std::size_t received() const { return received_.load(); }

    // Whether `bytes` hold a whole request: its head, and the body its
    // Content-Length gives or its chunked framing ends.
    static bool complete(const std::string& bytes) {
        const auto end = bytes.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        std::string head = bytes.substr(0, end + 2);
        std::transform(head.begin(), head.end(), head.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (const auto at = head.find("\r\ncontent-length:"); at != std::string::npos)
            return bytes.size() >= end + 4 + std::stoull(head.substr(at + 17));
        if (head.find("\r\ntransfer-encoding: chunked\r\n") != std::string::npos)
            return bytes.ends_with("\r\n0\r\n\r\n");
        return true;
    }

private:
    void serve() {
        while (!stopping_) {
            int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            if (!reads_) {
                held_.push_back(client);
                continue;
            }
            std::string request;
            {
                std::lock_guard lock(mutex_);
                last_.clear();
            }
            received_ = 0;
            char buffer[65536];
            while (!complete(request)) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
                std::lock_guard lock(mutex_);
                last_ = request;
                received_ = request.size();
            }
            const Answer answer = handler_(request);
            if (answer.hold_) {
                held_.push_back(client);
                continue;
            }
            if (answer.bytes_) sendAll(client, *answer.bytes_);
            ::close(client);
        }
    }
    // Sends until everything is sent or the peer is gone.
    static void sendAll(int client, std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    Handler handler_;
    bool reads_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> received_{0};
    std::thread thread_;
    std::mutex mutex_;
    std::string last_;
    std::vector<int> held_;
};

}  // namespace pelorin::testing
