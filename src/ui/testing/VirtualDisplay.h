#pragma once
// A private virtual X display for a test: Xvfb on a display number it
// chooses itself (-displayfd), ended with the object. valid() is false when
// Xvfb is missing or does not start. WindowManager runs openbox on one.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace pelorin::testing {

class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::string& screen = "1280x800x24") {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        // The write end becomes descriptor 3 of Xvfb (dup2 leaves it open
        // across exec), where Xvfb writes its display number.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        // The server's chatter goes nowhere, and it holds no pipe of ours.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::string screenArgument = screen;
        char* argv[] = {const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"), const_cast<char*>("3"),
                        const_cast<char*>("-screen"), const_cast<char*>("0"), screenArgument.data(),
                        const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), nullptr};
        if (::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (pid_ < 0) {
            ::close(fds[0]);
            return;
        }
        // Generous: a loaded machine may take a while to start a server.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::string number;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) continue;
            char c = 0;
            if (::read(fds[0], &c, 1) != 1) break;
            if (c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool valid() const { return !display_.empty(); }
    // The DISPLAY value (":N").
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// openbox managing a virtual display's windows, as a desktop's window
// manager frames them, while the object lives; running() is false when it
// is not installed.
class WindowManager {
public:
    explicit WindowManager(const std::string& display) {
        std::vector<std::string> environment{"DISPLAY=" + display};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("DISPLAY=", 0) != 0) environment.emplace_back(*e);
        std::vector<char*> envp;
        envp.reserve(environment.size() + 1);
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>("openbox"), nullptr};
        if (::posix_spawnp(&pid_, "openbox", &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~WindowManager() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

}  // namespace pelorin::testing
