#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

// The PATH the child will see, to find its program in.
std::string childSearchPath(const ProcessOptions& o) {
    if (o.environment) {
        auto it = o.environment->find("PATH");
        return it != o.environment->end() ? it->second : std::string("/usr/local/bin:/usr/bin:/bin");
    }
    const char* p = std::getenv("PATH");
    return p ? p : "/usr/local/bin:/usr/bin:/bin";
}

// The pipes of the child's standard streams: the child's ends go to it at
// the spawn and are closed here once it started; ours stay until drained.
struct ChildPipes {
    Fd outRead, outWrite, errRead, errWrite, inRead, inWrite;

    bool open(bool withInput) {
        return makePipe(outRead, outWrite) && makePipe(errRead, errWrite) && (!withInput || makePipe(inRead, inWrite));
    }
    void closeChildEnds() {
        outWrite.reset();
        errWrite.reset();
        inRead.reset();
    }
};

// What posix_spawn is given: the child's descriptors and working folder,
// its signal state and process group, its arguments and environment.
class SpawnRequest {
public:
    SpawnRequest(const ProcessOptions& o, const std::string& program, const ChildPipes& pipes) : program_(program) {
        posix_spawn_file_actions_init(&actions_);
        if (o.standardInput) posix_spawn_file_actions_adddup2(&actions_, pipes.inRead.get(), 0);
        else posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions_, pipes.outWrite.get(), 1);
        posix_spawn_file_actions_adddup2(&actions_, pipes.errWrite.get(), 2);
        // The child gets its three standard streams (and the folder it is
        // handed) and nothing else, even from descriptors some library opened
        // without close-on-exec.
        if (o.folderDescriptor >= 0) {
            if (o.startInFolderDescriptor)
                posix_spawn_file_actions_addfchdir_np(&actions_, o.folderDescriptor);
            // Given as itself, its close-on-exec flag is cleared.
            posix_spawn_file_actions_adddup2(&actions_, o.folderDescriptor, 3);
            posix_spawn_file_actions_addclosefrom_np(&actions_, 4);
        } else {
            posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
        }
        if (!o.workingDirectory.empty() && !(o.folderDescriptor >= 0 && o.startInFolderDescriptor))
            posix_spawn_file_actions_addchdir_np(&actions_, o.workingDirectory.c_str());

        // The child starts with default signal handling and nothing blocked,
        // whatever this thread has set.
        posix_spawnattr_init(&attributes_);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM})
            sigaddset(&defaults, sig);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        // A process group of its own: stopping the child stops what it started.
        posix_spawnattr_setpgroup(&attributes_, 0);
        posix_spawnattr_setflags(&attributes_,
                                 POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

        spawned_ = program;
        if (const std::string& launcher = childLauncher(); !launcher.empty()) {
            // pelorin-child PARENT-PID PROGRAM ARGV0 [ARGUMENT...]
            argStrings_ = {launcher, std::to_string(::getpid()), program};
            spawned_ = launcher;
            throughLauncher_ = true;
        }
        argStrings_.push_back(o.executable);
        argStrings_.insert(argStrings_.end(), o.arguments.begin(), o.arguments.end());
        for (auto& a : argStrings_) argv_.push_back(a.data());
        argv_.push_back(nullptr);

        envArray_ = environ;
        if (o.environment) {
            for (const auto& [k, v] : *o.environment) {
                std::string entry = k;
                entry += '=';
                entry += v;
                envStrings_.push_back(std::move(entry));
            }
            for (auto& e : envStrings_) envp_.push_back(e.data());
            envp_.push_back(nullptr);
            envArray_ = envp_.data();
        }
    }
    ~SpawnRequest() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnRequest(const SpawnRequest&) = delete;
    SpawnRequest& operator=(const SpawnRequest&) = delete;

    // The launcher would start, and only then fail to run the program: a
    // program that cannot run is told as posix_spawn would tell it. Empty
    // when it can run (or no launcher is used).
    std::string unusableProgramError() const {
        if (!throughLauncher_) return {};
        int unusable = 0;
        struct stat st;
        if (::stat(program_.c_str(), &st) != 0) unusable = errno;  // NOLINT(bugprone-branch-clone): each check in turn, errno of the one that failed
        else if (!S_ISREG(st.st_mode)) unusable = EACCES;
        else if (::access(program_.c_str(), X_OK) != 0) unusable = errno;
        if (unusable == 0) return {};
        return "cannot start \"" + program_ + "\": " + std::strerror(unusable);
    }

    // posix_spawn's error number, 0 when the child started.
    int spawn(pid_t& child) {
        return ::posix_spawn(&child, spawned_.c_str(), &actions_, &attributes_, argv_.data(), envArray_);
    }

