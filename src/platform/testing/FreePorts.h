#pragma once
// Free loopback ports for tests and benchmarks that start servers.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <random>

namespace pelorin::testing {

namespace detail {

inline bool portIsFree(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return free;
}

// The lowest port the kernel hands out by itself (to a server asking for
// port 0, or to a client's end of a connection).
inline int lowestEphemeralPort() {
    int low = 0;
    int high = 0;
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    if (range >> low >> high && low > 1024) return low;
    return 32768;
}

}  // namespace detail

// Two free ports side by side on loopback (the preview's and its refresh
// server's); the first is returned, 0 when none was found. They are taken
// below the range the kernel hands out by itself: a port from that range,
// free now, may be given to another test's server or connection before the
// program under test binds it, which then answers in its place.
inline int freePortPair() {
    const int high = detail::lowestEphemeralPort() - 2;
    const int low = high > 11024 ? high - 10000 : 1024;
    std::mt19937 pick(std::random_device{}());
    std::uniform_int_distribution<int> ports(low, high);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = ports(pick);
        if (detail::portIsFree(port) && detail::portIsFree(port + 1)) return port;
    }
    return 0;
}

}  // namespace pelorin::testing
