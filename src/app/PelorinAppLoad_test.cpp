// The real application under bursts of clients.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/testing/PelorinAppFixture.h"

namespace pelorin {
namespace {

class PelorinAppLoadTest : public PelorinAppTest {
protected:
    // Starts a connect without waiting; the errno of a refusal, or 0 when
    // the connection was made or is pending in the listen queue.
    int connectNonBlocking(int& fd) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return errno;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath().c_str(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return 0;
        return errno == EINPROGRESS ? 0 : errno;
    }
};

// A burst of clients that arrives while the application cannot accept (here:
// stopped) waits in the listen queue instead of being refused with EAGAIN,
// and every one of them is answered once the application runs again.
TEST_F(PelorinAppLoadTest, ABurstOfConnectsWaitsInTheListenQueue) {
    start();
    ASSERT_EQ(::kill(app_->pid(), SIGSTOP), 0);
    constexpr int kClients = 200;
    std::vector<int> sockets;
    std::map<int, int> refusals;  // errno -> count
    for (int i = 0; i < kClients; ++i) {
        int fd = -1;
        if (int error = connectNonBlocking(fd)) {
            ++refusals[error];
            if (fd >= 0) ::close(fd);
        } else {
            sockets.push_back(fd);
        }
    }
    ::kill(app_->pid(), SIGCONT);
    EXPECT_TRUE(refusals.empty()) << refusals.size() << " kinds of refusal; EAGAIN: " << refusals[EAGAIN];

    const std::string request = "GET /v1/status HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    int answered = 0;
    for (int fd : sockets) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        timeval timeout{60, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            std::string reply;
            char buffer[4096];
            ssize_t n;
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, static_cast<std::size_t>(n));
            // The server serves a bounded number of connections at once and
            // may answer the rest "busy"; either is an answer.
            if (reply.rfind("HTTP/1.1 200", 0) == 0 || reply.rfind("HTTP/1.1 503", 0) == 0) ++answered;
        }
        ::close(fd);
    }
    EXPECT_EQ(answered, static_cast<int>(sockets.size()));
}

}  // namespace
}  // namespace pelorin
