/*
 * Shrinks a PNG with one of two command-line tools and turns the tool's exit into an outcome for
 * the build. makePlan builds the request on the main thread; run hands it to optimize, which
 * awaits the tool and passes the result to judge on a worker thread; applyOutcome then updates the
 * live file. The tools return their product differently, and from optimize onwards the presence of
 * "-out" in the arguments, not the file's optimizer type, decides which route is taken. The
 * methods are static and share no state beyond the two cached tool paths.
 */
#include "pipeline/PngEngine.h"

#include <algorithm>
#include <filesystem>

#include "model/Entities.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/StepContext.h"
#include "platform/WorkerPool.h"

namespace pelorin {

namespace fs = std::filesystem;

// The lookup runs on the first call only. Its result, even an empty one, is kept until the process
// ends.
const std::string& PngEngine::pathToOptiPNG() {
    static const std::string path =
        BundledTools::pathForTool("optipng", std::nullopt, "engines/imageoptimizers", "OptiPNG");
    return path;
}

const std::string& PngEngine::pathToPNGQuant() {
    static const std::string path =
        BundledTools::pathForTool("pngquant", std::nullopt, "engines/imageoptimizers", "PNGQuant");
    return path;
}

// A missing optimizer type counts as 0 and so selects PNGQuant. In both lists "--" ends the
// options, so the input path must stay last.
std::vector<std::string> PngEngine::arguments(std::optional<std::int64_t> optimizerType,
                                              std::optional<std::int64_t> quality,
                                              const std::string& inputPath, const std::string& outputPath) {
    const std::string input = ImageOptimizer::toolPathArgument(inputPath);
    // optimize searches for the exact string "-out" and replaces the element after it, so the two
    // must stay adjacent. The output path given here is therefore only a placeholder for the
    // temporary one.
    if (optimizerType.value_or(0) == 2)
        return {"-out",     ImageOptimizer::toolPathArgument(outputPath),
                "-strip",   "all",
                "-o3",      "-force",
                "-clobber", "-silent",
                "-fix",     "--",
                input};
    // A missing quality becomes 100, and others are held within 1 to 100: 0 gives "--quality=0-1",
    // 80 gives "0-80" and 250 gives "0-100". The lower bound of 0 keeps PNGQuant from rejecting a
    // result for poor quality.
    const std::int64_t q = std::clamp<std::int64_t>(quality.value_or(100), 1, 100);
    // "--output -" sends the image to standard output, so outputPath is unused in this branch.
    return {"--output", "-", "--quality=0-" + std::to_string(q), "--strip", "--speed=1", "--", input};
}

EngineStepPlan PngEngine::makePlan(const LPFilePNG& file, const BuildTaskGroup& group) {
    const std::optional<std::string> input = file.inputFullPath();
    const std::optional<std::string> output = group.outputPathFor(file);
    if (!input || !output)
        return EngineStepPlan::failure("PNG Optimizer: this file's input or output path was missing.");
    // This test must match the one in arguments, or one tool would be started with the other's
    // options.
    const bool optipng = file.optimizerType().value_or(0) == 2;
    ToolRunner::Request request;
    request.executablePath = optipng ? pathToOptiPNG() : pathToPNGQuant();
    request.arguments = arguments(file.optimizerType(), file.quality(), *input, *output);
    request.workingDirectory = fs::path(*input).parent_path().string();
    request.environment = group.launchEnvironment();
    request.outputFolderToCreate = fs::path(*output).parent_path().string();
    return EngineStepPlan::run(std::move(request));
}

// PNGQuant's failure is always an error. For OptiPNG it depends on the paths: an in-place run is
// an error, while a separate output receives a copy of the original and the step ends with a
// warning.
EngineOutcome PngEngine::failureOutcomeForNonZeroExit(bool writesItsOwnOutputFile, const ResolvedStep& step) {
    if (!writesItsOwnOutputFile)
        return EngineOutcome::failure(
            "PNGQuant failed to run correctly. Please verify that your image is not corrupt, then try "
            "again.");
    // In place, the image the user has is damaged: that is an error, though
    // the file is left as it was.
    if (ImageOptimizer::isSameFile(step.inputPath, step.outputPath))
        return EngineOutcome::failure(
            "PNG Optimizer: OptiPNG could not optimize this image. The file may be damaged; re-export it "
            "from your "
            "image editor.");
    const std::optional<std::int64_t> size = ImageOptimizer::fileSize(step.inputPath);
    if (!size)
        return EngineOutcome::failure("PNG Optimizer: could not move the optimized image to \"" +
                                      step.outputPath + "\"");
    ImageOptimizationOutcome kept =
        ImageOptimizer::copyOriginal(toolName, step.inputPath, step.outputPath, *size);
    // An error from the copy itself takes precedence; otherwise the copy's outcome is replaced by
    // the warning below.
    if (kept.outcome.resultType == LPCompilerResultType::error) return kept.outcome;
    return EngineOutcome::withResult(
        LPCompilerResultType::warning,
        {"PNG Optimizer: this image could not be optimized with OptiPNG, so Pelorin "
         "copied the original image to the output path."});
}

ImageOptimizationOutcome PngEngine::judge(const ToolRunner::Result& result, bool writesItsOwnOutputFile,
                                          const std::string& writtenPath, const ResolvedStep& step) {
    // Signals are tested before the exit status, so a stopped run never reaches the fallback that
    // copies the original to the output.
    if (result.terminationSignal != 0) {
        ImageOptimizer::removeTemporaryFile(writtenPath);
        return {EngineOutcome::failure(
                    std::string("PNG Optimizer: ") + (writesItsOwnOutputFile ? "OptiPNG" : "PNGQuant") +
                    " was stopped before it finished (signal " + std::to_string(result.terminationSignal) +
                    "), so the original image was kept."),
                std::nullopt};
    }
    if (result.terminationStatus != 0) {
        ImageOptimizer::removeTemporaryFile(writtenPath);
        return {failureOutcomeForNonZeroExit(writesItsOwnOutputFile, step), std::nullopt};
    }
    // From here the exit status is 0, and the branches differ in where the product lies: in the
    // temporary file or in the captured standard output.
    if (writesItsOwnOutputFile)
        return ImageOptimizer::applyWrittenFile(writtenPath, toolName, ImageDecoding::Kind::png,
                                                step.inputPath, step.outputPath);
    return ImageOptimizer::applyBytes(result.standardOutput, toolName, ImageDecoding::Kind::png,
                                      step.inputPath, step.outputPath);
}

// Both parameters are taken by value so that the coroutine owns them across its suspensions.
Task<ImageOptimizationOutcome> PngEngine::optimize(ToolRunner::Request request, ResolvedStep step) {
    // The iterator points into request.arguments and may be used only until request is moved into
    // ToolRunner::run; the bool below outlives that move. PNGQuant's "--output" does not match, as
    // whole strings are compared.
    auto out = std::find(request.arguments.begin(), request.arguments.end(), "-out");
    const bool writesItsOwnOutputFile = out != request.arguments.end();
    // Declared outside the try block so that the handler can delete the temporary file. It stays
    // empty for PNGQuant and until a name has been reserved.
    std::string writtenPath;
    // Copied now because the handler still needs it after request has been moved away.
    const std::string folder = request.outputFolderToCreate.value_or("");
    ToolRunner::Result result;
    try {
        if (writesItsOwnOutputFile) {
            // OptiPNG writes a temporary file beside the output; the output
            // is replaced only once that file reads back as the same image.
            ImageOptimizer::createOutputFolder(folder);
            std::optional<std::string> reserved = ImageOptimizer::reserveTemporaryFile(step.outputPath);
            if (!reserved)
                co_return ImageOptimizationOutcome{
                    EngineOutcome::failure("PNG Optimizer: could not write the optimized file to \"" +
                                           step.outputPath + "\". Check permissions and try again."),
                    std::nullopt};
            writtenPath = *reserved;
            request.writesInto.push_back(fs::path(writtenPath).parent_path().string());
            // OptiPNG sets an existing file aside as a backup: it gets the
            // unique name only.
            std::error_code ec;
            // The error_code overload keeps a failed delete from throwing, so the run goes ahead
            // regardless.
            fs::remove(writtenPath, ec);
            // Turns {"-out", final path, ...} into {"-out", temporary path, ...}. The check avoids
            // writing past the end if "-out" comes last.
            if (std::next(out) != request.arguments.end()) *std::next(out) = writtenPath;
        }
        Task<ToolRunner::Result> run = ToolRunner::run(std::move(request));
        result = co_await run;
    } catch (const std::exception& error) {
        ImageOptimizer::removeTemporaryFile(writtenPath);
        co_return ImageOptimizer::launchFailure(error, folder, "The PNG optimizer");
    }
    // Reading the product back and writing it happen on a worker thread.
    auto judging =
        runOn(WorkerPool::shared(),
              [result = std::move(result), writesItsOwnOutputFile, writtenPath = std::move(writtenPath),
               step = std::move(step)] { return judge(result, writesItsOwnOutputFile, writtenPath, step); });
    // The closure owns the result, path and step it was given, so the worker does not depend on
    // this coroutine's locals.
    co_return co_await judging;
}

EngineStepPlan PngEngine::makePlan(const StepContext& context) {
    // The kind is checked before fileAs treats the file as an LPFilePNG below.
    if (!context.liveFile()->isKindOf(LPFilePNG::entityName()))
        return EngineStepPlan::failure("This file could not be optimized because it is not a PNG.");
    return makePlan(context.fileAs<LPFilePNG>(), context.liveGroup());
}

Task<EngineOutcome> PngEngine::run(ToolRunner::Request request, ResolvedStep step) {
    Task<ImageOptimizationOutcome> optimizing = optimize(std::move(request), std::move(step));
    ImageOptimizationOutcome optimized = co_await optimizing;
    co_return optimized.outcome;
}

// Must follow run: the outcome carries no size, so the helper is given the output path, where the
// product has been put by then.
void PngEngine::applyOutcome(const EngineOutcome& outcome, const StepContext& context) {
    ImageOptimizer::recordOptimizedImage(outcome, *context.liveFile(), context.step.outputPath);
}

}  // namespace pelorin
