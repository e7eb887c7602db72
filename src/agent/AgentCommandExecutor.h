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

// Hands each command to a handler on the main loop; the handler answers
// through the completion whenever it is done (at once or later). Commands
// wait in a queue that the main thread takes a few milliseconds at a time,
// so a burst of commands never holds the main loop for long.
//
// An optional answerer runs first, on the calling (network) thread: a
// command it answers (from state kept for that purpose, never the model
// itself) does not reach the main thread at all.
class AgentMainLoopExecutor final : public AgentCommandExecutor {
public:
    using Handler = std::function<void(AgentCommand, Completion)>;
    using Answerer = std::function<std::optional<AgentReply>(const AgentCommand&)>;
    explicit AgentMainLoopExecutor(Handler handler, Answerer answerer = {});
    ~AgentMainLoopExecutor() override;
    void execute(AgentCommand command, Completion completion) override;

private:
    Handler handler_;
    Answerer answerer_;
    std::unique_ptr<MainLoopWorkQueue> queue_;
};

} // namespace pelorin
