#pragma once
// Warm node processes for the step scripts that run `node -e <script>`: each
// worker (engines/templates/warmNodeWorker.js) runs one script at a time in
// the folder and environment the script would have had, with the same
// arguments, and answers with its exit status and both outputs, so that a
// step pays node's start and the loading of its tool packages once instead
// of on every file.
//
// A worker serves one project only (the request's owner: its project
// folder), and is kept per environment of it (node reads part of it as it
// starts); a worker of another project is never given a script, so that what
// one project's code left in a node (a patched module, say, that took itself
// out of node's module cache) never reaches another's outputs. A busy worker
// is never shared: when every worker is busy, a script waits for
// one to be free (a warm worker answers sooner than a new node starts). A worker that dies, does not answer
// within the time limit, or reports that the script threw where nothing caught it, is ended, and run() gives
// nothing: the caller then runs the script in a node of its own, so the file is built all the same and a
// script's own error reads exactly as node reports it. A worker whose script loaded code from outside the
// engines' packages (a project's configuration, which may change) ends after answering; the next script gets
// a new one. A worker left idle for `idleLimit` (warmToolIdleLimit()) ends,
// giving back its memory; the next script starts a new one.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/ToolRunner.h"

namespace pelorin {

class NodeWorkerPool {
  public:
    struct Job {
        std::string script;
        std::vector<std::string> arguments;  // what follows "--"
        std::string workingDirectory;
        std::map<std::string, std::string> environment;
        std::string owner;  // the project folder the worker serves
    };

    // The job of a request that runs `node [--input-type=commonjs] -e
    // <script> -- <arguments...>` with `nodePath`, a working folder, an
    // owner and no standard input; nothing for any other request.
    static std::optional<Job> jobFor(const ToolRunner::Request& request, const std::string& nodePath);

    // `workerScript` is the worker's text; `packagesFolder` the engines'
    // node_modules, whose packages stay loaded between scripts. At most
    // `maximumWorkers` run at once.
    NodeWorkerPool(std::string nodePath, std::string workerScript, std::string packagesFolder,
                   std::size_t maximumWorkers, std::chrono::milliseconds idleLimit = std::chrono::minutes(5));
    // Ends every worker.
    ~NodeWorkerPool();
    NodeWorkerPool(const NodeWorkerPool&) = delete;
    NodeWorkerPool& operator=(const NodeWorkerPool&) = delete;

    // The process-wide pool for the engines' node, or nothing when warm
    // workers are off ($PELORIN_WARM_TOOLS is 0) or the worker's script is
    // missing.
    static NodeWorkerPool* shared();

    // Runs the job in a free worker (started when none is free and there is
    // room, else the first to be free) and blocks until it answers. Nothing
    // when the worker could not give the script's own result (see above);
    // `timedOut` (when given) then tells whether the time limit passed. A
    // stop requested ends the worker and gives nothing. A script that
    // writes more than ToolRunner keeps of a stream gives nothing too: its
    // own node keeps what ToolRunner keeps of it.
    std::optional<ToolRunner::Result> run(const Job& job, std::chrono::milliseconds timeLimit,
                                          const std::stop_token& stop = {}, bool* timedOut = nullptr);

    // Ends the workers that serve `owner` (a project removed or disabled):
    // idle ones at once, busy ones as soon as their script answers.
    void endWorkersOf(const std::string& owner);

    // The process ids of the running workers (tests).
    std::vector<int> workerPids() const;

  private:
    struct Worker;
    std::shared_ptr<Worker> takeWorker(const Job& job);
    std::shared_ptr<Worker> startWorker(const Job& job);
    void giveBack(const std::shared_ptr<Worker>& worker);
    void end(const std::shared_ptr<Worker>& worker);
    // Ends each worker idle for the idle limit, until stopped.
    void endIdleWorkers(const std::stop_token& stop);

    const std::string nodePath_;
    const std::string workerScript_;
    const std::string packagesFolder_;
    const std::size_t maximumWorkers_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;  // a worker went idle or away
    std::vector<std::shared_ptr<Worker>> workers_;  // busy and idle
    std::size_t starting_ = 0;                      // being started, not yet in workers_
    const std::chrono::milliseconds idleLimit_;
    std::condition_variable_any wentIdle_;
    std::uint64_t timesWentIdle_ = 0;
    std::jthread idleWatch_;  // last: it uses everything above
};

}  // namespace pelorin
