/*
 * Runs one gifsicle pass over a GIF and decides whether its result is used. makePlan turns the
 * file's paths and the group's environment into a tool request, run passes that request to
 * optimize, and judge reads the exit status and the bytes from standard output. Only the
 * EngineOutcome part leaves run; applyOutcome later records the result on the live file from the
 * output path.
 */
#include "pipeline/GifEngine.h"

#include "model/Entities.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/StepContext.h"

namespace pelorin {

const std::string& GifEngine::pathToGifsicle() {
    static const std::string path =
        BundledTools::pathForTool("gifsicle", std::nullopt, "engines/imageoptimizers", "Gifsicle");
    return path;
}

// "-o" with "-" sends the image to standard output, so judge sees the bytes before the step's
// output is replaced. "--" ends the options, and the path must stay last.
std::vector<std::string> GifEngine::arguments(const std::string& inputPath) {
    return {"-o",
            "-",
            "-O3",
            "--careful",
            "--no-comments",
            "--no-names",
            "--same-delay",
            "--same-loopcount",
            "--no-warnings",
            "--",
            ImageOptimizer::toolPathArgument(inputPath)};
}

EngineStepPlan GifEngine::makePlan(const LPFileGIF& file, const BuildTaskGroup& group) {
    const std::optional<std::string> input = file.inputFullPath();
    const std::optional<std::string> output = group.outputPathFor(file);
    if (!input || !output)
        return EngineStepPlan::failure("GIF Optimizer: this file's input or output path was missing.");
    return EngineStepPlan::run(ImageOptimizer::toolRequest(pathToGifsicle(), arguments(*input), *input,
                                                           *output, group.launchEnvironment()));
}

ImageOptimizationOutcome GifEngine::judge(const ToolRunner::Result& result, const ResolvedStep& step) {
    // The status comes first, so the partial bytes of a failed run never reach applyBytes.
    if (result.terminationStatus != 0)
        return {EngineOutcome::failure("Gifsicle failed to run correctly. (Is the GIF file malformed?)"),
                std::nullopt};
    return ImageOptimizer::applyBytes(result.standardOutput, toolName, ImageDecoding::Kind::gif,
                                      step.inputPath, step.outputPath);
}

Task<ImageOptimizationOutcome> GifEngine::optimize(ToolRunner::Request request, ResolvedStep step) {
    // The step is moved into the callback because judge needs its paths after the tool has ended,
    // when the caller's copy may be gone.
    Task<ImageOptimizationOutcome> optimized = ImageOptimizer::runAndJudge(
        std::move(request), "Gifsicle",
        [step = std::move(step)](const ToolRunner::Result& result) { return judge(result, step); });
    co_return co_await optimized;
}

EngineStepPlan GifEngine::makePlan(const StepContext& context) {
    // The kind is checked before fileAs, which treats the file as a GIF.
    if (!context.liveFile()->isKindOf(LPFileGIF::entityName()))
        return EngineStepPlan::failure("This file could not be optimized because it is not a GIF.");
    return makePlan(context.fileAs<LPFileGIF>(), context.liveGroup());
}

Task<EngineOutcome> GifEngine::run(ToolRunner::Request request, ResolvedStep step) {
    Task<ImageOptimizationOutcome> optimizing = optimize(std::move(request), std::move(step));
    ImageOptimizationOutcome optimized = co_await optimizing;
    co_return optimized.outcome;
}

void GifEngine::applyOutcome(const EngineOutcome& outcome, const StepContext& context) {
    ImageOptimizer::recordOptimizedImage(outcome, *context.liveFile(), context.step.outputPath);
}

}  // namespace pelorin