private:
    std::string program_;
    std::string spawned_;
    bool throughLauncher_ = false;
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
    std::vector<std::string> argStrings_;
    std::vector<char*> argv_;
    std::vector<std::string> envStrings_;
    std::vector<char*> envp_;
    char** envArray_ = nullptr;
};

// The run's time limit: past it the child gets SIGTERM, and SIGKILL a
// second later. A stop asked for ends the child the same way at once.
struct TimeLimit {
    explicit TimeLimit(std::chrono::milliseconds timeout)
        : enabled(timeout.count() > 0), deadline(Clock::now() + timeout) {}

    // The child is ended from now on, without counting as timed out.
    void stopNow(Clock::time_point now) {
        if (stopped || sentTerm) return;
        stopped = true;
        enabled = true;
        deadline = now;
    }

    void enforce(pid_t child, Clock::time_point now, ProcessResult& result) {
        if (!enabled) return;
        if (!sentTerm && now >= deadline) {
            if (!stopped) result.timedOut = true;
            signalChild(child, SIGTERM);
            sentTerm = true;
            killDeadline = now + std::chrono::seconds(1);
        } else if (sentTerm && now >= killDeadline) {
            signalChild(child, SIGKILL);
            sentKill = true;
        }
    }
    // When the next signal is due.
    Clock::time_point nextStep() const { return sentTerm ? killDeadline : deadline; }

    bool enabled;
    Clock::time_point deadline;
    Clock::time_point killDeadline{};
    bool sentTerm = false, sentKill = false, stopped = false;
};

// A stop asked for from another thread (Process::stop): the flag, and an
// eventfd that wakes the thread that serves the child.
struct StopRequest {
    Fd wake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    std::atomic<bool> requested{false};

    void request() {
        requested = true;
        const std::uint64_t one = 1;
        if (wake) (void)!::write(wake.get(), &one, sizeof one);
    }
    void drain() const {
        std::uint64_t count = 0;
        if (wake)
            while (::read(wake.get(), &count, sizeof count) > 0) {
            }
    }
};

// The started child's standard streams, served until it has exited and its
// output is read: its input written, its output and errors read (and
// streamed to the callbacks), the time limit enforced; then the wait for
// the exit itself.
class ChildExchange {
public:
    ChildExchange(const ProcessOptions& o, pid_t child, ChildPipes& pipes, ProcessResult& result,
                  const StopRequest& stop)
        : o_(o),
          child_(child),
          outRead_(pipes.outRead),
          errRead_(pipes.errRead),
          inWrite_(pipes.inWrite),
          result_(result),
          stop_(stop),
          pidFd_(static_cast<int>(::syscall(SYS_pidfd_open, child, 0))),
          sigpipeGuard_(),
          input_(o.standardInput ? &*o.standardInput : nullptr) {
        if (inWrite_) {
            ::fcntl(inWrite_.get(), F_SETFL, ::fcntl(inWrite_.get(), F_GETFL) | O_NONBLOCK);
            if (input_->empty()) inWrite_.reset();
        }
    }

