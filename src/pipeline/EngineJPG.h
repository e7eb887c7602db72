#pragma once
// The JPEG step: jpegoptim writes a smaller copy of a JPEG image to its
// standard output, which replaces the step's output only when it is smaller
// and reads back as the same image (see ImageOptimizer).
#include <string>

#include "pipeline/EngineStepPlan.h"
#include "pipeline/ImageOptimizer.h"
#include "pipeline/ResolvedStep.h"
#include "pipeline/ToolRunner.h"
#include "platform/Task.h"

namespace pelorin {

class BuildTaskGroup;
class LPFileJPG;

class EngineJPG {
  public:
    EngineJPG() = delete;

    static constexpr const char* toolName = "JPEG Optimizer";

    static const std::string& pathToJPEGOptim();

    static EngineStepPlan makeOptimizeRequest(const LPFileJPG& file, const BuildTaskGroup& group);
    // quality: absent means 100 (no limit); outputFormat 1 baseline, 2
    // progressive, anything else keeps the encoding.
    static std::vector<std::string> arguments(std::optional<std::int64_t> quality,
                                              std::optional<std::int64_t> outputFormat,
                                              const std::string& inputPath);

    static Task<ImageOptimizationOutcome> optimize(ToolRunner::Request request, ResolvedStep step);
    static ImageOptimizationOutcome judge(const ToolRunner::Result& result, const ResolvedStep& step);
};

}  // namespace pelorin
