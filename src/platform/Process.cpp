#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

extern char** environ;

namespace pelorin {

namespace {

using Clock = std::chrono::steady_clock;

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& o) noexcept : fd_(o.release()) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = o.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

bool makePipe(Fd& readEnd, Fd& writeEnd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    readEnd = Fd(fds[0]);
    writeEnd = Fd(fds[1]);
    return true;
}

bool isExecutableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

int statusFromWait(int status, int* signalOut) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
        *signalOut = WTERMSIG(status);
        return 128 + WTERMSIG(status);
    }
    return -1;
}

// Keeps SIGPIPE from killing us while we write to a child that has closed
// its standard input: the signal is blocked on this thread, and one raised
// by our write is consumed before the mask is restored.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigset_t pipeSet;
        sigemptyset(&pipeSet);
        sigaddset(&pipeSet, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeSet, &old_);
    }
    ~SigpipeGuard() {
        if (!wasPending_) {
            sigset_t pipeSet;
            sigemptyset(&pipeSet);
            sigaddset(&pipeSet, SIGPIPE);
            struct timespec zero = {0, 0};
            while (sigtimedwait(&pipeSet, nullptr, &zero) > 0) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

private:
    sigset_t old_;
    bool wasPending_ = false;
};

// Every child that was started and is not reaped yet, each the leader of a
// process group of its own (so that what it starts in turn is reached too).
struct LiveChildren {
    std::mutex mutex;
    std::set<pid_t> pids;
};

LiveChildren& liveChildren() {
    static LiveChildren* children = new LiveChildren;  // never destroyed: used by exiting threads
    return *children;
}

std::string& childLauncher() {
    static std::string* launcher = new std::string;  // never destroyed: used by exiting threads
    return *launcher;
}

// The child and what it started, else the child alone (it may have moved
// to another group).
void signalChild(pid_t child, int signal) {
    if (::kill(-child, signal) != 0) ::kill(child, signal);
}

}  // namespace

struct Process::State {
    ProcessOptions options;
    std::mutex mutex;
    pid_t pid = 0;          // set while the child exists and is not reaped
    bool cancelled = false;
    bool started = false;
};

Process::Process(ProcessOptions options) : state_(std::make_shared<State>()) {
    state_->options = std::move(options);
}

Process::~Process() = default;

int Process::pid() const {
    std::lock_guard lock(state_->mutex);
    return state_->pid;
}

void Process::terminate(int signal) {
    std::lock_guard lock(state_->mutex);
    state_->cancelled = true;
    if (state_->pid > 0) signalChild(state_->pid, signal);
}

void Process::setChildLauncher(std::string path) { childLauncher() = std::move(path); }

std::size_t Process::signalEveryChild(int signal) {
    LiveChildren& children = liveChildren();
    std::lock_guard lock(children.mutex);
    for (pid_t pid : children.pids) signalChild(pid, signal);
    return children.pids.size();
}

std::map<std::string, std::string> Process::currentEnvironment() {
    std::map<std::string, std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        auto eq = entry.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        env.emplace(entry.substr(0, eq), entry.substr(eq + 1));
    }
    return env;
}

std::string Process::findExecutable(const std::string& name, const std::string& searchPath) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return name;
    std::size_t start = 0;
    while (start <= searchPath.size()) {
        std::size_t colon = searchPath.find(':', start);
        std::string dir = searchPath.substr(start, colon == std::string::npos ? std::string::npos
                                                                               : colon - start);
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + name;
        if (isExecutableFile(candidate)) return candidate;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return {};
}

