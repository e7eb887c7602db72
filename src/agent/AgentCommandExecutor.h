// Runs agent commands for the server. The server calls execute() from its
// network threads, so execute() must hand the work elsewhere and return at
// once; the executor calls the completion exactly once, from any thread, with
// the reply (refusals are replies too).
#pragma once

#include "agent/AgentCommand.h"
#include "agent/AgentReply.h"

#include <functional>

namespace pelorin {

class AgentCommandExecutor {
public:
    using Completion = std::function<void(AgentReply)>;
    virtual ~AgentCommandExecutor() = default;
    virtual void execute(AgentCommand command, Completion completion) = 0;
};

// Hands each command to a handler on the main loop; the handler answers
// through the completion whenever it is done (at once or later).
class AgentMainLoopExecutor final : public AgentCommandExecutor {
public:
    using Handler = std::function<void(AgentCommand, Completion)>;
    explicit AgentMainLoopExecutor(Handler handler);
    void execute(AgentCommand command, Completion completion) override;

private:
    Handler handler_;
};

} // namespace pelorin
