// pelorin-child: how pelorin-app starts its tools, so that a tool still at
// work when the application ends, and what the tool started, end with it,
// even when the application is killed outright.
//
//   pelorin-child PARENT-PID PROGRAM ARGV0 [ARGUMENT...]
//   pelorin-child --exec PROGRAM ARGV0 [ARGUMENT...]
//
// Runs PROGRAM (a full path) with ARGV0 and the arguments, in the
// environment it was given, as its own child, and stays beside it as its
// supervisor. The launcher leads a process group (the application starts it
// as the leader of a new one), which the program and whatever the program
// starts share unless they leave it. When the thread of the application that
// started the launcher ends, the application killed outright included, the
// launcher kills that whole group, itself with it; should the launcher be
// killed itself, the program is killed too. When the program ends, the
// launcher ends the same way: with its exit code, or by its signal.
//
// Signals the application sends to the group are for the program: the
// launcher blocks every one it can, so that only the program decides how to
// take them; one that comes while the launcher starts, before the program
// exists, is handed on to the program as it starts. The launcher keeps none
// of the program's standard streams open, so that the pipes behind them
// close when the program's side closes. Exits with 127 when the program
// cannot be started.
//
// A tool of the build comes with its rules in $PELORIN_TOOL_RULES (what it
// may read and write, see ReadSandbox): the launcher takes the variable out
// of the environment and keeps the program to those rules from its start,
// or does not start it when the kernel refuses them. Where the kernel keeps
// no such rules the program runs without them. What the kernel's rules
// leave open the launcher closes with namespaces where it can (see
// ToolNamespaces). With --exec the launcher does only that and then becomes
// the program (a warm tool the application supervises itself), which the
// kernel kills when the thread of the application that started it ends.
//
// Nothing a tool of the build starts outlives it: the launcher takes in
// every process of the tool's that loses its parent (it is their
// subreaper), and when the tool ends, or the application, it kills all that
// are left, a process that left the group or the session included.
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ReadSandbox.h"
#include "platform/ToolNamespaces.h"

namespace {

// What the kernel sends the launcher when the application's thread that
// started it ends. The application sends its children no real-time signals.
int parentEndedSignal() { return SIGRTMAX; }

int fail(const char* what) {
    std::fprintf(stderr, "pelorin-child: %s: %s\n", what, std::strerror(errno));
    return 127;
}

// Ends this process the way the program ended.
int endLike(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (!WIFSIGNALED(status)) return 127;
    const int signal = WTERMSIG(status);
    // The program's core dump, if any, is already written.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    std::signal(signal, SIG_DFL);
    ::kill(::getpid(), signal);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    ::sigprocmask(SIG_UNBLOCK, &one, nullptr);
    // A signal whose default is not to end a process.
    return 128 + signal;
}

// The rules the environment brings, opened, and the namespaces they need.
struct Confinement {
    pelorin::ToolRules rules;
    std::optional<pelorin::ReadSandbox> sandbox;
    pelorin::ToolNamespaces::Needs namespaces;
};

// None when the environment brings no rules. The variable is gone from the
// environment after.
std::unique_ptr<Confinement> takeRules() {
    const char* text = std::getenv(pelorin::ToolRules::kVariable);
    if (!text) return nullptr;
    auto confinement = std::make_unique<Confinement>();
    confinement->rules = pelorin::ToolRules::decoded(text);
    ::unsetenv(pelorin::ToolRules::kVariable);
    const long version = pelorin::ReadSandbox::version();
    if (version >= 1) confinement->sandbox.emplace(confinement->rules);
    confinement->namespaces = pelorin::ToolNamespaces::needs(confinement->rules, version);
    return confinement;
}

// In the program's process, right before exec.
void keepTo(const std::unique_ptr<Confinement>& confinement, const char* program) {
    if (!confinement) return;
    int error = pelorin::ToolNamespaces::enter(confinement->rules, confinement->namespaces);
    if (error == 0 && confinement->sandbox) error = confinement->sandbox->enter();
    if (error != 0) {
        std::fprintf(stderr, "cannot keep \"%s\" to the files it may use: %s\n", program,
                     std::strerror(error));
        ::_exit(127);
    }
}

// The launcher's children now: the program, and the processes of the
// program's that lost their parent.
std::vector<pid_t> children() {
    std::vector<pid_t> found;
    const std::string own = std::to_string(::getpid());
    if (std::FILE* file = std::fopen(("/proc/self/task/" + own + "/children").c_str(), "re")) {
        long pid = 0;
        while (std::fscanf(file, "%ld", &pid) == 1) found.push_back(static_cast<pid_t>(pid));
        std::fclose(file);
        return found;
    }
    // A kernel without that list: each process's parent, from its status.
    DIR* proc = ::opendir("/proc");
    if (!proc) return found;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        std::FILE* stat = std::fopen(("/proc/" + std::string(entry->d_name) + "/stat").c_str(), "re");
        if (!stat) continue;
        char line[1024];
        const std::size_t got = std::fread(line, 1, sizeof line - 1, stat);
        std::fclose(stat);
        line[got] = '\0';
        // "PID (NAME) STATE PPID ...": the name may hold anything.
        const char* close = std::strrchr(line, ')');
        long parent = 0;
        char state = 0;
        if (close && std::sscanf(close + 1, " %c %ld", &state, &parent) == 2 && parent == ::getpid())
            found.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return found;
}

// Kills every process left of the program's, and waits for them. Those
// whose parent is killed come to the launcher, and are killed in turn.
void endDescendants() {
    for (;;) {
        for (const pid_t child : children()) ::kill(child, SIGKILL);
        int status = 0;
        if (::waitpid(-1, &status, 0) < 0 && errno == ECHILD) return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--exec") == 0) {
        // A warm tool ends with the application, even one killed outright:
        // the end of its socket alone does not end a tool that is busy (a
        // compile that never finishes reads no more).
        const pid_t parent = ::getppid();
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) return 127;
        const std::unique_ptr<Confinement> rules = takeRules();
        keepTo(rules, argv[2]);
        ::execv(argv[2], argv + 3);
        std::fprintf(stderr, "cannot start \"%s\": %s\n", argv[2], std::strerror(errno));
        return 127;
    }
    if (argc < 4) {
        std::fputs(
            "usage: pelorin-child PARENT-PID PROGRAM ARGV0 [ARGUMENT...]\n"
            "       pelorin-child --exec PROGRAM ARGV0 [ARGUMENT...]\n",
            stderr);
        return 127;
    }
    const pid_t parent = static_cast<pid_t>(std::strtol(argv[1], nullptr, 10));

