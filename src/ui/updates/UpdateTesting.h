/*
 * Lets update tests watch the driver and feed it over real TLS. RecordingScreens turns each call
 * into a line of text in order of arrival. The server runs one thread that takes a connection,
 * reads the request head and answers from the tables the test has filled, one client at a time.
 * Those tables and the request log are shared under a mutex, while the stop and release flags are
 * atomic so that the waiting loops can read them without it.
 */
#pragma once
// For the tests of updates: screens that record what the driver asks of
// them, the signing key of the feed's tests, and a loopback HTTPS server that serves fixed bodies by path and
// records each request's head.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QProcess>
#include <QString>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/IgnoredSignals.h"
#include "platform/testing/TestSigningKey.h"
#include "ui/updates/UpdateDriver.h"

namespace pelorin::testing {

class RecordingScreens : public UpdateScreens {
public:
    void setCanCheckForUpdates(bool can) override { calls.push_back(can ? "can check" : "cannot check"); }
    void showStatus(UpdateStatusWindowMode mode) override { calls.push_back(std::string("status ") + caseName(mode)); }
    void closeStatus() override { calls.push_back("close status"); }
    void showUpdate(const UpdateItem& item) override {
        // The whole item is kept because the recorded line carries only its display version.
        shownItems.push_back(item);
        calls.push_back("update " + item.displayVersion);
    }
    void closeUpdate() override { calls.push_back("close update"); }
    void openWebsite() override { calls.push_back("website"); }
    // The answer is given before this call returns, so a test has to set automaticAnswer before
    // the driver asks.
    void askAutomaticChecks(std::function<void(bool)> answer) override {
        calls.push_back("ask automatic");
        answer(automaticAnswer);
    }
    // The whole line has to match: "status" alone doesn't find a recorded status call with its
    // mode name.
    bool showed(const std::string& call) const {
        for (const std::string& c : calls)
            if (c == call) return true;
        return false;
    }
    std::vector<std::string> calls;
    std::vector<UpdateItem> shownItems;
    bool automaticAnswer = true;
};

// Serves `bodies` by path over TLS on 127.0.0.1 with a certificate made
// for that address (cert.pem in `folder`, which the test trusts).
class LoopbackHTTPSServer {
public:
    explicit LoopbackHTTPSServer(const std::filesystem::path& folder) : folder_(folder) {
        QProcess make;
        make.setWorkingDirectory(QString::fromStdString(folder.string()));
        // The key is written without a passphrase so that it loads unattended. The address stands
        // in subjectAltName because that is where TLS clients look for an IP address.
        make.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                               "-keyout", "key.pem", "-out", "cert.pem", "-days", "2", "-subj", "/CN=127.0.0.1",
                               "-addext", "subjectAltName=IP:127.0.0.1"});
        if (!make.waitForStarted() || !make.waitForFinished(60000) || make.exitCode() != 0)
            throw std::runtime_error("no certificate could be made");
        context_ = SSL_CTX_new(TLS_server_method());
        if (SSL_CTX_use_certificate_file(context_, (folder / "cert.pem").c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_use_PrivateKey_file(context_, (folder / "key.pem").c_str(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("the certificate could not be loaded");
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays 0, which lets the system choose a free one, so tests running side by side
        // don't collide. getsockname then reads the chosen port back for address().
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::listen(fd_, 16) != 0)
            throw std::runtime_error("the server could not listen");
        port_ = ntohs(address.sin_port);
        // The thread starts last, when the socket is listening and every member it reads is
        // constructed. A failure thrown earlier therefore leaves no running thread behind.
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackHTTPSServer() {
        // The flag is set first so that the accept loop and a held or trickled answer can notice
        // it. The socket and the TLS context are released only after the join, as the thread uses
        // both until then.
        stopping_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
        SSL_CTX_free(context_);
    }
    LoopbackHTTPSServer(const LoopbackHTTPSServer&) = delete;
    LoopbackHTTPSServer& operator=(const LoopbackHTTPSServer&) = delete;

    // A second call for the same path replaces the body. An answer already under way keeps its old
    // one, since it works from a copy.
    void serve(const std::string& path, std::string body) {
        std::lock_guard lock(mutex_);
        bodies_[path] = std::move(body);
    }
    // Sends the first `bytes` of the path's body, then holds the rest back
    // until release() (or the server ends).
    void holdAfter(const std::string& path, std::size_t bytes) {
        std::lock_guard lock(mutex_);
        // The count covers bytes of the body only; the head is sent in any case.
        held_[path] = bytes;
    }
    // This frees all held paths at once and stays in force: the flag is never set back, so later
    // requests aren't held either.
    void release() { released_ = true; }
    // Sends the path's answer a byte at a time, a few a second, as a server
    // that never quite stalls.
    void trickle(const std::string& path) {
        std::lock_guard lock(mutex_);
        trickled_.insert(path);
    }
    std::string address(const std::string& path) const {
        // The path follows the port directly, so it has to begin with a slash, and it must match
        // the key given to serve.
        return "https://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::string certificate() const { return (folder_ / "cert.pem").string(); }
    // The heads of the requests read so far.
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve() {
        while (!stopping_) {
            pollfd p{fd_, POLLIN, 0};
            // A timeout and an error both lead back to the loop condition, so an idle server looks
            // at the stop flag about every 100 ms.
            if (::poll(&p, 1, 100) <= 0) continue;
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            SSL* ssl = SSL_new(context_);
            SSL_set_fd(ssl, client);
            // A client that rejects the certificate fails the handshake and leaves no entry in
            // requests(); its connection is still freed below.
            if (SSL_accept(ssl) == 1) answer(ssl);
            SSL_shutdown(ssl);
            SSL_free(ssl);
            ::close(client);
        }
    }
    void answer(SSL* ssl) {
        std::string head;
        char buffer[4096];
        // The head may arrive in several pieces, so reading goes on until its closing blank line.
        while (head.find("\r\n\r\n") == std::string::npos) {
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0) return;
            head.append(buffer, static_cast<std::size_t>(n));
        }
        head.resize(head.find("\r\n\r\n") + 4);
        // For "GET /feed.xml HTTP/1.1" start is 4 and the path is "/feed.xml". A query would
        // remain part of the path and of the lookup.
        const std::size_t start = head.find(' ') + 1;
        const std::string path = head.substr(start, head.find(' ', start) - start);
        std::optional<std::string> body;
        std::optional<std::size_t> hold;
        bool trickled = false;
        {
            // Everything needed is copied under the lock, which ends before the sending, so a held
            // answer doesn't block a test that calls serve or requests meanwhile.
            std::lock_guard lock(mutex_);
            requests_.push_back(head);
            if (auto found = bodies_.find(path); found != bodies_.end()) body = found->second;
            if (auto found = held_.find(path); found != held_.end()) hold = found->second;
            trickled = trickled_.count(path) != 0;
        }
        const std::string reply = body ? "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body->size()) +
                                             "\r\nConnection: close\r\n\r\n" + *body
                                       : std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: "
                                                     "close\r\n\r\n");
        // With a head of 60 bytes, a body of 100 and a hold after 10, this is 160 - 100 + 10 = 70.
        // Without a hold it equals the reply's size, which the loop never reaches inside its body.
        const std::size_t heldAt = hold && body ? reply.size() - body->size() + *hold : reply.size();
        std::size_t sent = 0;
        while (sent < reply.size()) {
            if (sent == heldAt)
                while (!released_ && !stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // The first stretch ends exactly at the hold point, so the equality test above is met
            // even when a write sends less than asked.
            std::size_t end = sent < heldAt ? heldAt : reply.size();
            if (trickled && body) {
                // The head at once, then the body, byte by byte.
                const std::size_t headSize = reply.size() - body->size();
                if (stopping_) return;
                if (sent >= headSize) std::this_thread::sleep_for(std::chrono::milliseconds(250));
                // The trickle replaces the stretch chosen above: the head goes out whole, then one
                // byte for each wait of 250 ms.
                end = sent >= headSize ? sent + 1 : headSize;
            }
            const int n = SSL_write(ssl, reply.data() + sent, static_cast<int>(std::min<std::size_t>(end - sent, 1 << 20)));
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

    // A client that goes away mid-answer must not end the test program.
    IgnoringSIGPIPE ignoringSIGPIPE_;
    std::filesystem::path folder_;
    SSL_CTX* context_ = nullptr;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    // Guards bodies_, held_, trickled_ and requests_; mutable so that the const requests() can
    // lock it.
    mutable std::mutex mutex_;
    std::map<std::string, std::string> bodies_;
    std::map<std::string, std::size_t> held_;
    std::set<std::string> trickled_;
    std::atomic<bool> released_{false};
    std::vector<std::string> requests_;
};

}  // namespace pelorin::testing