ProcessResult Process::run() {
    ProcessResult result;
    const ProcessOptions& o = state_->options;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->started) {
            result.launchError = "the process was already run";
            return result;
        }
        state_->started = true;
        if (state_->cancelled) {
            result.cancelled = true;
            result.launchError = "the process was cancelled before it started";
            return result;
        }
    }

    // Resolve the program with the PATH the child will see.
    std::string path;
    if (o.environment) {
        auto it = o.environment->find("PATH");
        path = it != o.environment->end() ? it->second : std::string("/usr/local/bin:/usr/bin:/bin");
    } else {
        const char* p = std::getenv("PATH");
        path = p ? p : "/usr/local/bin:/usr/bin:/bin";
    }
    std::string program = findExecutable(o.executable, path);
    if (program.empty()) {
        result.launchError = o.executable.empty() ? "no program given"
                                                  : "\"" + o.executable + "\" was not found";
        return result;
    }

    Fd outRead, outWrite, errRead, errWrite, inRead, inWrite;
    if (!makePipe(outRead, outWrite) || !makePipe(errRead, errWrite) ||
        (o.standardInput && !makePipe(inRead, inWrite))) {
        result.launchError = std::string("cannot create pipes: ") + std::strerror(errno);
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (o.standardInput) posix_spawn_file_actions_adddup2(&actions, inRead.get(), 0);
    else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), 2);
    // The child gets its three standard streams and nothing else, even from
    // descriptors some library opened without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!o.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, o.workingDirectory.c_str());

    // The child starts with default signal handling and nothing blocked,
    // whatever this thread has set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // A process group of its own: stopping the child stops what it started.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> argStrings;
    std::string spawned = program;
    if (const std::string& launcher = childLauncher(); !launcher.empty()) {
        // The launcher would start, and only then fail to run the program:
        // a program that cannot run is told as posix_spawn would tell it.
        int unusable = 0;
        struct stat st;
        if (::stat(program.c_str(), &st) != 0) unusable = errno;
        else if (!S_ISREG(st.st_mode)) unusable = EACCES;
        else if (::access(program.c_str(), X_OK) != 0) unusable = errno;
        if (unusable != 0) {
            posix_spawn_file_actions_destroy(&actions);
            posix_spawnattr_destroy(&attributes);
            result.launchError = "cannot start \"" + program + "\": " + std::strerror(unusable);
            return result;
        }
        // pelorin-child PARENT-PID PROGRAM ARGV0 [ARGUMENT...]
        argStrings = {launcher, std::to_string(::getpid()), program};
        spawned = launcher;
    }
    argStrings.push_back(o.executable);
    argStrings.insert(argStrings.end(), o.arguments.begin(), o.arguments.end());
    std::vector<char*> argv;
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    std::vector<char*> envp;
    char** envArray = environ;
    if (o.environment) {
        for (const auto& [k, v] : *o.environment) envStrings.push_back(k + "=" + v);
        for (auto& e : envStrings) envp.push_back(e.data());
        envp.push_back(nullptr);
        envArray = envp.data();
    }

    pid_t child = 0;
    int spawnError;
    {
        // Hold the lock so terminate() never sees a half-started child.
        std::lock_guard lock(state_->mutex);
        spawnError = ::posix_spawn(&child, spawned.c_str(), &actions, &attributes, argv.data(), envArray);
        if (spawnError == 0) {
            state_->pid = child;
            LiveChildren& children = liveChildren();
            std::lock_guard live(children.mutex);
            children.pids.insert(child);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawnError != 0) {
        result.launchError = "cannot start \"" + program + "\"" +
                             (o.workingDirectory.empty() ? "" : " in \"" + o.workingDirectory + "\"") +
                             ": " + std::strerror(spawnError);
        return result;
    }
    result.launched = true;
    result.pid = child;
    outWrite.reset();
    errWrite.reset();
    inRead.reset();

    Fd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));

    SigpipeGuard sigpipeGuard;
    std::size_t inputOffset = 0;
    const std::string* input = o.standardInput ? &*o.standardInput : nullptr;
    if (inWrite) {
        ::fcntl(inWrite.get(), F_SETFL, ::fcntl(inWrite.get(), F_GETFL) | O_NONBLOCK);
        if (input->empty()) inWrite.reset();
    }

    std::uint64_t bytesRead = 0;
    auto deliver = [&](bool isOut, const char* data, std::size_t size) {
        bytesRead += size;
        std::string chunk(data, size);
        const auto& callback = isOut ? o.onStandardOutput : o.onStandardError;
        std::string& keep = isOut ? result.standardOutput : result.standardError;
        if (callback) {
            callback(chunk);
            if (o.keepStreamedOutput) keep += chunk;
        } else {
            keep += chunk;
        }
    };

    const bool hasTimeout = o.timeout.count() > 0;
    const auto deadline = Clock::now() + o.timeout;
    Clock::time_point killDeadline{};
    bool sentTerm = false, sentKill = false;
    // Past the time limit: SIGTERM first, SIGKILL a second later.
    auto enforceTimeLimit = [&](Clock::time_point now) {
        if (!sentTerm && now >= deadline) {
            result.timedOut = true;
            signalChild(child, SIGTERM);
            sentTerm = true;
            killDeadline = now + std::chrono::seconds(1);
        } else if (sentTerm && now >= killDeadline) {
            signalChild(child, SIGKILL);
            sentKill = true;
        }
    };
    bool childExited = false;
    char buffer[65536];

    auto checkExited = [&]() {
        siginfo_t info;
        std::memset(&info, 0, sizeof info);
        if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == child)
            childExited = true;
    };

    // After the child has exited, what it wrote is already in the pipes; a
    // descendant that keeps them open must not hold us up, so we then read
    // only until the pipes fall quiet, and for two seconds at most (or as
    // quietCheckAfterExit says).
    const auto quietCheck = o.quietCheckAfterExit;
    Clock::time_point drainDeadline{};
    Clock::time_point nextQuietCheck{};
    std::optional<std::uint64_t> bytesAtLastCheck;
    while (outRead || errRead || (inWrite && !childExited)) {
        if (childExited && drainDeadline == Clock::time_point{}) {
            drainDeadline = Clock::now() + std::chrono::seconds(2);
            nextQuietCheck = Clock::now() + quietCheck;
        }
        if (childExited && quietCheck.count() > 0) {
            auto now = Clock::now();
            if (hasTimeout && now >= deadline) break;
            if (now >= nextQuietCheck) {
                if (bytesAtLastCheck == bytesRead) break;
                bytesAtLastCheck = bytesRead;
                nextQuietCheck += quietCheck;
            }
        } else if (childExited && Clock::now() >= drainDeadline) {
            break;
        }
        std::vector<pollfd> fds;
        int outIndex = -1, errIndex = -1, inIndex = -1, pidIndex = -1;
        if (outRead) { outIndex = static_cast<int>(fds.size()); fds.push_back({outRead.get(), POLLIN, 0}); }
        if (errRead) { errIndex = static_cast<int>(fds.size()); fds.push_back({errRead.get(), POLLIN, 0}); }
        if (inWrite) { inIndex = static_cast<int>(fds.size()); fds.push_back({inWrite.get(), POLLOUT, 0}); }
        if (pidFd && !childExited) { pidIndex = static_cast<int>(fds.size()); fds.push_back({pidFd.get(), POLLIN, 0}); }

        int waitMs = -1;
        if (childExited && quietCheck.count() > 0) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(nextQuietCheck - Clock::now()).count();
            waitMs = static_cast<int>(std::max<long long>(ms, 0) + 1);
            if (hasTimeout) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                waitMs = static_cast<int>(std::min<long long>(waitMs, std::max<long long>(left, 0) + 1));
            }
        } else if (childExited) {
            waitMs = 100;
        } else if (!pidFd) {
            waitMs = 50;
        }
        auto now = Clock::now();
        if (hasTimeout && !childExited) {
            auto until = sentTerm ? killDeadline : deadline;
            if (sentKill) until = now + std::chrono::milliseconds(50);
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
            if (ms < 0) ms = 0;
            if (waitMs < 0 || ms < waitMs) waitMs = static_cast<int>(ms);
        }

        int ready = ::poll(fds.data(), fds.size(), waitMs);
        if (ready < 0 && errno != EINTR) break;
        if (ready == 0 && childExited && quietCheck.count() == 0) break;  // quiet after exit

        if (hasTimeout && !childExited && !sentKill) {
            now = Clock::now();
            enforceTimeLimit(now);
        }
        if (ready <= 0) {
            if (!pidFd && !childExited) checkExited();
            continue;
        }

        auto readFrom = [&](Fd& fd, int index, bool isOut) {
            if (index < 0 || !(fds[index].revents & (POLLIN | POLLHUP | POLLERR))) return;
            ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n > 0) deliver(isOut, buffer, static_cast<std::size_t>(n));
            else if (n == 0 || (errno != EINTR && errno != EAGAIN)) fd.reset();
        };
        readFrom(outRead, outIndex, true);
        readFrom(errRead, errIndex, false);

        if (inIndex >= 0 && (fds[inIndex].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = ::write(inWrite.get(), input->data() + inputOffset, input->size() - inputOffset);
            if (n > 0) {
                inputOffset += static_cast<std::size_t>(n);
                if (inputOffset >= input->size()) inWrite.reset();
            } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
                inWrite.reset();  // the child closed its input (EPIPE)
            }
        }
        if (pidIndex >= 0 && (fds[pidIndex].revents & POLLIN)) childExited = true;
        if (!pidFd && !childExited) checkExited();
    }
    inWrite.reset();

    // Wait for the exit without reaping, so that terminate() can never signal
    // a recycled pid; then reap under the lock.
    for (;;) {
        siginfo_t info;
        std::memset(&info, 0, sizeof info);
        int flags = WEXITED | WNOWAIT;
        if (hasTimeout && !sentKill) flags |= WNOHANG;
        int rc = ::waitid(P_PID, static_cast<id_t>(child), &info, flags);
        if (rc != 0 && errno == EINTR) continue;
        if (rc == 0 && info.si_pid == child) break;
        if (rc != 0) break;
        // Still running after its pipes closed, with a time limit: enforce it,
        // then wait for the exit itself (the pidfd turns readable the moment
        // the child ends, which is usually right after its pipes closed) or
        // the next step of the time limit.
        auto now = Clock::now();
        enforceTimeLimit(now);
        if (pidFd && !sentKill) {
            auto until = sentTerm ? killDeadline : deadline;
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
            pollfd exitFd{pidFd.get(), POLLIN, 0};
            ::poll(&exitFd, 1, static_cast<int>(std::max<long long>(ms, 0) + 1));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    int status = 0;
    {
        std::lock_guard lock(state_->mutex);
        {
            LiveChildren& children = liveChildren();
            std::lock_guard live(children.mutex);
            children.pids.erase(child);
        }
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        state_->pid = 0;
        result.cancelled = state_->cancelled;
    }
    result.terminationStatus = statusFromWait(status, &result.terminationSignal);
    return result;
}

ProcessResult Process::runSync(ProcessOptions options) {
    Process process(std::move(options));
    return process.run();
}

std::shared_ptr<Process> Process::runAsync(ProcessOptions options,
                                           std::function<void(ProcessResult)> completion) {
    auto process = std::make_shared<Process>(std::move(options));
    std::thread([process, completion = std::move(completion)]() mutable {
        ProcessResult result = process->run();
        if (completion) completion(std::move(result));
    }).detach();
    return process;
}

}  // namespace pelorin
