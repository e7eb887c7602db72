#include "platform/ReadSandbox.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

// Rights of later kernels than the headers may know.
#ifndef LANDLOCK_ACCESS_FS_REFER
#define LANDLOCK_ACCESS_FS_REFER (1ULL << 13)
#endif
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif
#ifndef LANDLOCK_ACCESS_FS_RESOLVE_UNIX
#define LANDLOCK_ACCESS_FS_RESOLVE_UNIX (1ULL << 16)
#endif
#ifndef LANDLOCK_ACCESS_NET_BIND_TCP
#define LANDLOCK_ACCESS_NET_BIND_TCP (1ULL << 0)
#endif
#ifndef LANDLOCK_ACCESS_NET_CONNECT_TCP
#define LANDLOCK_ACCESS_NET_CONNECT_TCP (1ULL << 1)
#endif
#ifndef LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET
#define LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET (1ULL << 0)
#endif
#ifndef LANDLOCK_SCOPE_SIGNAL
#define LANDLOCK_SCOPE_SIGNAL (1ULL << 1)
#endif

namespace pelorin {

namespace {

constexpr unsigned long long kFileRead = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_EXECUTE;
constexpr unsigned long long kRead = kFileRead | LANDLOCK_ACCESS_FS_READ_DIR;
// Writing to a file, and making, removing and moving what a folder holds.
constexpr unsigned long long kFileWrite = LANDLOCK_ACCESS_FS_WRITE_FILE;
constexpr unsigned long long kFolderWrite = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                                            LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                                            LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                                            LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
                                            LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;

// The system's programs, libraries and shared data, and the few files of
// /etc and /dev a program's start reads. Nothing of /proc: another
// process's environment and command line lie there.
const char* const kSystem[] = {
    "/usr",           "/bin",      "/sbin",     "/lib",         "/lib64",     "/etc/ld.so.cache",
    "/etc/localtime", "/dev/null", "/dev/zero", "/dev/urandom", "/dev/random"};

// What the runtimes of the build's tools (node, the Dart VM) read besides:
// the certificates node loads, and how many processors and how much memory
// the machine and the process's control group have.
const char* const kToolRuntime[] = {"/etc/ssl",       "/etc/ca-certificates",   "/etc/pki",
                                    "/sys/fs/cgroup", "/proc/cpuinfo",          "/proc/stat",
                                    "/proc/meminfo",  "/sys/devices/system/cpu"};

// Where every tool may write.
const char* const kToolWritable[] = {"/dev/null"};

// The ruleset's attributes as later kernels know them; the headers may
// know only the first field.
struct RulesetAttributes {
    unsigned long long handledAccessFs = 0;
    unsigned long long handledAccessNet = 0;
    unsigned long long scoped = 0;
};

long kernelVersion() {
    const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return version < 0 ? 0 : version;
}

// Connecting to a socket by its path (version 9), and the scopes of
// version 6: abstract sockets and signals of processes outside the tool's.
void addKernelScopes(long version, unsigned long long& handled, unsigned long long& scoped) {
    if (version >= 9) handled |= LANDLOCK_ACCESS_FS_RESOLVE_UNIX;
    if (version >= 6) scoped |= LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET | LANDLOCK_SCOPE_SIGNAL;
}

}  // namespace

std::string ToolRules::encoded() const {
    std::string text;
    const auto put = [&](char kind, const std::string& path) {
        if (!text.empty()) text += '\n';
        text += kind;
        for (const char c : path) {
            if (c == '%')
                text += "%25";
            else if (c == '\n')
                text += "%0A";
            else
                text += c;
        }
    };
    for (const std::string& path : readable) put('r', path);
    for (const std::string& path : writable) put('w', path);
    for (const std::string& path : readOnly) put('p', path);
    for (const std::string& path : hidden) put('h', path);
    return text;
}

ToolRules ToolRules::decoded(std::string_view text) {
    ToolRules rules;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty()) continue;
        std::string path;
        for (std::size_t i = 1; i < line.size(); ++i) {
            if (line.compare(i, 3, "%25") == 0) {
                path += '%';
                i += 2;
            } else if (line.compare(i, 3, "%0A") == 0) {
                path += '\n';
                i += 2;
            } else {
                path += line[i];
            }
        }
        if (line.front() == 'r')
            rules.readable.push_back(std::move(path));
        else if (line.front() == 'w')
            rules.writable.push_back(std::move(path));
        else if (line.front() == 'p')
            rules.readOnly.push_back(std::move(path));
        else if (line.front() == 'h')
            rules.hidden.push_back(std::move(path));
    }
    return rules;
}

