#pragma once
// The PNG step: OptiPNG (optimizer type 2) or PNGQuant (any other type)
// makes a smaller copy of a PNG image at the step's output path. PNGQuant
// writes the image to its standard output; OptiPNG writes a temporary file
// beside the output, which replaces the output only once it reads back as
// the same image (see ImageOptimizer).
#include <string>

#include "pipeline/EngineStepPlan.h"
#include "pipeline/ImageOptimizer.h"
#include "pipeline/ResolvedStep.h"
#include "pipeline/ToolRunner.h"
#include "platform/Task.h"

namespace pelorin {

class BuildTaskGroup;
class LPFilePNG;
class StepContext;

class PngEngine {
public:
    PngEngine() = delete;

    static constexpr const char* toolName = "PNG Optimizer";

    // engines/imageoptimizers/optipng and .../pngquant; empty (after the
    // missing-components alert, once) when missing.
    static const std::string& pathToOptiPNG();
    static const std::string& pathToPNGQuant();

    // The tool's run for the file, or a failure when a path is missing.
    // Main thread.
    static EngineStepPlan makePlan(const LPFilePNG& file, const BuildTaskGroup& group);
    // The step of the engine table; an image of another kind is refused.
    static EngineStepPlan makePlan(const StepContext& context);
    // The step's tool run; the new size travels to the file through the
    // file at the output.
    static Task<EngineOutcome> run(ToolRunner::Request request, ResolvedStep step);
    // Records the optimised image's size and whether the step succeeded.
    static void applyOutcome(const EngineOutcome& outcome, const StepContext& context);
    // The arguments for the file's settings and paths.
    static std::vector<std::string> arguments(std::optional<std::int64_t> optimizerType,
                                              std::optional<std::int64_t> quality,
                                              const std::string& inputPath, const std::string& outputPath);

    // Runs the request and puts its product at the step's output path.
    static Task<ImageOptimizationOutcome> optimize(ToolRunner::Request request, ResolvedStep step);
    // What a finished run gives; `writtenPath` is OptiPNG's temporary output.
    static ImageOptimizationOutcome judge(const ToolRunner::Result& result, bool writesItsOwnOutputFile,
                                          const std::string& writtenPath, const ResolvedStep& step);
    static EngineOutcome failureOutcomeForNonZeroExit(bool writesItsOwnOutputFile, const ResolvedStep& step);
};

}  // namespace pelorin
