/*
 * Runs node scripts in processes that stay alive between scripts, exchanging JSON in frames over a
 * socket. run() takes a worker, sends the job, reads the reply, and then gives the worker back or
 * ends it. mutex_ guards the list, the flags and the counters, while starting and ending processes
 * happens outside it because both can take long. A busy worker belongs to the run that took it.
 * Threads waiting for room sleep on freed_, and a watch thread ends workers that have been idle
 * too long.
 */
#include "pipeline/NodeWorkerPool.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "markdown/MarkdownWire.h"
#include "pipeline/BundledTools.h"
#include "pipeline/IdleWait.h"
#include "pipeline/SocketChild.h"
#include "platform/Base64.h"
#include "platform/UsableProcessors.h"

namespace pelorin {

// The environment and owner are set at the start and decide which jobs may use the worker. An fd
// of -1 and a pid of 0 mean that it has been ended.
struct NodeWorkerPool::Worker {
    int pid = 0;
    int fd = -1;
    std::map<std::string, std::string> environment;
    std::string owner;
    bool busy = false;
    bool ending = false;  // its project went: it ends once its script answers
    // Only meaningful while the worker is not busy; giveBack sets it.
    std::chrono::steady_clock::time_point idleSince;
};

// Accepts only the form [--input-type=commonjs] -e script -- arguments. For {"-e", s, "--", "x"},
// `at` stays 0 and the arguments begin at index 3; with the leading flag `at` is 1 and they begin
// at 4. Other requests give no job, as do those with standard input, which the message to a worker
// has no field for.
std::optional<NodeWorkerPool::Job> NodeWorkerPool::jobFor(const ToolRunner::Request& request,
                                                          const std::string& nodePath) {
    if (nodePath.empty() || request.executablePath != nodePath || request.standardInput ||
        !request.workingDirectory || request.warmWorkerOwner.empty())
        return std::nullopt;
    const std::vector<std::string>& a = request.arguments;
    std::size_t at = 0;
    if (at < a.size() && a[at] == "--input-type=commonjs") ++at;
    // The size check comes first because it makes reading a[at + 1] and a[at + 2] valid. Exactly
    // three elements pass and leave the script without arguments.
    if (at + 2 >= a.size() || a[at] != "-e" || a[at + 2] != "--") return std::nullopt;
    Job job;
    job.script = a[at + 1];
    job.arguments.assign(a.begin() + static_cast<std::ptrdiff_t>(at + 3), a.end());
    job.workingDirectory = *request.workingDirectory;
    job.environment = request.environment;
    job.owner = request.warmWorkerOwner;
    return job;
}

// At least one worker is allowed: with a maximum of 0, takeWorker would find neither room nor an
// idle worker and wait forever.
NodeWorkerPool::NodeWorkerPool(std::string nodePath, std::string workerScript, std::string packagesFolder,
                               std::size_t maximumWorkers, std::chrono::milliseconds idleLimit)
    : nodePath_(std::move(nodePath)),
      workerScript_(std::move(workerScript)),
      packagesFolder_(std::move(packagesFolder)),
      maximumWorkers_(std::max<std::size_t>(1, maximumWorkers)),
      idleLimit_(idleLimit) {
    // Started in the body, once the members the thread reads have been initialised.
    idleWatch_ = std::jthread([this](const std::stop_token& stop) { endIdleWorkers(stop); });
}

// The watch thread is joined first, so it can't be ending workers while the rest are collected
// here.
NodeWorkerPool::~NodeWorkerPool() {
    idleWatch_.request_stop();
    idleWatch_.join();
    std::vector<std::shared_ptr<Worker>> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (const auto& worker : workers) end(worker);
}

// The choice is made once per process, on the first call. There is no pool, and null is returned
// from then on, when PELORIN_WARM_TOOLS is 0 or the worker script can't be read or is empty.
NodeWorkerPool* NodeWorkerPool::shared() {
    static NodeWorkerPool* const pool = []() -> NodeWorkerPool* {
        const char* off = std::getenv("PELORIN_WARM_TOOLS");
        if (off && std::string(off) == "0") return nullptr;
        std::ifstream file(BundledTools::resourcePath("engines/templates") + "/warmNodeWorker.js", std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        if (!file || text.str().empty()) return nullptr;
        // Never destroyed: the workers end when their socket closes with
        // this process.
        return new NodeWorkerPool(BundledTools::nodeExecutablePath(), text.str(),
                                  BundledTools::nodeModulesFolderPath(), warmToolProcessCount(),
                                  warmToolIdleLimit());
    }();
    return pool;
}

std::vector<int> NodeWorkerPool::workerPids() const {
    std::lock_guard lock(mutex_);
    std::vector<int> pids;
    for (const auto& worker : workers_) pids.push_back(worker->pid);
    return pids;
}

// Changes the worker without the lock, so callers first take it out of workers_, where no other
// thread can pick it. The signal goes to the process group, to reach what scripts started, and to
// the process itself. The wait then reaps it.
void NodeWorkerPool::end(const std::shared_ptr<Worker>& worker) {
    if (worker->fd >= 0) ::close(worker->fd);
    worker->fd = -1;
    if (worker->pid <= 0) return;
    ::kill(-worker->pid, SIGKILL);
    ::kill(worker->pid, SIGKILL);
    int status = 0;
    while (::waitpid(worker->pid, &status, 0) < 0 && errno == EINTR) {
    }
    worker->pid = 0;
}

// Idle workers of the owner end now. A busy one is only marked, so that its script can finish, and
// giveBack ends it afterwards.
void NodeWorkerPool::endWorkersOf(const std::string& owner) {
    std::vector<std::shared_ptr<Worker>> idle;
    {
        std::lock_guard lock(mutex_);
        for (auto at = workers_.begin(); at != workers_.end();) {
            if ((*at)->owner != owner) {
                ++at;
            } else if ((*at)->busy) {
                (*at)->ending = true;
                ++at;
            } else {
                idle.push_back(*at);
                at = workers_.erase(at);
            }
        }
    }
    for (const auto& worker : idle) end(worker);
    if (!idle.empty()) freed_.notify_all();
}

// The options hold pointers to the job's environment and to the folder string, so both must
// outlive the spawn. Gives null when the process can't be started.
std::shared_ptr<NodeWorkerPool::Worker> NodeWorkerPool::startWorker(const Job& job) {
    SocketChild::Options options;
    options.quietOutput = true;
    // A group of its own, so that ending it ends what its scripts started.
    options.ownProcessGroup = true;
    options.environment = &job.environment;
    // Between scripts a worker waits in the root folder, which no project
    // needs to have free (each script runs in its own folder).
    static const std::string waitingFolder = "/";
    options.workingDirectory = &waitingFolder;
    std::optional<SocketChild> child = SocketChild::spawn(
        nodePath_, {nodePath_, "--input-type=commonjs", "-e", workerScript_, "--", packagesFolder_}, options);
    if (!child) return nullptr;
    auto worker = std::make_shared<Worker>();
    worker->pid = child->pid;
    worker->fd = child->fd;
    worker->environment = job.environment;
    worker->owner = job.owner;
    // Busy from the start, so no other run can take it once takeWorker has put it in the list.
    worker->busy = true;
    return worker;
}

std::shared_ptr<NodeWorkerPool::Worker> NodeWorkerPool::takeWorker(const Job& job) {
    std::shared_ptr<Worker> retired;
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            const auto same = std::find_if(workers_.begin(), workers_.end(), [&](const auto& w) {
                return !w->busy && w->owner == job.owner && w->environment == job.environment;
            });
            if (same != workers_.end()) {
                (*same)->busy = true;
                return *same;
            }
            // starting_ counts places reserved by threads that are starting a process outside the
            // lock. With a maximum of 2, one worker listed and one starting, 1 + 1 leaves no room,
            // and the limit holds.
            if (workers_.size() + starting_ < maximumWorkers_) break;
            // Room is made by ending an idle worker of another project or
            // environment.
            const auto idle = std::find_if(workers_.begin(), workers_.end(), [](const auto& w) { return !w->busy; });
            // An idle worker found here can't fit the job, or the search above would have returned
            // it. Its place passes to the new worker under the same lock, before another thread
            // can claim it.
            if (idle != workers_.end()) {
                retired = *idle;
                workers_.erase(idle);
                break;
            }
            // After waking, the loop checks everything again, since another thread may have taken
            // the worker or the room first.
            freed_.wait(lock);
        }
        ++starting_;
    }
    if (retired) end(retired);
    std::shared_ptr<Worker> worker = startWorker(job);
    std::lock_guard lock(mutex_);
    // The reservation is given up even when the start failed, and the waiting threads are woken
    // because that place is then free.
    --starting_;
    if (worker) workers_.push_back(worker);
    freed_.notify_all();
    return worker;
}

