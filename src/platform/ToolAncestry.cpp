#include "platform/ToolAncestry.h"

#include "platform/Process.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>

namespace pelorin {

namespace {

#ifndef SO_PEERPIDFD
constexpr int SO_PEERPIDFD = 77;
#endif

// The fields of /proc/<pid>/stat the walk needs.
struct Entry {
    pid_t parent = 0;
    pid_t group = 0;
};

std::string procPath(pid_t pid, const char* leaf) { return "/proc/" + std::to_string(pid) + "/" + leaf; }

// Set when a read failed for want of a descriptor (of this process or the
// system's).
thread_local bool ranOutOfDescriptors = false;

std::optional<Entry> readEntry(pid_t pid) {
    const int fd = ::open(procPath(pid, "stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE) ranOutOfDescriptors = true;
        return std::nullopt;
    }
    char buffer[1024];
    ssize_t n;
    do {
        n = ::read(fd, buffer, sizeof buffer - 1);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0) return std::nullopt;
    const std::string text(buffer, static_cast<std::size_t>(n));
    // The command's name comes in parentheses and may hold anything, ")"
    // and spaces included: the fields start after the last ")".
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    const char* at = text.c_str() + close + 1;
    char state = 0;
    long parent = 0, group = 0;
    if (std::sscanf(at, " %c %ld %ld", &state, &parent, &group) != 3) return std::nullopt;
    return Entry{static_cast<pid_t>(parent), static_cast<pid_t>(group)};
}

// The program a process runs, as its path and as the file behind it.
struct Program {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;
};

Program programOf(const std::string& exe) {
    Program program;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(exe.c_str(), buffer, sizeof buffer - 1);
    if (n > 0) {
        program.path.assign(buffer, static_cast<std::size_t>(n));
        // A program replaced on disk since it started is named so.
        constexpr std::string_view deleted = " (deleted)";
        if (program.path.ends_with(deleted)) program.path.resize(program.path.size() - deleted.size());
    }
    struct stat st {};
    if (::stat(exe.c_str(), &st) == 0) {
        program.device = st.st_dev;
        program.inode = st.st_ino;
        program.known = true;
    }
    return program;
}

class Walk {
public:
    Walk(const std::string& launcherPath, pid_t application) : application_(application) {
        if (launcherPath.empty()) return;
        char* resolved = ::realpath(launcherPath.c_str(), nullptr);
        launcher_.path = resolved ? resolved : launcherPath;
        std::free(resolved);
        struct stat st {};
        if (::stat(launcher_.path.c_str(), &st) == 0) {
            launcher_.device = st.st_dev;
            launcher_.inode = st.st_ino;
            launcher_.known = true;
        }
        hasLauncher_ = true;
    }

    bool runsLauncher(pid_t pid) const {
        if (!hasLauncher_ || pid <= 0) return false;
        const Program program = programOf(procPath(pid, "exe"));
        if (!program.path.empty() && program.path == launcher_.path) return true;
        return program.known && launcher_.known && program.device == launcher_.device &&
               program.inode == launcher_.inode;
    }

    // A group's id stays its leader's pid, and is no other process's, for
    // as long as the group has a member: a leader still there is the one.
    // A process its parent left behind keeps its group.
    void noteGroup(pid_t group) {
        if (group <= 0 || launcherGroup_ || !groups_.insert(group).second) return;
        if (runsLauncher(group)) launcherGroup_ = group;
    }

    ToolAncestry run(pid_t peer, int pidfd) {
        ToolAncestry result;
        result.process = peer;
        const auto decided = [&](ToolAncestry::Kind kind, pid_t found) {
            result.kind = kind;
            result.found = found;
            return result;
        };
        if (peer <= 0) return decided(ToolAncestry::Kind::unreadable, peer);
        std::optional<Entry> entry = readEntry(peer);
        if (!entry) return decided(ToolAncestry::Kind::unreadable, peer);
        if (runsLauncher(peer)) return decided(ToolAncestry::Kind::tool, peer);
        noteGroup(entry->group);
        // The peer's pid was still its own while it was read.
        if (pidfd >= 0 && !stillRunning(pidfd)) return decided(ToolAncestry::Kind::unreadable, peer);

        pid_t child = peer;
        bool hidden = false;
        // Pids are far fewer than this; a chain longer is a fault.
        for (int steps = 0; steps < 100000; ++steps) {
            const pid_t parent = entry->parent;
            // The top, or a parent outside this pid namespace.
            if (parent <= 0)
                return launcherGroup_ ? decided(ToolAncestry::Kind::tool, launcherGroup_) : result;
            if (application_ > 0 && parent == application_) return decided(ToolAncestry::Kind::own, child);
            const std::optional<Entry> parentEntry = readEntry(parent);
            const bool launcher = parentEntry && runsLauncher(parent);
            // What was read is the parent's only if the child still has it:
            // a child whose parent ended has another one by now.
            const std::optional<Entry> again = readEntry(child);
            if (!again) {
                if (child == peer) return decided(ToolAncestry::Kind::unreadable, peer);
                // An ancestor that ended: its children went to another
                // parent, which the walk takes up from the peer again.
                child = peer;
                entry = readEntry(peer);
                if (!entry) return decided(ToolAncestry::Kind::unreadable, peer);
                continue;
            }
            if (again->parent != parent) {
                entry = again;
                continue;
            }
            if (!parentEntry) {  // a parent of another user's, hidden from us
                hidden = true;
                break;
            }
            if (launcher) return decided(ToolAncestry::Kind::tool, parent);
            noteGroup(parentEntry->group);
            child = parent;
            entry = parentEntry;
        }
        if (launcherGroup_) return decided(ToolAncestry::Kind::tool, launcherGroup_);
        return hidden ? result : decided(ToolAncestry::Kind::unreadable, peer);
    }

    static bool stillRunning(int pidfd) {
        return ::syscall(SYS_pidfd_send_signal, pidfd, 0, nullptr, 0) == 0 || errno == EPERM;
    }

private:
    pid_t application_;
    Program launcher_;
    bool hasLauncher_ = false;
    std::set<pid_t> groups_;
    pid_t launcherGroup_ = 0;
};

}  // namespace

std::string ToolAncestry::description() const {
    std::string who = "process " + std::to_string(process);
    switch (kind) {
        case Kind::outside:
            return who + " was not started by Pelorin.";
        case Kind::tool:
            return who + (found == process ? " is one of Pelorin's build tools."
                                           : " was started by a build tool of Pelorin's (through process " +
                                                 std::to_string(found) + ").");
        case Kind::own:
            return who + " was started by Pelorin itself (through process " + std::to_string(found) + ").";
        case Kind::unreadable:
            return who + " could not be looked up, so where it comes from is not known.";
    }
    return who;
}

ToolAncestry ToolAncestry::of(pid_t pid, int pidfd, const std::string& launcherPath, pid_t application) {
    Walk walk(launcherPath, application);
    if (application > 0 && pid == application) {
        ToolAncestry self;
        self.process = pid;
        return self;
    }
    ranOutOfDescriptors = false;
    ToolAncestry result = walk.run(pid, pidfd);
    // A parent that could not be read for want of a descriptor is not one
    // hidden from us: nothing is known of the peer.
    if (ranOutOfDescriptors) {
        result.kind = Kind::unreadable;
        result.found = 0;
        result.outOfDescriptors = true;
    }
    return result;
}

ToolAncestry ToolAncestry::of(pid_t pid, pid_t application) {
    const int pidfd = pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1;
    ToolAncestry result = of(pid, pidfd, Process::childLauncherPath(), application);
    if (pidfd >= 0) ::close(pidfd);
    return result;
}

ToolAncestry ToolAncestry::ofSocketPeer(int socket, pid_t application) {
    ucred cred{};
    socklen_t length = sizeof cred;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) {
        ToolAncestry unknown;
        unknown.kind = Kind::unreadable;
        return unknown;
    }
    // The kernel's own handle on the process that connected, where it gives
    // one; else one taken now, which holds the pid from here on.
    int pidfd = -1;
    length = sizeof pidfd;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &length) != 0) pidfd = -1;
    if (pidfd < 0 && cred.pid > 0) pidfd = static_cast<int>(::syscall(SYS_pidfd_open, cred.pid, 0));
    ToolAncestry result = of(cred.pid, pidfd, Process::childLauncherPath(), application);
    if (pidfd >= 0) ::close(pidfd);
    return result;
}

}  // namespace pelorin
