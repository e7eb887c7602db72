#include "markdown/ReadSandbox.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace pelorin {

namespace {

constexpr unsigned long long kFileAccess = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_EXECUTE;
// Only reading is kept to the rules: where the program writes is the
// caller's choice of its output path.
constexpr unsigned long long kHandled = kFileAccess | LANDLOCK_ACCESS_FS_READ_DIR;

// The system's programs, libraries and shared data, and the few files of
// /etc and /dev a program's start reads. Nothing of /proc: another
// process's environment and command line lie there.
const char* const kSystem[] = {
    "/usr",           "/bin",      "/sbin",     "/lib",         "/lib64",     "/etc/ld.so.cache",
    "/etc/localtime", "/dev/null", "/dev/zero", "/dev/urandom", "/dev/random"};

}  // namespace

bool ReadSandbox::available() {
    const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return version >= 1;
}

ReadSandbox::ReadSandbox(const std::vector<std::string>& readable) {
    std::vector<std::string> paths(std::begin(kSystem), std::end(kSystem));
    paths.insert(paths.end(), readable.begin(), readable.end());
    for (const std::string& path : paths) {
        if (path.empty()) continue;
        const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            continue;
        }
        rules_.push_back({fd, S_ISDIR(st.st_mode) ? kHandled : kFileAccess});
    }
}

ReadSandbox::~ReadSandbox() {
    for (const Rule& rule : rules_) ::close(rule.fd);
}

int ReadSandbox::enter() const {
    landlock_ruleset_attr attributes{};
    attributes.handled_access_fs = kHandled;
    const int ruleset =
        static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0));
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
        const bool allowed = allow(self, kHandled);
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
