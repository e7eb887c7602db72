// Runs agent commands for the server. The server calls execute() from its
// network threads, so execute() must hand the work elsewhere and return at
// once; the executor calls the completion exactly once, from any thread, with
// the reply (refusals are replies too).
#pragma once

#include "agent/AgentCommand.h"
#include "agent/AgentReply.h"

#include <functional>
#include <memory>
#include <optional>

namespace pelorin {

class AgentCommandExecutor {
public:
    using Completion = std::function<void(AgentReply)>;
    virtual ~AgentCommandExecutor() = default;
    virtual void execute(AgentCommand command, Completion completion) = 0;
};

class MainLoopWorkQueue;
class WorkerPool;

// Hands each command to a handler on the main loop; the handler answers
// through the completion whenever it is done (at once or later). Commands
// wait in the process's shared main-thread work queue, which the main
// thread takes a few milliseconds at a time, so a burst of commands never
// holds the main loop for long; commands that waited for something go on
// through the same queue and take turns with the new ones.
//
// An optional answerer runs first, on the calling (network) thread: a
// command it answers (from state kept for that purpose, never the model
// itself) does not reach the main thread at all. It must be quick (a copy
// of kept state): answers that take longer to make (a page of a listing to
// render) belong to the optional worker answerer, which runs on a small pool
// of the executor's own, so that the network threads stay free for the quick
// answers; what neither answers goes to the main thread.
class AgentMainLoopExecutor final : public AgentCommandExecutor {
public:
    using Handler = std::function<void(AgentCommand, Completion)>;
    using Answerer = std::function<std::optional<AgentReply>(const AgentCommand&)>;
    explicit AgentMainLoopExecutor(Handler handler, Answerer answerer = {}, Answerer workerAnswerer = {});
    ~AgentMainLoopExecutor() override;
    void execute(AgentCommand command, Completion completion) override;

    static constexpr unsigned workerThreads = 2;
    // The workers run below the network threads' priority: a page of a
    // listing takes milliseconds of processor time, and must not keep a
    // network thread from the quick answers and the connections waiting.
    static constexpr int workerNiceness = 5;

private:
    void toMainLoop(AgentCommand command, Completion completion);
    Handler handler_;
    Answerer answerer_;
    Answerer workerAnswerer_;
    MainLoopWorkQueue& queue_;
    std::unique_ptr<WorkerPool> workers_;
};

} // namespace pelorin