    sigset_t every, original;
    sigfillset(&every);
    if (::sigprocmask(SIG_SETMASK, &every, &original) != 0) return fail("cannot block signals");
    sigset_t watched;
    sigemptyset(&watched);
    sigaddset(&watched, SIGCHLD);
    sigaddset(&watched, parentEndedSignal());
    const int signals = ::signalfd(-1, &watched, SFD_CLOEXEC);
    if (signals < 0) return fail("cannot watch signals");
    if (::prctl(PR_SET_PDEATHSIG, parentEndedSignal()) != 0) return fail("cannot follow the application");
    // The application ended before the line above took effect.
    if (::getppid() != parent) return 127;
    // Killing "the group" below must never reach the application's own.
    if (::getpgrp() != ::getpid() && ::setpgid(0, 0) != 0) return fail("cannot lead a process group");
    const std::unique_ptr<Confinement> rules = takeRules();
    // What a tool of the build starts and leaves behind comes to the
    // launcher, which ends it with the tool.
    const bool endsAll = rules != nullptr;
    if (endsAll && ::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
        return fail("cannot follow the program's processes");

    // The program takes signals only once the launcher has handed it those
    // that came before it existed (see below): it waits for this pipe to
    // close first.
    int handedOver[2];
    if (::pipe2(handedOver, O_CLOEXEC) != 0) return fail("cannot start a process");
    const pid_t launcher = ::getpid();
    const pid_t program = ::fork();
    if (program < 0) return fail("cannot start a process");
    if (program == 0) {
        // Should the launcher itself be killed, the program goes with it.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != launcher) ::_exit(127);
        ::close(handedOver[1]);
        char none;
        while (::read(handedOver[0], &none, 1) < 0 && errno == EINTR) {
        }
        ::close(handedOver[0]);
        ::sigprocmask(SIG_SETMASK, &original, nullptr);
        // The application ignores SIGPIPE for its own sockets; an ignored
        // signal would carry over to the tool, which expects to end when it
        // writes to a pipe nobody reads any more.
        ::signal(SIGPIPE, SIG_DFL);
        keepTo(rules, argv[2]);
        ::execv(argv[2], argv + 3);
        std::fprintf(stderr, "cannot start \"%s\": %s\n", argv[2], std::strerror(errno));
        ::_exit(127);
    }

    // A signal the application sent the group before the program existed
    // (a time limit or a stop that came while the launcher started) reached
    // the launcher alone, which holds it blocked: it goes on to the program.
    // One sent since the fork reached the program too; the program still
    // blocks every signal, so the copy handed on merges with it.
    ::close(handedOver[0]);
    sigset_t pending;
    sigemptyset(&pending);
    if (::sigpending(&pending) == 0)
        for (int signal = 1; signal < SIGRTMIN; ++signal)
            if (signal != SIGCHLD && sigismember(&pending, signal) == 1) ::kill(program, signal);
    ::close(handedOver[1]);

    // The program's streams are its own from here on.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        for (int stream = 0; stream < 3; ++stream) ::dup2(null, stream);
        if (null > 2) ::close(null);
    }

    for (;;) {
        signalfd_siginfo info;
        const ssize_t got = ::read(signals, &info, sizeof info);
        if (got < 0 && errno == EINTR) continue;
        if (got != static_cast<ssize_t>(sizeof info) ||
            static_cast<int>(info.ssi_signo) == parentEndedSignal()) {
            // The application is gone (or cannot be followed any longer):
            // the program and everything it started go with it.
            ::kill(program, SIGKILL);
            if (endsAll) endDescendants();
            ::kill(0, SIGKILL);
            return 137;
        }
        // The program, or a process of its that came to the launcher.
        int status = 0;
        pid_t ended;
        bool programEnded = false;
        int programStatus = 0;
        while ((ended = ::waitpid(-1, &status, WNOHANG)) != 0) {
            if (ended < 0) {
                if (errno == EINTR) continue;
                if (errno == ECHILD) break;
                return 127;
            }
            if (ended == program) {
                programEnded = true;
                programStatus = status;
            }
        }
        if (programEnded) {
            if (endsAll) endDescendants();
            return endLike(programStatus);
        }
        if (ended != 0) return 127;
    }
}
