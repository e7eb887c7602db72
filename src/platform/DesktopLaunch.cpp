/*
 * Starts a program through a watcher process and turns an early failure into a sentence for the
 * user. start resolves the program and forks the watcher, which forks the program, polls for its
 * end and writes one int to a pipe. A detached thread reads that int and passes a bad status
 * through notFound or failed to report, which posts to the main loop. The installed reporter is
 * shared between threads, so it is read and replaced under one mutex.
 */
#include "platform/DesktopLaunch.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

#include "platform/DetachedStart.h"
#include "platform/MainLoop.h"
#include "platform/Process.h"

namespace pelorin {

namespace {

std::mutex& reporterMutex() {
    static std::mutex mutex;
    return mutex;
}

// Hold reporterMutex while using the returned reference; the lock is not taken here.
DesktopLaunch::Reporter& installedReporter() {
    static DesktopLaunch::Reporter reporter;
    return reporter;
}

std::string programName(const std::string& program) {
    const std::size_t slash = program.rfind('/');
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

// What the watcher writes back: the program's status, or "still running".
constexpr int kStillRunning = -1;

}  // namespace

DesktopLaunch::Report DesktopLaunch::notFound(const std::string& program, const std::string& what,
                                              const std::string& application) {
    const std::string cause = application + " \"" + programName(program) + "\" not found";
    if (!application.empty())
        return {"Nothing Could Be Opened",
                "Pelorin could not open " + what + " in " + application + ": its program \"" +
                    programName(program) +
                    "\" was not found. Install it again, or choose another application.",
                cause};
    return {"Nothing Could Be Opened",
            "Pelorin could not open " + what + ": the program \"" + programName(program) +
                "\" was not found. Install it (it comes with the desktop's utilities, such as xdg-utils), "
                "then try again.",
            cause};
}

DesktopLaunch::Report DesktopLaunch::failed(const std::string& program, int status, const std::string& what,
                                            const std::string& application) {
    std::string why;
    // Undoes the watcher's encoding of signals: 143 is read as signal 15, while 3 is an ordinary
    // exit status.
    if (status > 128)
        why = "was ended by signal " + std::to_string(status - 128);
    else
        why = "ended with status " + std::to_string(status);
    const std::string name = programName(program);
    const std::string cause = application + " \"" + name + "\" " + why;
    if (!application.empty())
        return {"Nothing Could Be Opened",
                "Pelorin could not open " + what + " in " + application + ": \"" + name + "\" " + why +
                    ". Check that " + application +
                    " works when started on its own, or choose another application.",
                cause};
    // These meanings belong to the xdg tools' own exit codes, so they are added for those two
    // names only, and only when no application was chosen.
    if (name == "xdg-open" || name == "xdg-email") {
        if (status == 3)
            why += ", which means that no program is set to open it";
        else if (status == 4)
            why += ", which means that the program set to open it failed";
    }
    return {"Nothing Could Be Opened",
            "Pelorin could not open " + what + ": \"" + name + "\" " + why +
                ". Check that a web browser (or, for mail, a mail program) is installed and chosen as the "
                "default in the desktop's settings.",
            cause};
}

void DesktopLaunch::setReporter(Reporter reporter) {
    std::lock_guard lock(reporterMutex());
    installedReporter() = std::move(reporter);
}

void DesktopLaunch::report(const Report& report) {
    MainLoop::post([report] {
        Reporter reporter;
        {
            std::lock_guard lock(reporterMutex());
            // Copied under the lock but called outside it, so a reporter may itself call
            // setReporter without a deadlock.
            reporter = installedReporter();
        }
        if (reporter)
            reporter(report);
        else
            std::cout << report.title << ": " << report.text << std::endl;
    });
}

bool DesktopLaunch::start(const Request& request) {
    if (request.argv.empty()) return false;
    std::string program = request.argv.front();
    if (program.find('/') == std::string::npos) {
        const char* path = std::getenv("PATH");
        program = Process::findExecutable(program, path ? path : "/usr/bin:/bin");
    }
    // An empty result from the PATH lookup and a file that may not be executed both end in the
    // same "not found" report.
    if (program.empty() || ::access(program.c_str(), X_OK) != 0) {
        report(notFound(request.argv.front(), request.what, request.application));
        return false;
    }
    // Built before the fork, since allocating memory in the child of a threaded process could hang
    // on a lock another thread held. The pointers refer to the request's strings, and the first
    // stays the name as requested, not the resolved path.
    std::vector<char*> args;
    args.reserve(request.argv.size() + 1);
    for (const std::string& a : request.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int status[2];
    // Close-on-exec keeps the program from holding the write end, which would keep the reader
    // below from seeing the pipe close.
    if (::pipe2(status, O_CLOEXEC) != 0) return false;
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const long watchMs = static_cast<long>(request.watchTime.count());
    const char* folder = request.workingFolder.empty() ? nullptr : request.workingFolder.c_str();

    const pid_t watcher = ::fork();
    if (watcher < 0) {
        ::close(status[0]);
        ::close(status[1]);
        if (devNull >= 0) ::close(devNull);
        return false;
    }
    if (watcher == 0) {
        // The watcher: only async-signal-safe calls from here on. It starts
        // the program in a new session and waits a while for its end.
        ::setsid();
        const pid_t opener = ::fork();
        if (opener == 0) execDetachedChild(devNull, folder, program.c_str(), args.data(), 126);
        // Nothing of ours stays open here either but the way back.
        if (status[1] > 3) ::close_range(3, static_cast<unsigned>(status[1] - 1), 0);
        ::close_range(static_cast<unsigned>(status[1] + 1), ~0U, 0);
        int result = kStillRunning;
        // Shares the value 127 with the shell's "command not found", so a failed second fork is
        // reported through notFound.
        if (opener < 0) result = 127;
        // Checks every 20 ms: a watch time of 3000 ms allows up to 151 checks. When time runs out,
        // the result remains "still running".
        for (long waited = 0; opener > 0 && waited <= watchMs; waited += 20) {
            int raw = 0;
            const pid_t done = ::waitpid(opener, &raw, WNOHANG);
            if (done == opener) {
                // Folds both ways of ending into one int: exit 3 gives 3, an end by signal 15
                // gives 143.
                result = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                break;
            }
            if (done < 0 && errno != EINTR) break;
            ::poll(nullptr, 0, 20);
        }
        // The program, if still running, is adopted by init when we leave.
        ssize_t ignored = ::write(status[1], &result, sizeof result);
        (void)ignored;
        ::_exit(0);
    }
    ::close(status[1]);
    if (devNull >= 0) ::close(devNull);
    // Captures copies, because the thread can outlive both this call and the caller's request.
    std::thread([watcher, readEnd = status[0], program, what = request.what,
                 application = request.application] {
        int result = kStillRunning;
        ssize_t got = -1;
        do {
            // Blocks until the watcher writes or is gone; in the latter case the read gives 0
            // bytes and nothing is reported.
            got = ::read(readEnd, &result, sizeof result);
        } while (got < 0 && errno == EINTR);
        ::close(readEnd);
        int raw = 0;
        // Reaps the watcher, which would otherwise remain as a zombie. The program itself is not
        // our child and is not waited for here.
        while (::waitpid(watcher, &raw, 0) < 0 && errno == EINTR) {
        }
        if (got != static_cast<ssize_t>(sizeof result) || result == kStillRunning || result == 0) return;
        report(result == 127 ? notFound(program, what, application)
                             : failed(program, result, what, application));
    }).detach();
    // True means that the watcher was forked; a failure of the program itself arrives later
    // through report.
    return true;
}

}  // namespace pelorin
