#pragma once
// Pausing file watching while a git client or a terminal is in front: when
// one of those (as the preferences ask) becomes the active application,
// watching pauses; when any other application becomes active, a pause made
// this way ends. A pause the user made is never lifted by this. Names of
// applications are the class of their windows, compared without regard to
// case. Main thread only.
#include <functional>
#include <set>
#include <string>

namespace pelorin {

class AutoPause {
public:
    static constexpr const char* onVersionControlAppsKey = "autoPauseOnVCApps";
    static constexpr const char* onTerminalKey = "autoPauseOnTerminal";

    // Lower-case window classes.
    static const std::set<std::string>& versionControlApps();
    static const std::set<std::string>& terminalApps();

    struct Settings {
        bool onVersionControlApps = false;
        bool onTerminal = false;
    };

    // `paused` reads whether watching is paused; `setPaused` changes it.
    AutoPause(std::function<bool()> paused, std::function<void(bool)> setPaused);

    // An application came to the front.
    void applicationActivated(const std::string& windowClass, const Settings& settings);
    // Watching paused or resumed, whoever did it.
    void pauseChanged(bool paused);

private:
    std::function<bool()> paused_;
    std::function<void(bool)> setPaused_;
    bool lastPauseWasAutomatic_ = false;
};

}  // namespace pelorin
