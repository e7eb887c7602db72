#pragma once
// Whether this process can show a window: a display server named by the
// environment (DISPLAY for X11, WAYLAND_DISPLAY for Wayland) that accepts a
// connection, or an explicitly chosen platform that needs none (offscreen).
// Asked before the widget application object is made, because making one
// for a display that is not there ends the process.
#include <functional>
#include <optional>
#include <string>

namespace pelorin {

class DisplayProbe {
public:
    using Environment = std::function<std::optional<std::string>(const std::string& name)>;

    // The process's own environment.
    static Environment processEnvironment();

    // The platform plug-in to use ("xcb", "wayland", or what QT_QPA_PLATFORM
    // names), or none when no display can be reached. `hasPlugin` says
    // whether a plug-in of that name is installed.
    static std::optional<std::string> usablePlatform(const Environment& environment,
                                                     const std::function<bool(const std::string&)>& hasPlugin);

    // The X11 server's socket for a DISPLAY value (":0", "unix:1.0",
    // ":2.1"); none for a remote display ("host:0") or a malformed value.
    static std::optional<std::string> x11SocketPath(const std::string& display);
    // The TCP endpoint (host, port) for a remote DISPLAY value ("host:0").
    static std::optional<std::pair<std::string, int>> x11TcpEndpoint(const std::string& display);
    // The Wayland compositor's socket for a WAYLAND_DISPLAY value: an
    // absolute path as it is, a name inside XDG_RUNTIME_DIR.
    static std::optional<std::string> waylandSocketPath(const std::string& waylandDisplay,
                                                        const std::optional<std::string>& runtimeDir);

    // Whether something listens on the Unix socket `path` (or on the
    // abstract socket of that name, as X servers also offer).
    static bool unixSocketAccepts(const std::string& path, bool tryAbstract);
    static bool tcpAccepts(const std::string& host, int port);
};

}  // namespace pelorin