    // Reads and writes until the pipes are done with. After the child has
    // exited, what it wrote is already in the pipes; a descendant that keeps
    // them open must not hold us up, so we then read only until the pipes
    // fall quiet, and for two seconds at most (or as quietCheckAfterExit
    // says).
    void exchange() {
        while (outRead_ || errRead_ || (inWrite_ && !childExited_)) {
            if (drainingIsOver()) break;
            std::vector<pollfd> fds;
            int outIndex = -1, errIndex = -1, inIndex = -1, pidIndex = -1;
            if (outRead_) { outIndex = static_cast<int>(fds.size()); fds.push_back({outRead_.get(), POLLIN, 0}); }
            if (errRead_) { errIndex = static_cast<int>(fds.size()); fds.push_back({errRead_.get(), POLLIN, 0}); }
            if (inWrite_) { inIndex = static_cast<int>(fds.size()); fds.push_back({inWrite_.get(), POLLOUT, 0}); }
            if (pidFd_ && !childExited_) { pidIndex = static_cast<int>(fds.size()); fds.push_back({pidFd_.get(), POLLIN, 0}); }
            const int wakeIndex = static_cast<int>(fds.size());
            if (stop_.wake) fds.push_back({stop_.wake.get(), POLLIN, 0});

            int ready = ::poll(fds.data(), fds.size(), pollTimeout());
            if (ready < 0 && errno != EINTR) break;
            if (ready == 0 && childExited_ && quietCheck_.count() == 0) break;  // quiet after exit

            if (stop_.wake && ready > 0 && (fds[wakeIndex].revents & POLLIN)) {
                stop_.drain();
                --ready;
            }
            if (takeStopRequest() && childExited_) break;  // what is left to read is not wanted
            if (limit_.enabled && !childExited_ && !limit_.sentKill) limit_.enforce(child_, Clock::now(), result_);
            if (ready <= 0) {
                if (!pidFd_ && !childExited_) checkExited();
                continue;
            }

            readFrom(outRead_, outIndex, fds, true);
            readFrom(errRead_, errIndex, fds, false);
            if (inIndex >= 0 && (fds[inIndex].revents & (POLLOUT | POLLERR | POLLHUP))) writeInput();
            if (pidIndex >= 0 && (fds[pidIndex].revents & POLLIN)) childExited_ = true;
            if (!pidFd_ && !childExited_) checkExited();
        }
        inWrite_.reset();
    }

