/*
 * Starts a child process at most once and hands its result to coroutines. Awaiters and the
 * completion callback share one Core, whose mutex guards the result and the waiting list. The
 * callback stores the result, then posts each waiting handle to the main loop.
 */
#include "platform/AsyncProcess.h"

#include <mutex>
#include <optional>
#include <vector>

#include "platform/MainLoop.h"

namespace pelorin {

struct AsyncProcess::Core {
    std::mutex mutex;
    ProcessOptions options;
    std::shared_ptr<Process> process;
    std::optional<ProcessResult> result;
    std::vector<std::coroutine_handle<>> waiting;
};

AsyncProcess::AsyncProcess(ProcessOptions options) : core_(std::make_shared<Core>()) {
    core_->options = std::move(options);
}

// The child keeps running when the object goes away; its completion only
// touches the shared core.
AsyncProcess::~AsyncProcess() = default;

void AsyncProcess::start() {
    std::lock_guard lock(core_->mutex);
    if (core_->process) return;
    core_->process = Process::runAsync(core_->options, [core = core_](ProcessResult r) {
        std::vector<std::coroutine_handle<>> resume;
        {
            std::lock_guard lock(core->mutex);
            core->result = std::move(r);
            resume.swap(core->waiting);
        }
        // Walked after the lock is released, as a resumed coroutine takes the same mutex in
        // await_resume.
        for (auto h : resume) MainLoop::post([h] { h.resume(); });
    });
}

void AsyncProcess::stop() {
    std::shared_ptr<Process> process;
    {
        std::lock_guard lock(core_->mutex);
        process = core_->process;
    }
    if (process) process->stop();
}

AsyncProcess::ExitAwaiter AsyncProcess::exited() {
    start();
    return ExitAwaiter{core_};
}

bool AsyncProcess::ExitAwaiter::await_ready() const {
    std::lock_guard lock(core->mutex);
    return core->result.has_value();
}

bool AsyncProcess::ExitAwaiter::await_suspend(std::coroutine_handle<> h) const {
    std::lock_guard lock(core->mutex);
    // The child may end between await_ready and here. Checking again under the lock keeps a handle
    // off a list already drained; false resumes the coroutine at once.
    if (core->result) return false;
    core->waiting.push_back(h);
    return true;
}

ProcessResult AsyncProcess::ExitAwaiter::await_resume() const {
    std::lock_guard lock(core->mutex);
    // Copied, not moved, so later awaiters find it whole.
    return *core->result;
}

}  // namespace pelorin
