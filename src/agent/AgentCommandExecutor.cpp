/*
 * Offers a command to up to three stages in turn: the answerer on the calling thread, the worker
 * answerer on the pool, and the handler on the main loop. An answerer that returns nothing or
 * throws a std::exception passes the command on. The completion travels with the command, so one
 * stage alone gets to call it. Pool blocks use the executor through `this`, which is why the pool
 * must go before the other members.
 */
#include "agent/AgentCommandExecutor.h"

#include "platform/MainLoop.h"
#include "platform/MainLoopWorkQueue.h"
#include "platform/WorkerPool.h"

#include <stdexcept>

namespace pelorin {

AgentMainLoopExecutor::AgentMainLoopExecutor(Handler handler, Answerer answerer, Answerer workerAnswerer)
    : handler_(std::move(handler)), answerer_(std::move(answerer)), workerAnswerer_(std::move(workerAnswerer)),
      queue_(MainLoopWorkQueue::shared()) {
    if (!handler_) throw std::invalid_argument("AgentMainLoopExecutor needs a handler");
    if (workerAnswerer_) workers_ = std::make_unique<WorkerPool>(workerThreads, "agent answers", workerNiceness);
}

// The pool goes first: its blocks may still queue onto the main thread's
// queue.
AgentMainLoopExecutor::~AgentMainLoopExecutor() { workers_.reset(); }

void AgentMainLoopExecutor::execute(AgentCommand command, Completion completion) {
    if (answerer_) {
        std::optional<AgentReply> reply;
        try {
            reply = answerer_(command);
        } catch (const std::exception&) {
            reply.reset();  // the main thread answers instead
        }
        // Called outside the try block, so that an exception from the completion is not taken for
        // a failed answer and the command answered twice.
        if (reply) {
            completion(std::move(*reply));
            return;
        }
    }
    if (workers_) {
        workers_->async([this, command = std::move(command), completion = std::move(completion)]() mutable {
            std::optional<AgentReply> reply;
            try {
                reply = workerAnswerer_(command);
            } catch (const std::exception&) {
                reply.reset();
            }
            if (reply)
                completion(std::move(*reply));
            else
                toMainLoop(std::move(command), std::move(completion));
        });
        return;
    }
    toMainLoop(std::move(command), std::move(completion));
}

void AgentMainLoopExecutor::toMainLoop(AgentCommand command, Completion completion) {
    // The queued block owns a copy of the handler and not `this`, so it can still run after the
    // executor is gone.
    Handler handler = handler_;
    queue_.add([handler = std::move(handler), command = std::move(command),
                completion = std::move(completion)]() mutable {
        handler(std::move(command), std::move(completion));
    });
}

} // namespace pelorin
