#pragma once
// The widget application object of a run with a window, made only when a
// display can be reached: making one for a display that is not there ends
// the process. Sets the look (the Fusion style) and leaves quitting to the
// application's own quit sequence, not to the last window closing.
#include <memory>
#include <string>

namespace pelorin {

class WindowedApplication {
public:
    // Null when no display can be reached; `argc` and `argv` must outlive it.
    static std::unique_ptr<WindowedApplication> makeIfDisplayAvailable(int& argc, char** argv);
    // Always makes one, on the platform named (for tests: "offscreen").
    static std::unique_ptr<WindowedApplication> make(int& argc, char** argv, const std::string& platform);
    ~WindowedApplication();
    WindowedApplication(const WindowedApplication&) = delete;
    WindowedApplication& operator=(const WindowedApplication&) = delete;

    // Whether a platform plug-in of this name ("xcb", "offscreen") is installed.
    static bool hasPlatformPlugin(const std::string& name);

private:
    WindowedApplication(int& argc, char** argv, const std::string& platform);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pelorin
