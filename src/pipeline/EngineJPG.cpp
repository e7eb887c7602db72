/*
 * Shrinks one JPEG image with jpegoptim, taking the product from the tool's standard output.
 * makeOptimizeRequest turns the file's settings and paths into a tool request, optimize runs it
 * and turns an exception from the run into an outcome, and judge decides from the exit status and
 * the captured bytes whether ImageOptimizer gets to apply them.
 */
#include "pipeline/EngineJPG.h"

#include <algorithm>
#include <filesystem>

#include "model/Entities.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "platform/WorkerPool.h"

namespace pelorin {

namespace fs = std::filesystem;

const std::string& EngineJPG::pathToJPEGOptim() {
    // Looked up on the first call and kept until the process ends; the language makes this first
    // initialisation safe across threads.
    static const std::string path =
        BundledTools::pathForTool("jpegoptim", std::nullopt, "engines/imageoptimizers", "JPEGOptim");
    return path;
}

std::vector<std::string> EngineJPG::arguments(std::optional<std::int64_t> quality,
                                              std::optional<std::int64_t> outputFormat,
                                              const std::string& inputPath) {
    const std::int64_t q = quality.value_or(100);
    std::vector<std::string> a{"-q", "-f", "--threshold=0"};
    // A limit is passed only below 100. A stored 0 or negative number is raised to the lowest
    // limit, so 0 gives --max=1, while 100, more than 100 or no value adds nothing.
    if (q <= 99) a.push_back("--max=" + std::to_string(std::clamp<std::int64_t>(q, 1, 100)));
    for (const char* strip : {"--strip-com", "--strip-exif", "--strip-iptc", "--strip-xmp"})
        a.push_back(strip);
    // An empty optional equals neither number, so an absent format adds no flag.
    if (outputFormat == 2) a.push_back("--all-progressive");
    if (outputFormat == 1) a.push_back("--all-normal");
    a.push_back("--stdout");
    // Ends the options, so that what follows is read as a file name even if it starts with a dash.
    a.push_back("--");
    a.push_back(ImageOptimizer::toolPathArgument(inputPath));
    return a;
}

EngineStepPlan EngineJPG::makeOptimizeRequest(const LPFileJPG& file, const BuildTaskGroup& group) {
    const std::optional<std::string> input = file.inputFullPath();
    const std::optional<std::string> output = group.outputPathFor(file);
    if (!input || !output)
        return EngineStepPlan::failure("JPEG Optimizer: this file's input or output path was missing.");
    ToolRunner::Request request;
    request.executablePath = pathToJPEGOptim();
    request.arguments = arguments(file.quality(), file.outputFormat(), *input);
    request.workingDirectory = fs::path(*input).parent_path().string();
    request.environment = group.launchEnvironment();
    // The output path is not among the arguments, since the tool writes to standard output. Only
    // its folder is handed on.
    request.outputFolderToCreate = fs::path(*output).parent_path().string();
    return EngineStepPlan::run(std::move(request));
}

ImageOptimizationOutcome EngineJPG::judge(const ToolRunner::Result& result, const ResolvedStep& step) {
    // Exit status 0 without any bytes counts as a failure too, so an empty product never reaches
    // applyBytes.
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

Task<ImageOptimizationOutcome> EngineJPG::optimize(ToolRunner::Request request, ResolvedStep step) {
    // Copied before the request is moved away, because the launch failure below still needs it.
    const std::string folder = request.outputFolderToCreate.value_or("");
    ToolRunner::Result result;
    try {
        Task<ToolRunner::Result> run = ToolRunner::run(std::move(request));
        result = co_await run;
    } catch (const std::exception& error) {
        co_return ImageOptimizer::launchFailure(error, folder, "JPEGOptim");
    }
    // Reading the product back and writing it happen on a worker thread.
    auto judging = runOn(WorkerPool::shared(), [result = std::move(result), step = std::move(step)] {
        // The lambda owns both values, so the worker does not depend on this coroutine's locals.
        return judge(result, step);
    });
    co_return co_await judging;
}

}  // namespace pelorin
