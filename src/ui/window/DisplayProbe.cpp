/*
 * Finds a Qt platform plug-in that can work here by connecting to the display server the
 * environment names. usablePlatform() leads: it turns the variables into a socket path or a TCP
 * endpoint with the parsing helpers, then tries to connect. A successful connection is closed at
 * once, as only the answer matters. Environment and plug-in lookup come in as functions, so the
 * choice can be run against made-up values.
 */
#include "ui/window/DisplayProbe.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace pelorin {

namespace {

// The display number of "[host]:N[.screen]", and the host part.
std::optional<std::pair<std::string, int>> splitDisplay(const std::string& display) {
    // The last colon divides host and number, so a host part may hold colons itself.
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    std::string host = display.substr(0, colon);
    std::string rest = display.substr(colon + 1);
    if (const std::size_t dot = rest.find('.'); dot != std::string::npos) rest.resize(dot);
    // Six digits at most keep the number at 999999 or less, so neither the sum below nor adding
    // 6000 for the port can overflow an int.
    if (rest.empty() || rest.size() > 6) return std::nullopt;
    int number = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return std::make_pair(std::move(host), number);
}

bool connectUnix(const std::string& path, bool abstract) {
    // Zeroing the address matters twice: it supplies the terminator after a file path and the
    // leading zero byte that marks an abstract name.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (path.empty() || path.size() + offset >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    // An abstract name is measured by length alone, so it counts the leading byte but no
    // terminator. For "/tmp/.X11-unix/X0", 17 characters, both forms add 18 to the offset of
    // sun_path.
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() +
                                                    (abstract ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

DisplayProbe::Environment DisplayProbe::processEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        // An unset variable gives none, while one set to nothing gives an empty string; callers
        // have to handle both.
        if (!value) return std::nullopt;
        return std::string(value);
    };
}

std::optional<std::string> DisplayProbe::x11SocketPath(const std::string& display) {
    auto parts = splitDisplay(display);
    if (!parts || !(parts->first.empty() || parts->first == "unix")) return std::nullopt;
    return "/tmp/.X11-unix/X" + std::to_string(parts->second);
}

std::optional<std::pair<std::string, int>> DisplayProbe::x11TcpEndpoint(const std::string& display) {
    auto parts = splitDisplay(display);
    if (!parts || parts->first.empty() || parts->first == "unix") return std::nullopt;
    // "host/unix:0" and the like are not TCP.
    if (parts->first.find('/') != std::string::npos) return std::nullopt;
    // X11 display N listens on TCP port 6000 + N, so "remote.example:2.0" gives port 6002.
    return std::make_pair(parts->first, 6000 + parts->second);
}

std::optional<std::string> DisplayProbe::waylandSocketPath(const std::string& waylandDisplay,
                                                           const std::optional<std::string>& runtimeDir) {
    if (waylandDisplay.empty()) return std::nullopt;
    if (waylandDisplay.front() == '/') return waylandDisplay;
    // A relative name has no meaning without the runtime folder, so the result is none rather than
    // a path in the current folder.
    if (!runtimeDir || runtimeDir->empty()) return std::nullopt;
    return *runtimeDir + "/" + waylandDisplay;
}

bool DisplayProbe::unixSocketAccepts(const std::string& path, bool tryAbstract) {
    return connectUnix(path, false) || (tryAbstract && connectUnix(path, true));
}

bool DisplayProbe::tcpAccepts(const std::string& host, int port) {
    addrinfo hints{};
    // The family stays unspecified, so IPv4 and IPv6 addresses may both come back; the socket type
    // avoids repeats of an address for other types.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
    bool connected = false;
    // Addresses are tried in turn until one connects. The connect is blocking, so a host that does
    // not answer holds the caller until the system gives up.
    for (addrinfo* a = found; a && !connected; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        connected = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return connected;
}

std::optional<std::string> DisplayProbe::usablePlatform(const Environment& environment,
                                                        const std::function<bool(const std::string&)>& hasPlugin) {
    // A platform chosen outright is taken as it is when it needs no
    // display server; for one that does, the server is probed below.
    if (auto chosen = environment("QT_QPA_PLATFORM"); chosen && !chosen->empty()) {
        // Options after a colon are cut off, so "vnc:size=800x600" is looked up and returned as
        // "vnc".
        const std::string name = chosen->substr(0, chosen->find(':'));
        if (name == "offscreen" || name == "minimal" || name == "vnc" || name == "linuxfb" || name == "eglfs")
            return hasPlugin(name) ? std::optional<std::string>(name) : std::nullopt;
    }
    // Wayland comes before X11, so a session that offers both gets "wayland" if its plug-in is
    // installed and its socket answers.
    if (auto wayland = environment("WAYLAND_DISPLAY"); wayland && hasPlugin("wayland")) {
        if (auto path = waylandSocketPath(*wayland, environment("XDG_RUNTIME_DIR"));
            path && unixSocketAccepts(*path, false))
            return std::string("wayland");
    }
    if (auto display = environment("DISPLAY"); display && hasPlugin("xcb")) {
        // A DISPLAY value yields a socket path or a TCP endpoint, never both, so only one of these
        // two probes connects.
        if (auto path = x11SocketPath(*display); path && unixSocketAccepts(*path, true)) return std::string("xcb");
        if (auto endpoint = x11TcpEndpoint(*display); endpoint && tcpAccepts(endpoint->first, endpoint->second))
            return std::string("xcb");
    }
    return std::nullopt;
}

}  // namespace pelorin
