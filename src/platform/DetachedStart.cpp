/*
 * Starts a program through a double fork: the caller checks the program and folder first, the
 * first child makes a new session and exits at once, and the second child becomes the program. The
 * caller therefore waits only for the short-lived first child, and the program is never its child
 * to reap. What allocates, such as the PATH lookup and the argument array, comes before the fork,
 * since a lock held by another thread at that moment stays locked in the child.
 */
#include "platform/DetachedStart.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/Process.h"

namespace pelorin {

bool startDetached(const std::vector<std::string>& argv, const std::string& workingFolder) {
    if (argv.empty()) return false;
    std::string program = argv[0];
    if (program.find('/') == std::string::npos) {
        const char* path = std::getenv("PATH");
        program = Process::findExecutable(program, path ? path : "/usr/bin:/bin");
        if (program.empty()) return false;
    }
    if (::access(program.c_str(), X_OK) != 0) return false;
    if (!workingFolder.empty()) {
        struct stat folderStatus {};
        if (::stat(workingFolder.c_str(), &folderStatus) != 0 || !S_ISDIR(folderStatus.st_mode)) return false;
    }
    // The pointers borrow the strings in `argv`, which outlives both forks; execv needs the null
    // at the end to find where the arguments stop.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const char* folder = workingFolder.empty() ? nullptr : workingFolder.c_str();
    int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    pid_t child = ::fork();
    if (child < 0) {
        if (devNull >= 0) ::close(devNull);
        return false;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        ::setsid();
        // The program is then not the session's leader, so opening a terminal cannot make it the
        // controlling one.
        if (::fork() != 0) ::_exit(0);
        execDetachedChild(devNull, folder, program.c_str(), args.data(), 127);
    }
    if (devNull >= 0) ::close(devNull);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void execDetachedChild(int devNull, const char* folder, const char* program, char* const* args, int folderFailure) {
    if (devNull >= 0) {
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
    }
    ::close_range(3, ~0U, 0);  // nothing of ours, our sockets above all
    ::signal(SIGPIPE, SIG_DFL);
    if (folder && ::chdir(folder) != 0) ::_exit(folderFailure);
    ::execv(program, args);
    ::_exit(127);
}

}  // namespace pelorin