long ReadSandbox::version() {
    const long version = kernelVersion();
    const char* cap = std::getenv("PELORIN_TOOL_LANDLOCK_ABI");
    if (!cap || !*cap) return version;
    char* end = nullptr;
    const long most = std::strtol(cap, &end, 10);
    if (*end != '\0' || most < 0) return version;
    return most < version ? most : version;
}

bool ReadSandbox::available() { return version() >= 1; }

void ReadSandbox::add(const std::string& path, unsigned long long folderAccess,
                      unsigned long long fileAccess) {
    if (path.empty()) return;
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return;
    }
    rules_.push_back({fd, (S_ISDIR(st.st_mode) ? folderAccess : fileAccess) & handled_});
}

ReadSandbox::ReadSandbox(const std::vector<std::string>& readable) : handled_(kRead) {
    addKernelScopes(version(), handled_, scoped_);
    for (const char* path : kSystem) add(path, kRead, kFileRead);
    for (const std::string& path : readable) add(path, kRead, kFileRead);
}

ReadSandbox::ReadSandbox(const ToolRules& rules) : handled_(kRead | kFolderWrite) {
    const long version = ReadSandbox::version();
    addKernelScopes(version, handled_, scoped_);
    // No build tool needs the network.
    if (version >= 4) handledNet_ = LANDLOCK_ACCESS_NET_BIND_TCP | LANDLOCK_ACCESS_NET_CONNECT_TCP;
    // Moving a file from one folder to another, and cutting a file short,
    // are kept to the rules where the kernel knows them (a kernel that does
    // not know moves across folders refuses them all).
    if (version >= 2) handled_ |= LANDLOCK_ACCESS_FS_REFER;
    if (version >= 3) handled_ |= LANDLOCK_ACCESS_FS_TRUNCATE;
    const unsigned long long fileWrite = kFileWrite | LANDLOCK_ACCESS_FS_TRUNCATE;
    const unsigned long long folderWrite =
        kFolderWrite | LANDLOCK_ACCESS_FS_REFER | LANDLOCK_ACCESS_FS_TRUNCATE;
    for (const char* path : kSystem) add(path, kRead, kFileRead);
    for (const char* path : kToolRuntime) add(path, kRead, kFileRead);
    for (const std::string& path : rules.readable) add(path, kRead, kFileRead);
    for (const char* path : kToolWritable) add(path, kRead | folderWrite, kFileRead | fileWrite);
    for (const std::string& path : rules.writable) add(path, kRead | folderWrite, kFileRead | fileWrite);
}

ReadSandbox::~ReadSandbox() {
    for (const Rule& rule : rules_) ::close(rule.fd);
}

int ReadSandbox::enter() const {
    RulesetAttributes attributes;
    attributes.handledAccessFs = handled_;
    attributes.handledAccessNet = handledNet_;
    attributes.scoped = scoped_;
    // Only as much of the attributes as the rules use: an older kernel
    // refuses fields it does not know.
    const std::size_t size = scoped_       ? sizeof attributes
                             : handledNet_ ? offsetof(RulesetAttributes, scoped)
                                           : offsetof(RulesetAttributes, handledAccessNet);
    const int ruleset = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, size, 0));
    if (ruleset < 0) return errno;
    const auto allow = [&](int fd, unsigned long long access) {
        landlock_path_beneath_attr beneath{};
        beneath.allowed_access = access;
        beneath.parent_fd = fd;
        return ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) == 0;
    };
    for (const Rule& rule : rules_) {
        if (!allow(rule.fd, rule.access)) {
            const int e = errno;
            ::close(ruleset);
            return e;
        }
    }
    // The program's own /proc entry (its status, its threads): the same
    // process after exec.
    const int self = ::open("/proc/self", O_PATH | O_CLOEXEC);
    if (self >= 0) {
        const bool allowed = allow(self, kRead);
        const int e = errno;
        ::close(self);
        if (!allowed) {
            ::close(ruleset);
            return e;
        }
    }
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::syscall(SYS_landlock_restrict_self, ruleset, 0) != 0) {
        const int e = errno;
        ::close(ruleset);
        return e;
    }
    ::close(ruleset);
    return 0;
}

}  // namespace pelorin
