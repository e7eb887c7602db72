#pragma once
// What an engine answers when the executor reaches one of its steps for one
// file: fail at once, run a tool, run a job in-process, or nothing to do.
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "pipeline/EngineOutcome.h"
#include "pipeline/ToolRunner.h"
#include "platform/Task.h"

namespace pelorin {

struct EngineStepPlan {
    // The step cannot run: it counts as run, with severity 3 and the message
    // (none when absent); nothing was written.
    struct Failure {
        std::optional<std::string> message;
    };
    // Launch an external tool; the step executor's run turns the request into
    // an outcome off the main thread.
    struct Run {
        ToolRunner::Request request;
    };
    // Work done inside the application. The job is started on the main
    // thread and may move its work elsewhere (runOn a worker pool); it must
    // not touch the model or the file's result.
    struct RunInProcess {
        std::function<Task<EngineOutcome>()> job;
    };
    // Nothing to do for this file: not counted as run; the chain goes on
    // from the same file.
    struct Skip {};

    std::variant<Failure, Run, RunInProcess, Skip> value;

    static EngineStepPlan failure(std::optional<std::string> message = std::nullopt) { return {Failure{std::move(message)}}; }
    static EngineStepPlan run(ToolRunner::Request request) { return {Run{std::move(request)}}; }
    static EngineStepPlan runInProcess(std::function<Task<EngineOutcome>()> job) { return {RunInProcess{std::move(job)}}; }
    static EngineStepPlan skip() { return {Skip{}}; }

    bool isFailure() const { return std::holds_alternative<Failure>(value); }
    bool isRun() const { return std::holds_alternative<Run>(value); }
    bool isRunInProcess() const { return std::holds_alternative<RunInProcess>(value); }
    bool isSkip() const { return std::holds_alternative<Skip>(value); }
};

}  // namespace pelorin
