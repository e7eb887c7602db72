/*
 * Checks the parsing of display values as plain tables, then the platform choice against a real
 * listening socket. The choice test replaces the process environment with a map and the plug-in
 * lookup with a flag, so the session running the tests does not supply the variables. A path where
 * nothing was created plays the server that is gone.
 */
#include "ui/window/DisplayProbe.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

TEST(DisplayProbe, ReadsDisplayValues) {
    struct Case {
        const char* display;
        std::optional<std::string> socket;
        std::optional<std::pair<std::string, int>> tcp;
    };
    // Each malformed value fails for its own reason: ":" has no number, "0" has no colon, ":x" has
    // no digit and ":99999999999" has more than six. "host/unix:0" parses, but its host is not
    // local, and the slash rules out TCP.
    const Case cases[] = {
        {":0", "/tmp/.X11-unix/X0", std::nullopt},
        {":12.1", "/tmp/.X11-unix/X12", std::nullopt},
        {"unix:3", "/tmp/.X11-unix/X3", std::nullopt},
        {"remote.example:2.0", std::nullopt, std::pair<std::string, int>{"remote.example", 6002}},
        {"", std::nullopt, std::nullopt},
        {":", std::nullopt, std::nullopt},
        {"0", std::nullopt, std::nullopt},
        {":x", std::nullopt, std::nullopt},
        {":99999999999", std::nullopt, std::nullopt},
        {"host/unix:0", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        EXPECT_EQ(DisplayProbe::x11SocketPath(c.display), c.socket);
        EXPECT_EQ(DisplayProbe::x11TcpEndpoint(c.display), c.tcp);
    }
}

// An absolute path needs no runtime folder, while a relative name gives none without one. An empty
// name gives none even when the folder is known.
TEST(DisplayProbe, FindsTheWaylandSocket) {
    EXPECT_EQ(DisplayProbe::waylandSocketPath("wayland-0", std::string("/run/user/7")), "/run/user/7/wayland-0");
    EXPECT_EQ(DisplayProbe::waylandSocketPath("/elsewhere/w", std::nullopt), "/elsewhere/w");
    EXPECT_EQ(DisplayProbe::waylandSocketPath("wayland-0", std::nullopt), std::nullopt);
    EXPECT_EQ(DisplayProbe::waylandSocketPath("", std::string("/run/user/7")), std::nullopt);
}

// A listening Unix socket in a private folder stands for a display server.
class ListeningSocket {
public:
    explicit ListeningSocket(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copying one byte less than the field holds keeps the last zero of the cleared address as
        // the terminator.
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        // Nothing ever calls accept(): a client's connect succeeds once the connection is queued.
        // The two cases that reach this socket fit in the backlog of 4.
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && ::listen(fd_, 4) == 0;
    }
    ~ListeningSocket() { ::close(fd_); }
    bool ok() const { return ok_; }

private:
    int fd_ = -1;
    bool ok_ = false;
};

TEST(DisplayProbe, ChoosesAPlatformOnlyForADisplayThatAnswers) {
    testing::TempFolder folder("display-probe");
    const std::string live = (folder.path() / "wayland-live").string();
    // Declared after the folder, the socket is destroyed first and so is closed before its folder
    // goes.
    ListeningSocket server(live);
    ASSERT_TRUE(server.ok());
    const std::string dead = (folder.path() / "wayland-dead").string();

    struct Case {
        const char* what;
        std::map<std::string, std::string> environment;
        bool waylandInstalled;
        std::optional<std::string> platform;
    };
    // Live and dead paths are absolute, so only the relative case sets XDG_RUNTIME_DIR. ":98765"
    // has five digits and passes the parser, so it fails at the connection, which relies on no
    // such X server running. "xcb" is not a name accepted without a probe, so with no display set
    // the result is none.
    const Case cases[] = {
        {"nothing set", {}, true, std::nullopt},
        {"a compositor that answers", {{"WAYLAND_DISPLAY", live}}, true, "wayland"},
        {"a compositor that answers, no plug-in", {{"WAYLAND_DISPLAY", live}}, false, std::nullopt},
        {"a socket nobody listens on", {{"WAYLAND_DISPLAY", dead}}, true, std::nullopt},
        {"a name relative to the runtime folder",
         {{"WAYLAND_DISPLAY", "wayland-live"}, {"XDG_RUNTIME_DIR", folder.path().string()}},
         true,
         "wayland"},
        {"an X display that is not there", {{"DISPLAY", ":98765"}}, true, std::nullopt},
        {"offscreen asked for", {{"QT_QPA_PLATFORM", "offscreen"}}, true, "offscreen"},
        {"xcb asked for without a display", {{"QT_QPA_PLATFORM", "xcb"}}, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto environment = [&c](const std::string& name) -> std::optional<std::string> {
            auto it = c.environment.find(name);
            if (it == c.environment.end()) return std::nullopt;
            return it->second;
        };
        // Every plug-in but "wayland" counts as installed, so the flag alone decides the case
        // without a plug-in.
        auto hasPlugin = [&c](const std::string& name) { return name != "wayland" || c.waylandInstalled; };
        EXPECT_EQ(DisplayProbe::usablePlatform(environment, hasPlugin), c.platform);
    }
}

}  // namespace
}  // namespace pelorin
