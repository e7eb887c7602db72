#pragma once
// Whether a process talking to one of the application's own doors (the agent
// socket, the scripting service on the bus) is one of the application's build
// tools, or was started by one: such a process shares the user's uid, so the
// uid alone does not tell it from the user's own client.
//
// A process is the application's when, walking from it up its parents
// through /proc, one of them (itself included) runs the tool launcher, or
// leads a process group one of them belongs to, or (when the caller names
// the application's pid) is a direct child of the application: a tool the
// launcher became, a warm tool. The application itself is not refused. Each parent
// is read and then confirmed still the child's parent, so that a parent that
// ends during the walk, and the pid another process takes after it, are never
// taken for it; a process whose own entry cannot be read is not served.
#include <sys/types.h>

#include <string>

namespace pelorin {

struct ToolAncestry {
    enum class Kind {
        outside,     // not started by the application
        tool,        // the launcher, or something a launcher started
        own,         // something the application started itself
        unreadable,  // gone, or its entry in /proc could not be read
    };
    Kind kind = Kind::outside;
    // The peer, and the process that decided (the launcher, the application's
    // child) where one did.
    pid_t process = 0;
    pid_t found = 0;
    // Unreadable because this process had no descriptor left to read
    // with: a passing want of its own, not a fact of the peer's, so the
    // peer is neither served nor remembered as refused.
    bool outOfDescriptors = false;

    bool refused() const { return kind != Kind::outside; }
    // For the log: which process, and why it is not served.
    std::string description() const;

    // The process with this pid. `pidfd` (or -1) refers to the same process
    // and confirms it did not end (leaving its pid to another) during the
    // walk. `launcherPath` is the tool launcher's program (empty: none) and
    // `application` the pid whose descendants are its own (0: none).
    static ToolAncestry of(pid_t pid, int pidfd, const std::string& launcherPath, pid_t application);
    // The same with this process's launcher (Process::childLauncherPath).
    static ToolAncestry of(pid_t pid, pid_t application);
    // The peer of a connected Unix socket, taken from the kernel's record of
    // who connected.
    static ToolAncestry ofSocketPeer(int socket, pid_t application);
};

}  // namespace pelorin