    // Waits for the exit without reaping, so that terminate() can never
    // signal a recycled pid.
    void waitForExit() {
        for (;;) {
            siginfo_t info;
            std::memset(&info, 0, sizeof info);
            int flags = WEXITED | WNOWAIT;
            if (pidFd_ || (limit_.enabled && !limit_.sentKill)) flags |= WNOHANG;
            int rc = ::waitid(P_PID, static_cast<id_t>(child_), &info, flags);
            if (rc != 0 && errno == EINTR) continue;
            if (rc == 0 && info.si_pid == child_) break;
            if (rc != 0) break;
            // Still running after its pipes closed: enforce the time limit (or
            // a stop asked for), then wait for the exit itself (the pidfd turns
            // readable the moment the child ends, which is usually right after
            // its pipes closed), the next step of the time limit or a stop.
            auto now = Clock::now();
            takeStopRequest();
            limit_.enforce(child_, now, result_);
            if (pidFd_) {
                int waitMs = -1;
                if (limit_.enabled && !limit_.sentKill) {
                    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit_.nextStep() - now).count();
                    waitMs = static_cast<int>(std::max<long long>(ms, 0) + 1);
                }
                pollfd fds[2] = {{pidFd_.get(), POLLIN, 0}, {stop_.wake.get(), POLLIN, 0}};
                if (::poll(fds, stop_.wake ? 2 : 1, waitMs) > 0 && (fds[1].revents & POLLIN)) stop_.drain();
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }

    // Puts what is kept of both streams in place, with what was left out.
    void finishOutputs() {
        result_.standardOutputLeftOut = keptOutput_.finish();
        result_.standardErrorLeftOut = keptError_.finish();
    }

private:
    // Whether a stop was asked for; the first time, the time limit ends the
    // child from now on.
    bool takeStopRequest() {
        if (!stop_.requested) return false;
        limit_.stopNow(Clock::now());
        return true;
    }

    // Whether reading after the exit has gone on long enough: the pipes
    // were quiet, or the drain's time is up.
    bool drainingIsOver() {
        if (childExited_ && drainDeadline_ == Clock::time_point{}) {
            drainDeadline_ = Clock::now() + std::chrono::seconds(2);
            nextQuietCheck_ = Clock::now() + quietCheck_;
        }
        if (childExited_ && quietCheck_.count() > 0) {
            auto now = Clock::now();
            if (limit_.enabled && now >= limit_.deadline) return true;
            if (now >= nextQuietCheck_) {
                if (bytesAtLastCheck_ == bytesRead_) return true;
                bytesAtLastCheck_ = bytesRead_;
                nextQuietCheck_ += quietCheck_;
            }
        } else if (childExited_ && Clock::now() >= drainDeadline_) {
            return true;
        }
        return false;
    }

    // How long one poll may wait (-1: until something happens).
    int pollTimeout() const {
        int waitMs = -1;
        if (childExited_ && quietCheck_.count() > 0) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(nextQuietCheck_ - Clock::now()).count();
            waitMs = static_cast<int>(std::max<long long>(ms, 0) + 1);
            if (limit_.enabled) {
                auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(limit_.deadline - Clock::now()).count();
                waitMs = static_cast<int>(std::min<long long>(waitMs, std::max<long long>(left, 0) + 1));
            }
        } else if (childExited_) {
            waitMs = 100;
        } else if (!pidFd_) {
            waitMs = 50;
        }
        auto now = Clock::now();
        if (limit_.enabled && !childExited_) {
            auto until = limit_.nextStep();
            if (limit_.sentKill) until = now + std::chrono::milliseconds(50);
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
            if (ms < 0) ms = 0;
            if (waitMs < 0 || ms < waitMs) waitMs = static_cast<int>(ms);
        }
        return waitMs;
    }

    void readFrom(Fd& fd, int index, const std::vector<pollfd>& fds, bool isOut) {
        if (index < 0 || !(fds[index].revents & (POLLIN | POLLHUP | POLLERR))) return;
        ssize_t n = ::read(fd.get(), buffer_, sizeof buffer_);
        if (n > 0) deliver(isOut, buffer_, static_cast<std::size_t>(n));
        else if (n == 0 || (errno != EINTR && errno != EAGAIN)) fd.reset();
    }

    void deliver(bool isOut, const char* data, std::size_t size) {
        bytesRead_ += size;
        const auto& callback = isOut ? o_.onStandardOutput : o_.onStandardError;
        KeptOutput& keep = isOut ? keptOutput_ : keptError_;
        if (callback) {
            callback(std::string(data, size));
            if (o_.keepStreamedOutput) keep.append(data, size);
        } else {
            keep.append(data, size);
        }
    }

    void writeInput() {
        ssize_t n = ::write(inWrite_.get(), input_->data() + inputOffset_, input_->size() - inputOffset_);
        if (n > 0) {
            inputOffset_ += static_cast<std::size_t>(n);
            if (inputOffset_ >= input_->size()) inWrite_.reset();
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            inWrite_.reset();  // the child closed its input (EPIPE)
        }
    }

    void checkExited() {
        siginfo_t info;
        std::memset(&info, 0, sizeof info);
        if (::waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == child_)
            childExited_ = true;
    }

