#pragma once
// The terminal programs Pelorin can start an agent session in, and which of
// them this machine has. Each is started with the project folder as its
// working folder and the program to run as separate arguments, never as one
// shell string.
#include <string>
#include <vector>

namespace pelorin {

struct InstalledTerminal;

struct TerminalApp {
    enum class Kind { gnomeTerminal, konsole, kitty, alacritty, wezterm, xterm, systemDefault };

    Kind kind = Kind::systemDefault;
    std::string name;     // shown in menus
    std::string program;  // looked up in PATH

    // In menu order; the system's default terminal comes last.
    static const std::vector<TerminalApp>& known();
    // The Debian alternative that names the user's chosen terminal.
    bool isSystemTerminal() const { return kind == Kind::systemDefault; }

    // The arguments (after the program) that open a window running
    // `command` (program and its arguments) in `folder`.
    std::vector<std::string> arguments(const std::string& folder,
                                       const std::vector<std::string>& command) const;

    // The known terminals found as executable files in the colon-separated
    // search path, in table order.
    static std::vector<InstalledTerminal> installed(const std::string& searchPath);
    // At least one of them is not the system terminal.
    static bool hasChoice(const std::vector<InstalledTerminal>& terminals);
    // "Claude Code in kitty" when there is a choice of terminals, else
    // "Claude Code".
    static std::string menuTitle(const std::string& agent, const TerminalApp& terminal, bool amongSeveral);

    bool operator==(const TerminalApp&) const = default;
};

struct InstalledTerminal {
    TerminalApp terminal;
    std::string path;  // the program as found
    bool operator==(const InstalledTerminal&) const = default;
};

}  // namespace pelorin