void NodeWorkerPool::giveBack(const std::shared_ptr<Worker>& worker) {
    bool ending = false;
    {
        std::lock_guard lock(mutex_);
        worker->busy = false;
        worker->idleSince = std::chrono::steady_clock::now();
        ++timesWentIdle_;
        ending = worker->ending;
        // Taken out under the same lock that clears busy, so takeWorker can't pick a worker that
        // is about to end.
        if (ending) std::erase(workers_, worker);
    }
    if (ending) end(worker);
    freed_.notify_all();
    wentIdle_.notify_all();
}

// Holds the lock except while processes are being ended or the wait releases it. Each pass
// collects the expired workers and finds the earliest time another will be due.
void NodeWorkerPool::endIdleWorkers(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        const auto now = std::chrono::steady_clock::now();
        std::vector<std::shared_ptr<Worker>> expired;
        std::optional<std::chrono::steady_clock::time_point> next;
        for (auto at = workers_.begin(); at != workers_.end();) {
            if (!(*at)->busy) {
                const auto due = (*at)->idleSince + idleLimit_;
                if (due <= now) {
                    expired.push_back(*at);
                    at = workers_.erase(at);
                    continue;
                }
                if (!next || due < *next) next = due;
            }
            ++at;
        }
        if (!expired.empty()) {
            lock.unlock();
            for (const auto& worker : expired) end(worker);
            freed_.notify_all();
            lock.lock();
            // The list may have changed while the lock was released, so it is gone through again
            // before waiting.
            continue;
        }
        waitForIdleChange(wentIdle_, lock, stop, timesWentIdle_, next);
    }
}

