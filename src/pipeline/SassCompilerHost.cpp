/*
 * Keeps Dart Sass processes running and hands compilations to them over a socket. A caller's
 * thread picks or starts a compiler, registers a Pending under a fresh id, writes the request and
 * sleeps on changed_; the compiler's reader thread fills in that Pending and wakes it. One mutex
 * guards the lists, the ids and the Pending entries, while a lock in each compiler covers writes
 * to its socket. Ending has two stages: endLocked takes a compiler out of use and kills it, then
 * joinEnded, called without the mutex, joins its reader and closes the socket.
 */
#include "pipeline/SassCompilerHost.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>

#include "pipeline/BundledTools.h"
#include "pipeline/IdleWait.h"
#include "pipeline/SocketChild.h"
#include "platform/KeptOutput.h"
#include "platform/PathContainment.h"
#include "platform/UsableProcessors.h"
#include "shared/SharedConstants.h"

namespace pelorin {

// Held by both the waiting compile() and the compiler's table, so it outlives its removal from the
// table. `messages` is built over result.messages, so `result` has to stay declared before it.
struct SassCompilerHost::Pending {
    bool done = false;
    bool failed = false;
    Result result;
    // The messages, within their bound.
    KeptOutput messages{result.messages, OutputBound{keptMessagesHalf, keptMessagesHalf}};
};

// Shared by the host's lists, the callers using it and its reader thread, whose closure holds a
// reference. The reader must be joined before the last reference goes, since destroying a joinable
// std::thread terminates the program.
struct SassCompilerHost::Compiler {
    int pid = 0;
    std::string workingDirectory;
    std::map<std::string, std::string> environment;
    std::thread reader;
    // Guarded by the host's mutex.
    bool ended = false;
    // Set once waitpid has collected the process. From then on the system may give the pid to
    // another process, so it must not be signalled.
    bool reaped = false;
    std::map<std::uint32_t, std::shared_ptr<Pending>> pending;
    std::chrono::steady_clock::time_point lastUsed;
    // Writing requests, and closing the socket, hold this.
    std::mutex writing;
    int fd = -1;
};

namespace {

bool sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take part of the bytes, so the loop goes on from `sent`. MSG_NOSIGNAL turns a
        // write to a dead compiler into an error return instead of a SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// A maximum of 0 is raised to 1: with 0, compilerFor could neither start a compiler nor find an
// idle one to end, and would wait forever. The idle watch starts in the body, when the members it
// reads are built.
SassCompilerHost::SassCompilerHost(std::string dartPath, std::string snapshotPath,
                                   std::size_t maximumCompilers, std::chrono::milliseconds idleLimit)
    : dartPath_(std::move(dartPath)),
      snapshotPath_(std::move(snapshotPath)),
      maximumCompilers_(std::max<std::size_t>(1, maximumCompilers)),
      idleLimit_(idleLimit) {
    idleWatch_ = std::jthread([this](const std::stop_token& stop) { endIdleCompilers(stop); });
}

SassCompilerHost::~SassCompilerHost() {
    idleWatch_.request_stop();
    idleWatch_.join();
    {
        std::lock_guard lock(mutex_);
        // A copy is walked because endLocked erases from compilers_.
        for (const auto& compiler : std::vector(compilers_)) endLocked(compiler);
    }
    joinEnded();
}

SassCompilerHost* SassCompilerHost::shared() {
    // Decided on the first call and kept for the life of the process, a null result included. A
    // hardware name other than arm64, or none, picks the x86 folder.
    static SassCompilerHost* const host = []() -> SassCompilerHost* {
        const char* off = std::getenv("PELORIN_WARM_TOOLS");
        if (off && std::string(off) == "0") return nullptr;
        const std::string folder = getMachineHardwareName().value_or("") == "arm64" ? "engines/dart-sass/arm"
                                                                                      : "engines/dart-sass/x86";
        const std::string dart = BundledTools::resourcePath(folder + "/dart");
        const std::string snapshot = BundledTools::resourcePath(folder + "/sass.snapshot");
        std::error_code error;
        if (!std::filesystem::is_regular_file(dart, error) || !std::filesystem::is_regular_file(snapshot, error))
            return nullptr;
        // Never destroyed: the compilers end when their socket closes with
        // this process.
        return new SassCompilerHost(dart, snapshot, warmToolProcessCount(), warmToolIdleLimit());
    }();
    return host;
}

std::vector<int> SassCompilerHost::compilerPids() const {
    std::lock_guard lock(mutex_);
    std::vector<int> pids;
    for (const auto& compiler : compilers_) pids.push_back(compiler->pid);
    return pids;
}

void SassCompilerHost::endCompilersBelow(const std::string& folder) {
    if (folder.empty()) return;
    {
        std::lock_guard lock(mutex_);
        for (const auto& compiler : std::vector(compilers_))
            if (liesIn(compiler->workingDirectory, folder)) endLocked(compiler);
    }
    joinEnded();
}

// A second call for the same compiler returns at once. Compilations still pending are marked
// failed and done, which lets their compile() wake and return nothing. Joining the reader is left
// to joinEnded, as the reader needs this mutex to finish.
void SassCompilerHost::endLocked(const std::shared_ptr<Compiler>& compiler) {
    if (compiler->ended) return;
    compiler->ended = true;
    std::erase(compilers_, compiler);
    ended_.push_back(compiler);
    for (auto& [id, pending] : compiler->pending) {
        pending->failed = true;
        pending->done = true;
    }
    compiler->pending.clear();
    if (!compiler->reaped) {
        ::kill(-compiler->pid, SIGKILL);
        ::kill(compiler->pid, SIGKILL);
    }
    changed_.notify_all();
}

void SassCompilerHost::endIdleCompilers(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        const auto now = std::chrono::steady_clock::now();
        // Gathered first and ended after the loop, since endLocked erases from the list being
        // walked. With a limit of 5 minutes, a compiler last used at 10:00 is due at 10:05; seen
        // at 10:04, it sets `next` to 10:05 instead.
        std::vector<std::shared_ptr<Compiler>> expired;
        std::optional<std::chrono::steady_clock::time_point> next;
        for (const auto& compiler : compilers_) {
            if (!compiler->pending.empty()) continue;
            const auto due = compiler->lastUsed + idleLimit_;
            if (due <= now)
                expired.push_back(compiler);
            else if (!next || due < *next)
                next = due;
        }
        if (!expired.empty()) {
            for (const auto& compiler : expired) endLocked(compiler);
            // joinEnded takes the mutex itself, so it must be let go here. The lists may change
            // meanwhile, hence a fresh look before waiting.
            lock.unlock();
            joinEnded();
            lock.lock();
            continue;
        }
        waitForIdleChange(wentIdle_, lock, stop, timesWentIdle_, next);
    }
}

// The swap hands each ended compiler to one caller alone, so no reader is joined twice. A reader
// thread must not call this, as it would be joining itself.
void SassCompilerHost::joinEnded() {
    std::vector<std::shared_ptr<Compiler>> ended;
    {
        std::lock_guard lock(mutex_);
        ended.swap(ended_);
    }
    for (const auto& compiler : ended) {
        if (compiler->reader.joinable()) compiler->reader.join();
        // A compile() may still be about to write. Closing under its lock and leaving -1 makes it
        // see a closed socket, rather than send to a descriptor number the system has since
        // reused.
        std::lock_guard writing(compiler->writing);
        if (compiler->fd >= 0) ::close(compiler->fd);
        compiler->fd = -1;
    }
}

std::shared_ptr<SassCompilerHost::Compiler> SassCompilerHost::startCompiler(const Compilation& compilation) {
    SocketChild::Options options;
    options.onStandardStreams = true;
    // A group of its own, so that ending it ends anything it started.
    options.ownProcessGroup = true;
    options.environment = &compilation.environment;
    options.workingDirectory = &compilation.workingDirectory;
    std::optional<SocketChild> child =
        SocketChild::spawn(dartPath_, {dartPath_, snapshotPath_, "--embedded"}, options);
    if (!child) return nullptr;
    auto compiler = std::make_shared<Compiler>();
    compiler->pid = child->pid;
    compiler->fd = child->fd;
    compiler->workingDirectory = compilation.workingDirectory;
    compiler->environment = compilation.environment;
    compiler->lastUsed = std::chrono::steady_clock::now();
    // compilerFor holds the mutex here, so the reader of a compiler that dies at once cannot get
    // through endLocked before the compiler is in compilers_; otherwise a dead one would be listed
    // afterwards.
    compiler->reader = std::thread([this, compiler] { readReplies(compiler); });
    return compiler;
}

// Called with the mutex held, and returns with it held; null means a compiler could not be
// started. The search begins anew after each wait or ending, since the lists may have changed.
// With a maximum of 2 and two idle compilers of other folders, the one with the older lastUsed is
// ended, and the next round starts a new one in its place.
std::shared_ptr<SassCompilerHost::Compiler> SassCompilerHost::compilerFor(const Compilation& compilation,
                                                                          std::unique_lock<std::mutex>& lock) {
    for (;;) {
        const auto same = std::find_if(compilers_.begin(), compilers_.end(), [&](const auto& c) {
            return c->workingDirectory == compilation.workingDirectory && c->environment == compilation.environment;
        });
        if (same != compilers_.end()) return *same;
        if (compilers_.size() < maximumCompilers_) {
            std::shared_ptr<Compiler> started = startCompiler(compilation);
            if (started) compilers_.push_back(started);
            return started;
        }
        // Room is made by ending the compiler idle the longest.
        std::shared_ptr<Compiler> idle;
        for (const auto& c : compilers_)
            if (c->pending.empty() && (!idle || c->lastUsed < idle->lastUsed)) idle = c;
        if (idle) {
            endLocked(idle);
            continue;
        }
        changed_.wait(lock);
    }
}

std::optional<SassCompilerHost::Result> SassCompilerHost::compile(const Compilation& compilation,
                                                                  std::chrono::milliseconds timeLimit,
                                                                  std::stop_token stop, bool* timedOut) {
    if (timedOut) *timedOut = false;
    joinEnded();
    if (stop.stop_requested()) return std::nullopt;
    const std::optional<std::chrono::steady_clock::time_point> deadline =
        timeLimit.count() > 0 ? std::optional(std::chrono::steady_clock::now() + timeLimit) : std::nullopt;
    // Made before the lock, so that it ends after the lock is let go: its
    // end waits for a stop's call under way, which takes the lock.
    std::optional<std::stop_callback<std::function<void()>>> onStop;
    std::unique_lock lock(mutex_);
    std::shared_ptr<Compiler> compiler = compilerFor(compilation, lock);
    if (!compiler) return std::nullopt;
    const std::uint32_t id = nextId_;
    // The ids are shared by all compilers and run from 1 to 0xfffffffe, then begin at 1 again, so
    // 0 and 0xffffffff are never given.
    nextId_ = nextId_ == 0xfffffffe ? 1 : nextId_ + 1;
    auto pending = std::make_shared<Pending>();
    // Registered before the request is written, so a reply always finds its entry. It also stops
    // the compiler from counting as idle before the mutex is let go, so it is not ended to make
    // room.
    compiler->pending[id] = pending;
    compiler->lastUsed = std::chrono::steady_clock::now();
    // Let go for the write, which can block while the reader needs the mutex to take in replies.
    // The stop callback set below takes the mutex too, and runs at once on this thread if the stop
    // was already requested.
    lock.unlock();

    bool wrote = false;
    {
        const std::string frame = SassEmbeddedWire::encodeCompileRequest(id, compilation.request);
        std::lock_guard writing(compiler->writing);
        wrote = compiler->fd >= 0 && sendAll(compiler->fd, frame);
    }
    // A stop wakes the wait below.
    onStop.emplace(stop, [this] {
        { std::lock_guard held(mutex_); }
        // Having held the mutex just before, this wake cannot fall between the waiter's test of
        // its condition and its going to sleep, where it would be lost.
        changed_.notify_all();
    });
    lock.lock();
    // A failed write marks this compilation failed through endLocked, so the wait below returns at
    // once.
    if (!wrote) endLocked(compiler);
    const auto answered = [&] { return pending->done || stop.stop_requested(); };
    if (deadline)
        changed_.wait_until(lock, *deadline, answered);
    else
        changed_.wait(lock, answered);
    if (!pending->done) {
        // A compilation that hangs, or is no longer wanted, ends its
        // compiler; whatever else that compiler was running is built again
        // by its caller.
        if (timedOut) *timedOut = !stop.stop_requested();
        compiler->pending.erase(id);
        endLocked(compiler);
        return std::nullopt;
    }
    if (pending->failed) return std::nullopt;
    pending->messages.finish();
    return std::move(pending->result);
}

// Runs on the compiler's own thread until the socket closes, a read fails or the protocol is
// broken. One read may hold several messages or part of one, so bytes collect in `buffer` and
// whole messages are taken off it.
void SassCompilerHost::readReplies(const std::shared_ptr<Compiler>& compiler) {
    std::string buffer;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(compiler->fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        buffer.append(chunk, static_cast<std::size_t>(n));
        bool broken = false;
        for (;;) {
            bool malformed = false;
            std::optional<SassEmbeddedWire::Outbound> message = SassEmbeddedWire::takeMessage(buffer, malformed);
            if (malformed) broken = true;
            if (!message) break;
            using Kind = SassEmbeddedWire::Outbound::Kind;
            std::lock_guard lock(mutex_);
            const auto found = compiler->pending.find(message->compilationId);
            if (message->kind == Kind::logEvent && found != compiler->pending.end()) {
                found->second->messages.append(message->formatted);
                // Warnings are followed by an empty line; @debug lines are not.
                if (message->logType != 2) found->second->messages.append("\n", 1);
            } else if (message->kind == Kind::compileResponse && found != compiler->pending.end()) {
                Result& result = found->second->result;
                result.succeeded = message->succeeded;
                result.css = std::move(message->css);
                result.sourceMap = std::move(message->sourceMap);
                result.failureHasSpan = message->failureHasSpan;
                if (!message->succeeded) found->second->messages.append(message->formatted + "\n");
                found->second->done = true;
                compiler->pending.erase(found);
                compiler->lastUsed = std::chrono::steady_clock::now();
                changed_.notify_all();
                // The idle watch skips compilers with work and may be asleep with no due time at
                // all, so it has to look again now that this one can expire.
                if (compiler->pending.empty()) {
                    ++timesWentIdle_;
                    wentIdle_.notify_all();
                }
            } else if (message->kind != Kind::logEvent && message->kind != Kind::compileResponse) {
                broken = true;
            }
            if (broken) break;
        }
        // A message this large is not taken in: the command line writes
        // such an output itself.
        if (buffer.size() > maximumMessageSize) broken = true;
        if (broken) break;
    }
    // However the loop ended, callers still waiting are released here. The process is collected
    // with the mutex held, so that endLocked on another thread cannot signal a pid that is already
    // given back.
    std::lock_guard lock(mutex_);
    endLocked(compiler);
    if (!compiler->reaped) {
        ::kill(compiler->pid, SIGKILL);
        int status = 0;
        while (::waitpid(compiler->pid, &status, 0) < 0 && errno == EINTR) {
        }
        compiler->reaped = true;
    }
}

}  // namespace pelorin
