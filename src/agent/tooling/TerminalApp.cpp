/*
 * Keeps one fixed table of terminal programs and answers from it which are present, how each is
 * started and how a menu names them. installed() walks known() and pairs a terminal with the path
 * that Process::findExecutable gives, and hasChoice() takes such a list. arguments() leaves out
 * the program itself, so the caller has to put that in front.
 */
#include "agent/tooling/TerminalApp.h"

#include "platform/Process.h"

namespace pelorin {

const std::vector<TerminalApp>& TerminalApp::known() {
    // Built once, on the first call, and returned by reference for the life of the program.
    // installed() keeps the order of these rows.
    static const std::vector<TerminalApp> terminals{
        {Kind::gnomeTerminal, "GNOME Terminal", "gnome-terminal"},
        {Kind::konsole, "Konsole", "konsole"},
        {Kind::kitty, "kitty", "kitty"},
        {Kind::alacritty, "Alacritty", "alacritty"},
        {Kind::wezterm, "WezTerm", "wezterm"},
        {Kind::xterm, "XTerm", "xterm"},
        {Kind::systemDefault, "Terminal", "x-terminal-emulator"},
    };
    return terminals;
}

std::vector<std::string> TerminalApp::arguments(const std::string& folder,
                                                const std::vector<std::string>& command) const {
    std::vector<std::string> args;
    // The terminal's own options come first and the command last, since "--" or "-e" hands what
    // follows to the program to run. Kitty needs neither: for /p and {"claude"} it gets
    // --directory, /p, claude.
    switch (kind) {
        case Kind::gnomeTerminal:
            args = {"--working-directory=" + folder, "--"};
            break;
        case Kind::konsole:
            args = {"--workdir", folder, "-e"};
            break;
        case Kind::kitty:
            args = {"--directory", folder};
            break;
        case Kind::alacritty:
            args = {"--working-directory", folder, "-e"};
            break;
        case Kind::wezterm:
            args = {"start", "--cwd", folder, "--"};
            break;
        // These two take the working folder from the process.
        case Kind::xterm:
        case Kind::systemDefault:
            args = {"-e"};
            break;
    }
    args.insert(args.end(), command.begin(), command.end());
    return args;
}

std::vector<InstalledTerminal> TerminalApp::installed(const std::string& searchPath) {
    std::vector<InstalledTerminal> found;
    for (const TerminalApp& terminal : known()) {
        std::string path = Process::findExecutable(terminal.program, searchPath);
        if (!path.empty()) found.push_back({terminal, path});
    }
    return found;
}

// An empty list, or one with just the system terminal, gives false; a single kitty is enough for
// true.
bool TerminalApp::hasChoice(const std::vector<InstalledTerminal>& terminals) {
    for (const InstalledTerminal& t : terminals)
        if (!t.terminal.isSystemTerminal()) return true;
    return false;
}

std::string TerminalApp::menuTitle(const std::string& agent, const TerminalApp& terminal, bool amongSeveral) {
    return amongSeveral ? agent + " in " + terminal.name : agent;
}

}  // namespace pelorin
