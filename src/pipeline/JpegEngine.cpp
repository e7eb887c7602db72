/*
 * Turns a JPEG file's settings into one jpegoptim run and turns that run's result into a step
 * outcome. A plan is made first, from the live file and its group, and carries the finished tool
 * request. The run then needs just that request and the resolved paths, and has its result judged
 * before any bytes are applied. Recording on the file comes last, from the outcome and the output
 * path. The class holds no state apart from the tool's path, which is looked up once.
 */
#include "pipeline/JpegEngine.h"

#include <algorithm>

#include "model/Entities.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/StepContext.h"

namespace pelorin {

const std::string& JpegEngine::pathToJPEGOptim() {
    // Initialised on the first call and kept for the life of the process.
    static const std::string path =
        BundledTools::pathForTool("jpegoptim", std::nullopt, "engines/imageoptimizers", "JPEGOptim");
    return path;
}

std::vector<std::string> JpegEngine::arguments(std::optional<std::int64_t> quality,
                                               std::optional<std::int64_t> outputFormat,
                                               const std::string& inputPath) {
    const std::int64_t q = quality.value_or(100);
    std::vector<std::string> a{"-q", "-f", "--threshold=0"};
    // A limit is passed only up to 99: 85 gives --max=85, 0 and negative values give --max=1, and
    // 100, 150 or no value give no limit.
    if (q <= 99) a.push_back("--max=" + std::to_string(std::clamp<std::int64_t>(q, 1, 100)));
    // No flag for ICC data is in this list, so colour profiles are kept.
    for (const char* strip : {"--strip-com", "--strip-exif", "--strip-iptc", "--strip-xmp"})
        a.push_back(strip);
    // An absent format equals neither number, so neither flag is added.
    if (outputFormat == 2) a.push_back("--all-progressive");
    if (outputFormat == 1) a.push_back("--all-normal");
    a.push_back("--stdout");
    // Has to follow every option: what comes after it is read as a file name, even when it begins
    // with a dash.
    a.push_back("--");
    a.push_back(ImageOptimizer::toolPathArgument(inputPath));
    return a;
}

EngineStepPlan JpegEngine::makePlan(const LPFileJPG& file, const BuildTaskGroup& group) {
    const std::optional<std::string> input = file.inputFullPath();
    const std::optional<std::string> output = group.outputPathFor(file);
    if (!input || !output)
        return EngineStepPlan::failure("JPEG Optimizer: this file's input or output path was missing.");
    ToolRunner::Request request =
        ImageOptimizer::toolRequest(pathToJPEGOptim(), arguments(file.quality(), file.outputFormat(), *input),
                                    *input, *output, group.launchEnvironment());
    return EngineStepPlan::run(std::move(request));
}

ImageOptimizationOutcome JpegEngine::judge(const ToolRunner::Result& result, const ResolvedStep& step) {
    // Both tests are needed, as a run that exits with 0 but prints nothing has no image to apply
    // either.
    if (result.terminationStatus != 0 || result.standardOutput.empty()) {
        const std::optional<std::string> detail = result.trimmedStandardError();
        return {
            EngineOutcome::failure("JPEG Optimizer: unable to parse this file. It may be corrupt or damaged. "
                                   "Try re-exporting it from your image editor.\n\nJPEGOptim Error: " +
                                   detail.value_or("no further detail was reported")),
            std::nullopt};
    }
    return ImageOptimizer::applyBytes(result.standardOutput, toolName, ImageDecoding::Kind::jpeg,
                                      step.inputPath, step.outputPath);
}

Task<ImageOptimizationOutcome> JpegEngine::optimize(ToolRunner::Request request, ResolvedStep step) {
    Task<ImageOptimizationOutcome> optimized = ImageOptimizer::runAndJudge(
        std::move(request), "JPEGOptim",
        [step = std::move(step)](const ToolRunner::Result& result) { return judge(result, step); });
    co_return co_await optimized;
}

EngineStepPlan JpegEngine::makePlan(const StepContext& context) {
    // The kind is checked before fileAs treats the file as a JPEG.
    if (!context.liveFile()->isKindOf(LPFileJPG::entityName()))
        return EngineStepPlan::failure("This file could not be optimized because it is not a JPEG.");
    return makePlan(context.fileAs<LPFileJPG>(), context.liveGroup());
}

Task<EngineOutcome> JpegEngine::run(ToolRunner::Request request, ResolvedStep step) {
    Task<ImageOptimizationOutcome> optimizing = optimize(std::move(request), std::move(step));
    ImageOptimizationOutcome optimized = co_await optimizing;
    // Only the outcome is passed on; the rest of the optimisation result ends here.
    co_return optimized.outcome;
}

void JpegEngine::applyOutcome(const EngineOutcome& outcome, const StepContext& context) {
    ImageOptimizer::recordOptimizedImage(outcome, *context.liveFile(), context.step.outputPath);
}

}  // namespace pelorin
