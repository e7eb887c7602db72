#pragma once
// What the application keeps its build tools from: each part of a tool's
// confinement, whether this machine gives it (through the kernel's Landlock
// rules or, where those lack it, the namespaces the tools' launcher makes),
// and the names of those it does not, for the log and for `pelorin status`.
#include <string>
#include <vector>

namespace pelorin {

struct ToolConfinement {
    // Reads and writes outside the tool's rules.
    bool files = false;
    // Connections to sockets named by a path (the agent socket, a session
    // bus's socket) made outside the tool's own run.
    bool pathSockets = false;
    // Connections to abstract sockets (a session bus by abstract address).
    bool abstractSockets = false;
    // Signals to processes outside the tool's run.
    bool signals = false;
    // The network, by any protocol (the kernel's rules alone keep a tool
    // from TCP only, which does not count).
    bool network = false;
    // Processes the tool starts end with its run.
    bool processes = false;
    // Version control's folders and the project's settings files stay
    // read-only where the tool may otherwise write.
    bool versionControl = false;

    // What this machine gives, probed once.
    static const ToolConfinement& offered();
    // What the launcher enforces with the kernel's Landlock rules of
    // `landlockVersion` (0: none, and then nothing), when it can make
    // namespaces or not; nothing without the launcher.
    static ToolConfinement with(bool launcher, long landlockVersion, bool namespaces);

    // The names of the parts not given ("network", "signals" ...), in a
    // fixed order; empty when the tools are kept to every part.
    std::vector<std::string> missing() const;
    // One line for the log: what the tools are kept from, and what not.
    std::string summary() const;
};

}  // namespace pelorin