    const ProcessOptions& o_;
    const pid_t child_;
    Fd& outRead_;
    Fd& errRead_;
    Fd& inWrite_;
    ProcessResult& result_;
    const StopRequest& stop_;
    KeptOutput keptOutput_{result_.standardOutput, o_.standardOutputBound};
    KeptOutput keptError_{result_.standardError, o_.standardErrorBound};
    Fd pidFd_;
    SigpipeGuard sigpipeGuard_;
    const std::string* input_;
    std::size_t inputOffset_ = 0;
    std::uint64_t bytesRead_ = 0;
    TimeLimit limit_{o_.timeout};
    bool childExited_ = false;
    const std::chrono::milliseconds quietCheck_{o_.quietCheckAfterExit};
    Clock::time_point drainDeadline_{};
    Clock::time_point nextQuietCheck_{};
    std::optional<std::uint64_t> bytesAtLastCheck_;
    char buffer_[65536];
};

}  // namespace

struct Process::State {
    ProcessOptions options;
    StopRequest stopRequest;
    std::mutex mutex;
    pid_t pid = 0;          // set while the child exists and is not reaped
    bool cancelled = false;
    bool started = false;

    // Marks the run started; false (with the reason in the result) when it
    // was run before or cancelled first.
    bool beginRun(ProcessResult& result) {
        std::lock_guard lock(mutex);
        if (started) {
            result.launchError = "the process was already run";
            return false;
        }
        started = true;
        if (cancelled) {
            result.cancelled = true;
            result.launchError = "the process was cancelled before it started";
            return false;
        }
        return true;
    }

    // Spawns the child and records it as live; posix_spawn's error number.
    int spawn(SpawnRequest& request, pid_t& child) {
        // Hold the lock so terminate() never sees a half-started child.
        std::lock_guard lock(mutex);
        int spawnError = request.spawn(child);
        if (spawnError == 0) {
            pid = child;
            LiveChildren& children = liveChildren();
            std::lock_guard live(children.mutex);
            children.pids.insert(child);
        }
        return spawnError;
    }

    // Reaps the exited child under the lock; its wait status.
    int reap(pid_t child, ProcessResult& result) {
        int status = 0;
        std::lock_guard lock(mutex);
        {
            LiveChildren& children = liveChildren();
            std::lock_guard live(children.mutex);
            children.pids.erase(child);
        }
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        pid = 0;
        result.cancelled = cancelled;
        return status;
    }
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

void Process::stop() {
    std::lock_guard lock(state_->mutex);
    state_->cancelled = true;
    if (state_->pid > 0) signalChild(state_->pid, SIGTERM);
    state_->stopRequest.request();
}

void Process::setChildLauncher(std::string path) { childLauncher() = std::move(path); }

const std::string& Process::childLauncherPath() { return childLauncher(); }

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
        std::string candidate = dir;
        candidate += '/';
        candidate += name;
        if (isExecutableFile(candidate)) return candidate;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return {};
}

ProcessResult Process::run() {
    ProcessResult result;
    if (!state_->beginRun(result)) return result;
    const ProcessOptions& o = state_->options;

    std::string program = findExecutable(o.executable, childSearchPath(o));
    if (program.empty()) {
        result.launchError = o.executable.empty() ? "no program given"
                                                  : "\"" + o.executable + "\" was not found";
        return result;
    }
    ChildPipes pipes;
    if (!pipes.open(o.standardInput.has_value())) {
        result.launchError = std::string("cannot create pipes: ") + std::strerror(errno);
        return result;
    }
    pid_t child = 0;
    {
        SpawnRequest request(o, program, pipes);
        if (std::string unusable = request.unusableProgramError(); !unusable.empty()) {
            result.launchError = std::move(unusable);
            return result;
        }
        if (int spawnError = state_->spawn(request, child); spawnError != 0) {
            result.launchError = "cannot start \"" + program + "\"" +
                                 (o.workingDirectory.empty() ? "" : " in \"" + o.workingDirectory + "\"") +
                                 ": " + std::strerror(spawnError);
            return result;
        }
    }
    result.launched = true;
    result.pid = child;
    pipes.closeChildEnds();

    ChildExchange exchange(o, child, pipes, result, state_->stopRequest);
    exchange.exchange();
    exchange.waitForExit();
    exchange.finishOutputs();
    const int status = state_->reap(child, result);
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
