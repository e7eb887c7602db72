#pragma once
// The copy step of a file's chain: the file reaches its output path
// unchanged, written atomically (the last good output stays until the new
// copy is complete). In-process; the copying runs off the main thread.
#include <string>

#include "pipeline/EngineOutcome.h"
#include "pipeline/EngineStepPlan.h"
#include "platform/Task.h"

namespace pelorin {

class EngineCOPY {
  public:
    EngineCOPY() = delete;

    static EngineStepPlan makeCopyPlan(const std::string& inputPath, const std::string& outputPath);
    static Task<EngineOutcome> copy(std::string from, std::string to);
};

}  // namespace pelorin
