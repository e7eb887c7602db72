#include "agent/AgentCommandExecutor.h"

#include "platform/MainLoop.h"
#include "platform/MainLoopWorkQueue.h"

#include <stdexcept>

namespace pelorin {

AgentMainLoopExecutor::AgentMainLoopExecutor(Handler handler, Answerer answerer)
    : handler_(std::move(handler)), answerer_(std::move(answerer)), queue_(std::make_unique<MainLoopWorkQueue>()) {
    if (!handler_) throw std::invalid_argument("AgentMainLoopExecutor needs a handler");
}

AgentMainLoopExecutor::~AgentMainLoopExecutor() = default;

void AgentMainLoopExecutor::execute(AgentCommand command, Completion completion) {
    if (answerer_) {
        std::optional<AgentReply> reply;
        try {
            reply = answerer_(command);
        } catch (const std::exception&) {
            reply.reset();  // the main thread answers instead
        }
        if (reply) {
            completion(std::move(*reply));
            return;
        }
    }
    Handler handler = handler_;
    queue_->add([handler = std::move(handler), command = std::move(command),
                 completion = std::move(completion)]() mutable {
        handler(std::move(command), std::move(completion));
    });
}

} // namespace pelorin
