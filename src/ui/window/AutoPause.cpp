/*
 * Decides, each time an application comes to the front, whether watching should pause or resume.
 * The pause itself is kept elsewhere, read and changed through two callbacks; here is only the
 * mark that the pause was automatic. The owner must report changes through pauseChanged, which is
 * what clears that mark.
 */
#include "ui/window/AutoPause.h"

#include <algorithm>
#include <cctype>

namespace pelorin {

const std::set<std::string>& AutoPause::versionControlApps() {
    static const std::set<std::string> apps = {
        "gitg",        "org.gnome.gitg", "gitkraken",  "smartgit",       "sublime_merge", "github desktop",
        "git-cola",    "gitahead",       "guitar",     "gittyup",        "qgit",          "git-gui",
        "gitk",        "lazygit",        "gitbutler",  "com.gitbutler.app", "fork",
    };
    return apps;
}

const std::set<std::string>& AutoPause::terminalApps() {
    static const std::set<std::string> apps = {
        "gnome-terminal-server", "gnome-terminal", "org.gnome.console", "kgx",       "org.gnome.ptyxis",
        "ptyxis",                "konsole",        "org.kde.konsole",   "xterm",     "uxterm",
        "urxvt",                 "alacritty",      "kitty",             "wezterm",   "org.wezfurlong.wezterm",
        "foot",                  "tilix",          "terminator",        "xfce4-terminal", "mate-terminal",
        "lxterminal",            "qterminal",      "st-256color",       "com.mitchellh.ghostty", "ghostty",
    };
    return apps;
}

AutoPause::AutoPause(std::function<bool()> paused, std::function<void(bool)> setPaused)
    : paused_(std::move(paused)), setPaused_(std::move(setPaused)) {}

void AutoPause::applicationActivated(const std::string& windowClass, const Settings& settings) {
    // With both settings off even an automatic pause stays, until an activation with one of them
    // on.
    if (!settings.onVersionControlApps && !settings.onTerminal) return;
    std::string name = windowClass;
    // tolower needs a non-negative value, hence the unsigned char.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    const bool listed = (settings.onVersionControlApps && versionControlApps().count(name) > 0) ||
                        (settings.onTerminal && terminalApps().count(name) > 0);
    const bool paused = paused_();
    if (listed) {
        // A pause already there keeps its origin: one made by hand is not marked automatic.
        if (paused) return;
        lastPauseWasAutomatic_ = true;
        setPaused_(true);
    } else if (paused && lastPauseWasAutomatic_) {
        setPaused_(false);
    }
}

void AutoPause::pauseChanged(bool paused) {
    // A report of true leaves the mark alone, as it also follows an automatic pause.
    if (!paused) lastPauseWasAutomatic_ = false;
}

}  // namespace pelorin
