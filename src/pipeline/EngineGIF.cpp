/*
 * Builds the Gifsicle command for one GIF and turns its run into an optimization outcome. The plan
 * carries the process request; optimize runs such a request and passes the result to judge. The
 * new image travels through standard output, so the tool does not write the output path itself:
 * applyBytes gets the bytes along with both paths.
 */
#include "pipeline/EngineGIF.h"

#include <filesystem>

#include "model/Entities.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "platform/WorkerPool.h"

namespace pelorin {

namespace fs = std::filesystem;

const std::string& EngineGIF::pathToGifsicle() {
    // Looked up once, on the first call, and kept for the life of the process.
    static const std::string path =
        BundledTools::pathForTool("gifsicle", std::nullopt, "engines/imageoptimizers", "Gifsicle");
    return path;
}

std::vector<std::string> EngineGIF::arguments(const std::string& inputPath) {
    // `-o -` sends the image to standard output, where judge picks it up. `--` ends the options,
    // so what follows is read as a file name.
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

EngineStepPlan EngineGIF::makeOptimizeRequest(const LPFileGIF& file, const BuildTaskGroup& group) {
    const std::optional<std::string> input = file.inputFullPath();
    const std::optional<std::string> output = group.outputPathFor(file);
    // Both optionals are dereferenced below, so a missing path has to end here as a failure plan.
    if (!input || !output)
        return EngineStepPlan::failure("GIF Optimizer: this file's input or output path was missing.");
    ToolRunner::Request request;
    request.executablePath = pathToGifsicle();
    request.arguments = arguments(*input);
    request.workingDirectory = fs::path(*input).parent_path().string();
    request.environment = group.launchEnvironment();
    request.outputFolderToCreate = fs::path(*output).parent_path().string();
    return EngineStepPlan::run(std::move(request));
}

ImageOptimizationOutcome EngineGIF::judge(const ToolRunner::Result& result, const ResolvedStep& step) {
    // Output bytes are used only after exit status 0; a partial image from a failed run is
    // dropped.
    if (result.terminationStatus != 0)
        return {EngineOutcome::failure("Gifsicle failed to run correctly. (Is the GIF file malformed?)"),
                std::nullopt};
    return ImageOptimizer::applyBytes(result.standardOutput, toolName, ImageDecoding::Kind::gif,
                                      step.inputPath, step.outputPath);
}

Task<ImageOptimizationOutcome> EngineGIF::optimize(ToolRunner::Request request, ResolvedStep step) {
    // Copied before the request is moved into the run, because the catch block still needs it.
    const std::string folder = request.outputFolderToCreate.value_or("");
    ToolRunner::Result result;
    try {
        Task<ToolRunner::Result> run = ToolRunner::run(std::move(request));
        result = co_await run;
    } catch (const std::exception& error) {
        co_return ImageOptimizer::launchFailure(error, folder, "Gifsicle");
    }
    // Reading the product back and writing it happen on a worker thread.
    auto judging = runOn(WorkerPool::shared(), [result = std::move(result), step = std::move(step)] {
        return judge(result, step);
    });
    co_return co_await judging;
}

}  // namespace pelorin