// Gives no result when a stop was requested, no worker could be started, the exchange broke off or
// the reply can't be used. `timedOut` may be null; it becomes true only when the limit ran out
// without a stop.
std::optional<ToolRunner::Result> NodeWorkerPool::run(const Job& job, std::chrono::milliseconds timeLimit,
                                                      const std::stop_token& stop, bool* timedOut) {
    if (timedOut) *timedOut = false;
    if (stop.stop_requested()) return std::nullopt;
    std::shared_ptr<Worker> worker = takeWorker(job);
    if (!worker) return std::nullopt;
    // Used when the worker can't serve another script. It leaves the list before it is ended, and
    // the threads waiting for room are woken last.
    const auto forget = [&] {
        {
            std::lock_guard lock(mutex_);
            std::erase(workers_, worker);
        }
        end(worker);
        freed_.notify_all();
    };

    const nlohmann::json request{{"script", job.script},
                                 {"argv", job.arguments},
                                 {"cwd", job.workingDirectory},
                                 {"env", job.environment},
                                 {"keptTextHalf", ToolRunner::keptTextHalf}};
    // A limit of 0 or less means none. The time starts once a worker is at hand, so waiting for
    // one isn't counted.
    const std::optional<std::chrono::steady_clock::time_point> deadline =
        timeLimit.count() > 0 ? std::optional(std::chrono::steady_clock::now() + timeLimit) : std::nullopt;
    std::string replyText;
    MarkdownWire::Status status = MarkdownWire::Status::ok;
    {
        // A stop shuts the socket: the exchange below ends at once.
        std::stop_callback onStop(stop, [fd = worker->fd] { ::shutdown(fd, SHUT_RDWR); });
        // Invalid UTF-8 in the job is replaced, where dump would otherwise throw. onStop must end
        // with this block: its destructor waits for a callback that is running, so the captured
        // descriptor can't be shut down after forget() has closed it.
        status = MarkdownWire::writeFrame(worker->fd,
                                          request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        if (status == MarkdownWire::Status::ok) status = MarkdownWire::readFrame(worker->fd, replyText, deadline);
    }
    if (status != MarkdownWire::Status::ok) {
        if (timedOut) *timedOut = status == MarkdownWire::Status::timedOut && !stop.stop_requested();
        forget();
        return std::nullopt;
    }
    // Parsing without exceptions turns malformed text into a value that is not an object, so there
    // is no result and the worker is ended.
    const nlohmann::json reply = nlohmann::json::parse(replyText, nullptr, false);
    const bool retire = reply.is_object() && reply.value("retire", false);
    std::optional<ToolRunner::Result> result;
    if (reply.is_object() && !reply.value("fallback", false) && reply.contains("status") &&
        reply["status"].is_number_integer()) {
        // Base64 carries output bytes that a JSON string could not hold. If either stream can't be
        // decoded, the whole result is dropped.
        const auto out = base64DecodeToString(reply.value("stdout", std::string()));
        const auto err = base64DecodeToString(reply.value("stderr", std::string()));
        if (out && err) {
            result.emplace();
            result->terminationStatus = reply["status"].get<int>();
            result->standardOutput = *out;
            result->standardError = *err;
        }
    }
    // A worker may ask to retire along with a good result: it is ended, and the result is still
    // returned.
    if (retire || !result)
        forget();
    else
        giveBack(worker);
    return result;
}

}  // namespace pelorin
