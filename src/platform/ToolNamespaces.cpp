#include "platform/ToolNamespaces.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

namespace pelorin {

namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool writeFile(const char* path, const char* text, std::size_t size) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, text, size) == static_cast<ssize_t>(size);
    ::close(fd);
    return written;
}

// "ID ID 1": the id stays itself inside. Allocates nothing, so that the
// probe may run it in a child of a process with threads.
bool mapOne(const char* path, unsigned id) {
    char digits[16];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + id % 10);
        id /= 10;
    } while (id != 0);
    char line[40];
    std::size_t size = 0;
    for (int copy = 0; copy < 2; ++copy) {
        for (std::size_t i = count; i > 0; --i) line[size++] = digits[i - 1];
        line[size++] = ' ';
    }
    line[size++] = '1';
    return writeFile(path, line, size);
}

// Leaves this process in new namespaces of `flags`: as the superuser
// directly where it may, otherwise inside a user namespace of its own where
// it keeps its user and group.
int unshareAs(int flags) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    // A superuser without the right to (in a container, say) still may in
    // a user namespace of its own.
    if (uid == 0 && ::unshare(flags) == 0) return 0;
    if (::unshare(flags | CLONE_NEWUSER) != 0) return errno;
    if (!writeFile("/proc/self/setgroups", "deny", 4) || !mapOne("/proc/self/uid_map", uid) ||
        !mapOne("/proc/self/gid_map", gid))
        return errno ? errno : EPERM;
    return 0;
}

// The flags of the mount that holds `path` which a remount must keep (a
// user namespace may not clear them).
unsigned long keptFlags(const std::string& path) {
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0) return 0;
    unsigned long flags = 0;
    if (st.f_flag & ST_NOSUID) flags |= MS_NOSUID;
    if (st.f_flag & ST_NODEV) flags |= MS_NODEV;
    if (st.f_flag & ST_NOEXEC) flags |= MS_NOEXEC;
    if (st.f_flag & ST_NOATIME) flags |= MS_NOATIME;
    if (st.f_flag & ST_NODIRATIME) flags |= MS_NODIRATIME;
    if (st.f_flag & ST_RELATIME) flags |= MS_RELATIME;
    return flags;
}

int mountReadOnly(const std::string& path) {
    if (::mount(path.c_str(), path.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) return errno;
    if (::mount(nullptr, path.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY | keptFlags(path),
                nullptr) != 0)
        return errno;
    return 0;
}

int cover(const std::string& path) {
    if (::mount("none", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_RDONLY,
                "size=4k,mode=0") != 0)
        return errno;
    return 0;
}

}  // namespace

ToolNamespaces::Needs ToolNamespaces::needs(const ToolRules& rules, long landlockVersion) {
    Needs needs;
    for (const std::string& path : rules.readOnly)
        if (exists(path)) needs.mounts = true;
    // Connecting to a socket by its path is kept to the rules from
    // version 9 on.
    if (landlockVersion < 9)
        for (const std::string& path : rules.hidden)
            if (exists(path)) needs.mounts = needs.covers = true;
    // The kernel's rules keep a tool from TCP only (and from abstract
    // sockets from version 6 on): a network namespace of its own holds no
    // other host by any protocol, and none of the desktop's abstract sockets.
    needs.network = true;
    return needs;
}

bool ToolNamespaces::available() {
    static const bool available = [] {
        const pid_t child = ::fork();
        if (child < 0) return false;
        if (child == 0) {
            if (unshareAs(CLONE_NEWNS | CLONE_NEWNET) != 0) ::_exit(1);
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(1);
            ::_exit(0);
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }();
    return available;
}

int ToolNamespaces::enter(const ToolRules& rules, Needs needs) {
    if (!needs.any()) return 0;
    const int flags = (needs.mounts ? CLONE_NEWNS : 0) | (needs.network ? CLONE_NEWNET : 0);
    if (const int error = unshareAs(flags); error != 0) {
        // A system that lets no user make namespaces (as available() finds):
        // the tool gets what the kernel's rules give.
        if (error == EPERM || error == EINVAL || error == ENOSPC || error == EUSERS || error == ENOSYS ||
            error == EACCES)
            return 0;
        return error;
    }
    if (!needs.mounts) return 0;
    // Nothing mounted here reaches the application's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return errno;
    for (const std::string& path : rules.readOnly)
        if (exists(path))
            if (const int error = mountReadOnly(path); error != 0) return error;
    if (needs.covers)
        for (const std::string& path : rules.hidden)
            if (exists(path))
                if (const int error = cover(path); error != 0) return error;
    return 0;
}

}  // namespace pelorin
