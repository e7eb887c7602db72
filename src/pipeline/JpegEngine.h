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
class StepContext;

class JpegEngine {
public:
    JpegEngine() = delete;

    static constexpr const char* toolName = "JPEG Optimizer";

    static const std::string& pathToJPEGOptim();

    static EngineStepPlan makePlan(const LPFileJPG& file, const BuildTaskGroup& group);
    // The step of the engine table; an image of another kind is refused.
    static EngineStepPlan makePlan(const StepContext& context);
    // The step's tool run; the new size travels to the file through the
    // file at the output.
    static Task<EngineOutcome> run(ToolRunner::Request request, ResolvedStep step);
    // Records the optimised image's size and whether the step succeeded.
    static void applyOutcome(const EngineOutcome& outcome, const StepContext& context);
    // quality: absent means 100 (no limit); outputFormat 1 baseline, 2
    // progressive, anything else keeps the encoding.
    static std::vector<std::string> arguments(std::optional<std::int64_t> quality,
                                              std::optional<std::int64_t> outputFormat,
                                              const std::string& inputPath);

    static Task<ImageOptimizationOutcome> optimize(ToolRunner::Request request, ResolvedStep step);
    static ImageOptimizationOutcome judge(const ToolRunner::Result& result, const ResolvedStep& step);
};

}  // namespace pelorin
