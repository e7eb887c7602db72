#include "agent/AgentCommandExecutor.h"

#include "platform/MainLoop.h"

#include <stdexcept>

namespace pelorin {

AgentMainLoopExecutor::AgentMainLoopExecutor(Handler handler) : handler_(std::move(handler)) {
    if (!handler_) throw std::invalid_argument("AgentMainLoopExecutor needs a handler");
}

void AgentMainLoopExecutor::execute(AgentCommand command, Completion completion) {
    Handler handler = handler_;
    MainLoop::post([handler = std::move(handler), command = std::move(command),
                    completion = std::move(completion)]() mutable {
        handler(std::move(command), std::move(completion));
    });
}

} // namespace pelorin
