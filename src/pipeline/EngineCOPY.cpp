/*
 * Wraps an in-process file copy as a step plan.
 */
#include "pipeline/EngineCOPY.h"

#include "pipeline/StepExecutor.h"

namespace pelorin {

EngineStepPlan EngineCOPY::makeCopyPlan(const std::string& inputPath, const std::string& outputPath) {
    // Both paths are captured by value, since the caller's strings may be gone when this runs.
    return EngineStepPlan::runInProcess([inputPath, outputPath] { return copy(inputPath, outputPath); });
}

Task<EngineOutcome> EngineCOPY::copy(std::string from, std::string to) {
    Task<EngineOutcome> copying = StepExecutor::copyFile(std::move(from), std::move(to));
    co_return co_await copying;
}

}  // namespace pelorin
