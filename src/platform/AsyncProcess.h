#pragma once
// A child process that coroutines can await: it runs on a background thread
// (see platform Process) and every awaiting coroutine resumes on the main
// thread when it has ended.
//
//   AsyncProcess tool(options);
//   ProcessResult r = co_await tool.exited();
#include <coroutine>
#include <memory>

#include "platform/Process.h"
#include "platform/Task.h"

namespace pelorin {

class AsyncProcess {
public:
    explicit AsyncProcess(ProcessOptions options);
    ~AsyncProcess();
    AsyncProcess(const AsyncProcess&) = delete;
    AsyncProcess& operator=(const AsyncProcess&) = delete;

    // Starts the child; later calls do nothing.
    void start();
    // Ends the running child as a time limit does (see Process::stop).
    void stop();

    struct Core;
    struct ExitAwaiter {
        std::shared_ptr<Core> core;
        bool await_ready() const;
        bool await_suspend(std::coroutine_handle<> h) const;
        ProcessResult await_resume() const;
    };
    // Starts the child when needed and resumes the awaiting coroutine on the
    // main thread with the whole result. Any number may await.
    ExitAwaiter exited();

private:
    std::shared_ptr<Core> core_;
};

}  // namespace pelorin
