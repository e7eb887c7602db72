#pragma once
// The GIF step: gifsicle writes a smaller copy of a GIF image (every frame
// of an animation) to its standard output, which replaces the step's output
// only when it is smaller and reads back as a whole GIF of the same size
// (see ImageOptimizer).
#include <string>

#include "pipeline/EngineStepPlan.h"
#include "pipeline/ImageOptimizer.h"
#include "pipeline/ResolvedStep.h"
#include "pipeline/ToolRunner.h"
#include "platform/Task.h"

namespace pelorin {

class BuildTaskGroup;
class LPFileGIF;
class StepContext;

class GifEngine {
public:
    GifEngine() = delete;

    static constexpr const char* toolName = "GIF Optimizer";

    static const std::string& pathToGifsicle();

    static EngineStepPlan makePlan(const LPFileGIF& file, const BuildTaskGroup& group);
    // The step of the engine table; an image of another kind is refused.
    static EngineStepPlan makePlan(const StepContext& context);
    // The step's tool run; the new size travels to the file through the
    // file at the output.
    static Task<EngineOutcome> run(ToolRunner::Request request, ResolvedStep step);
    // Records the optimised image's size and whether the step succeeded.
    static void applyOutcome(const EngineOutcome& outcome, const StepContext& context);
    static std::vector<std::string> arguments(const std::string& inputPath);

    static Task<ImageOptimizationOutcome> optimize(ToolRunner::Request request, ResolvedStep step);
    static ImageOptimizationOutcome judge(const ToolRunner::Result& result, const ResolvedStep& step);
};

}  // namespace pelorin
