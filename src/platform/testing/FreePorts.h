#pragma once
// Free loopback ports for tests and benchmarks that start servers.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace pelorin::testing {

// Two free ports side by side on loopback (the preview's and its refresh
// server's); the first is returned, 0 when none was found.
inline int freePortPair() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(fd);
            continue;
        }
        const int port = ntohs(address.sin_port);
        ::close(fd);
        int next = ::socket(AF_INET, SOCK_STREAM, 0);
        address.sin_port = htons(static_cast<std::uint16_t>(port + 1));
        const bool free = port < 65534 && ::bind(next, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(next);
        if (free) return port;
    }
    return 0;
}

}  // namespace pelorin::testing
