/*
 * Runs one service process behind a socket and exchanges one request and reply at a time with it.
 * call() holds callMutex_ for the whole exchange, and ensureRunning and endService rely on that.
 * stateMutex_ guards pid_ and fd_ for short moments only, so pid() and stop() work while a call is
 * blocked. Where both are needed, callMutex_ is taken first.
 */
#include "pipeline/MarkdownServiceConnection.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "markdown/MarkdownWire.h"
#include "pipeline/SocketChild.h"

extern char** environ;

namespace pelorin {

MarkdownServiceConnection::MarkdownServiceConnection(std::string servicePath)
    : servicePath_(std::move(servicePath)) {}

// Waits for a call in progress, then lets the service end by itself before killing it.
MarkdownServiceConnection::~MarkdownServiceConnection() {
    std::lock_guard call(callMutex_);
    endService(false);
}

int MarkdownServiceConnection::pid() const {
    std::lock_guard state(stateMutex_);
    return pid_;
}

// Only sends the signal. Reaping the process and clearing pid_ and fd_ is left to the call in
// progress or, when there is none, to the next call or the destructor.
void MarkdownServiceConnection::stop() {
    std::lock_guard state(stateMutex_);
    if (pid_ > 0) ::kill(pid_, SIGKILL);
}

// With callMutex_ held.
void MarkdownServiceConnection::endService(bool kill) {
    int pid = 0;
    {
        std::lock_guard state(stateMutex_);
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        pid = pid_;
        if (kill && pid > 0) ::kill(pid, SIGKILL);
    }
    if (pid <= 0) return;
    // Without its socket the service ends by itself; give it a moment.
    int status = 0;
    bool reaped = false;
    // Up to 200 rounds of 10 ms, about 2 s. ECHILD means there is no such child left to wait for,
    // which counts as ended.
    for (int i = 0; i < 200 && !reaped; ++i) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        reaped = done == pid || (done < 0 && errno == ECHILD);
        if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!reaped) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    std::lock_guard state(stateMutex_);
    pid_ = 0;
}

// With callMutex_ held.
bool MarkdownServiceConnection::ensureRunning(std::string& why) {
    int pid, fd;
    {
        std::lock_guard state(stateMutex_);
        pid = pid_;
        fd = fd_;
    }
    if (pid > 0) {
        // An idle service has nothing to say: anything readable is its end.
        int status = 0;
        pollfd p{fd, POLLIN, 0};
        const bool exited = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!exited && ::poll(&p, 1, 0) == 0) return true;
        if (exited) {
            // waitpid has already reaped this process. With pid_ still set, endService would
            // signal and wait for a number the system may have given to another process.
            std::lock_guard state(stateMutex_);
            pid_ = 0;
        }
        endService(true);
    }

    SocketChild::Failure failure;
    std::optional<SocketChild> child = SocketChild::spawn(servicePath_, {"pelorin-markdown"}, {}, &failure);
    if (!child) {
        why = failure.beforeStarting ? std::string(std::strerror(failure.error))
                                     : "\"" + servicePath_ + "\": " + std::strerror(failure.error);
        return false;
    }
    std::lock_guard state(stateMutex_);
    pid_ = child->pid;
    fd_ = child->fd;
    return true;
}

MarkdownServiceConnection::Answer MarkdownServiceConnection::call(const std::string& request,
                                                                  std::chrono::milliseconds timeLimit) {
    std::lock_guard call(callMutex_);
    Answer answer;
    if (!ensureRunning(answer.detail)) {
        answer.failure = Failure::launchFailed;
        return answer;
    }
    int fd;
    {
        std::lock_guard state(stateMutex_);
        fd = fd_;
    }
    // Taken after ensureRunning, so starting the service doesn't use up the request's time.
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    MarkdownWire::Status status = MarkdownWire::writeFrame(fd, request);
    std::string reply;
    if (status == MarkdownWire::Status::ok) status = MarkdownWire::readFrame(fd, reply, deadline);
    switch (status) {
        case MarkdownWire::Status::ok:
            answer.reply = std::move(reply);
            return answer;
        case MarkdownWire::Status::timedOut:
            answer.failure = Failure::timedOut;
            break;
        // This includes a service killed by stop() during the exchange.
        default:
            answer.failure = Failure::died;
            break;
    }
    // The service is in an unknown state: the next request gets a new one.
    endService(true);
    return answer;
}

}  // namespace pelorin
