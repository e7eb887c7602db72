/*
 * Plans and runs svgo on an SVG file and decides whether its result may replace the output.
 * makePlan turns the file's settings into a node request whose last argument is a JSON object.
 * optimize later rewrites the paths in that object so that the script writes to a reserved
 * temporary file, and awaits the tool. judge then takes the product from that file and checks it
 * on a worker thread before anything reaches the output path. applyOutcome records on the model
 * file whether the step ended without an error.
 */
#include "pipeline/SvgEngine.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "model/Entities.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/ImageDecoding.h"
#include "pipeline/ImageOptimizer.h"
#include "pipeline/ScriptTemplate.h"
#include "pipeline/StepContext.h"
#include "platform/AtomicFile.h"
#include "platform/WorkerPool.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

// Ties a bit position of the stored mask to the svgo plug-in it switches on.
struct Plugin {
    int bit;
    const char* name;
};

// The row order is the order in which names are handed to svgo, so moving a row changes the run,
// while changing a number changes what existing masks select. Bits 33, 35 and 36 have no row.
constexpr Plugin kPlugins[] = {
    {1, "removeDoctype"},
    {2, "removeXMLProcInst"},
    {3, "removeComments"},
    {4, "removeMetadata"},
    {8, "removeEditorsNSData"},
    {0, "cleanupAttrs"},
    {15, "minifyStyles"},
    {16, "convertStyleToAttrs"},
    {24, "cleanupIds"},
    {29, "removeRasterImages"},
    {7, "removeUselessDefs"},
    {25, "cleanupNumericValues"},
    {17, "convertColors"},
    {20, "removeUnknownsAndDefaults"},
    {21, "removeNonInheritableGroupAttrs"},
    {22, "removeUselessStrokeAndFill"},
    {13, "removeViewBox"},
    {14, "cleanupEnableBackground"},
    {10, "removeHiddenElems"},
    {11, "removeEmptyText"},
    {31, "convertShapeToPath"},
    {26, "moveElemsAttrsToGroup"},
    {27, "moveGroupAttrsToElems"},
    {28, "collapseGroups"},
    {18, "convertPathData"},
    {19, "convertTransform"},
    {9, "removeEmptyAttrs"},
    {12, "removeEmptyContainers"},
    {30, "mergePaths"},
    {23, "removeUnusedNS"},
    {32, "sortAttrs"},
    {5, "removeTitle"},
    {6, "removeDesc"},
    {34, "removeDimensions"},
    {37, "removeStyleElement"},
    {38, "removeXMLNS"},
    {39, "removeScriptElement"},
    {40, "inlineStyles"},
    {41, "cleanupListOfValues"},
    {42, "removeOffCanvasPaths"},
    {43, "reusePaths"},
    {44, "sortDefsChildren"},
    {45, "convertEllipseToCircle"},
    {46, "mergeStyles"},
};

// Built on the first call and shared by later ones; the language makes that first construction
// happen once even with several threads.
const ScriptTemplate& svgoTemplate() {
    static const ScriptTemplate script("svgoAPI", "js", "SVGO");
    return script;
}

}  // namespace

// Walks the table and not the mask, which gives the table's order and passes over bits without a
// row. Mask 11 (bits 0, 1 and 3) gives removeDoctype, removeComments, cleanupAttrs, as bit 0
// stands sixth in the table.
std::vector<std::string> SvgEngine::plugins(std::int64_t pluginMask) {
    std::vector<std::string> names;
    for (const Plugin& p : kPlugins)
        if ((static_cast<std::uint64_t>(pluginMask) >> p.bit) & 1u) names.emplace_back(p.name);
    return names;
}

EngineStepPlan SvgEngine::makePlan(const LPFileSVG& file, const BuildTaskGroup& group) {
    const std::optional<std::int64_t> mask = file.pluginMask();
    const std::optional<std::string> output = group.outputPathFor(file);
    const std::optional<std::string> input = file.inputFullPath();
    // Only an absent mask fails; a mask of 0 is a valid setting and gives an empty plug-in list.
    if (!mask || !output || !input) return EngineStepPlan::failure(missingSettingsMessage);

    nlohmann::json p;
    p["appNodeModulesFolderFullPath"] = BundledTools::nodeModulesFolderPath();
    p["inputFullPath"] = *input;
    p["outputFullPath"] = *output;
    p["prettyBool"] = file.prettyPrinted().value_or(false);
    p["multipassBool"] = file.useMultipass().value_or(false);
    p["plugins"] = plugins(*mask);

    ToolRunner::Request request;
    request.executablePath = BundledTools::nodeExecutablePath();
    try {
        // optimize finds the JSON again as the last argument, so it has to stay there.
        request.arguments = svgoTemplate().nodeArguments(p.dump());
    } catch (const ScriptTemplate::Missing& missing) {
        return EngineStepPlan::failure(missing.what());
    }
    request.workingDirectory = fs::path(*input).parent_path().string();
    request.environment = group.launchEnvironment();
    request.outputFolderToCreate = fs::path(*output).parent_path().string();
    return EngineStepPlan::run(std::move(request));
}

// Reads the product into memory and removes the temporary file before any check, so no return
// below has to clean up. The checks go from the tool's own failure to the product's: signal, exit
// status, readable SVG, size, and only then the write.
EngineOutcome SvgEngine::judge(const ToolRunner::Result& result, const std::string& writtenPath,
                               const ResolvedStep& step, std::optional<std::int64_t> originalSize) {
    const std::optional<std::string> product = AtomicFile::read(writtenPath);
    ImageOptimizer::removeTemporaryFile(writtenPath);
    if (result.terminationSignal != 0)
        return EngineOutcome::failure("SVGO was stopped before it finished (signal " +
                                      std::to_string(result.terminationSignal) +
                                      "), so the original was kept.");
    if (result.terminationStatus != 0) {
        const std::optional<std::string> error = result.trimmedStandardError();
        return EngineOutcome::failure(error ? "SVGO failed with this error: " + *error
                                            : std::string("SVGO failed because an unknown error occurred."));
    }
    if (!product || !ImageDecoding::decodedSize(*product, ImageDecoding::Kind::svg))
        return EngineOutcome::failure(
            "SVGO: the optimized file could not be read back as an SVG image, so the original was kept.");
    const auto newSize = static_cast<std::int64_t>(product->size());
    // Applies only in place: an original of 1000 bytes is left alone by a product of 1000 or 1200
    // and replaced by one of 999. With a separate output the product is written whatever its size,
    // since the output has to exist.
    if (ImageOptimizer::isSameFile(step.inputPath, step.outputPath) && originalSize &&
        newSize >= *originalSize)
        return EngineOutcome::withResult(LPCompilerResultType::success,
                                         {"SVGO: the optimized image was the same size as the original."});
    // A result that tests true means the replacement failed.
    if (ImageOptimizer::replaceFile(step.outputPath, *product))
        return EngineOutcome::failure("SVGO: could not write the optimized file to \"" + step.outputPath +
                                      "\". Check permissions and try again.");
    // Without the original's size there is no reduction to report.
    if (!originalSize)
        return EngineOutcome::withResult(LPCompilerResultType::success, {"SVGO: optimized successfully."});
    return EngineOutcome::withResult(LPCompilerResultType::success,
                                     {"SVGO: " + ImageOptimizer::reductionText(*originalSize, newSize)});
}

Task<EngineOutcome> SvgEngine::optimize(ToolRunner::Request request, ResolvedStep step) {
    // Taken before the run, while the input is sure to be the original; judge may replace that
    // same file.
    const std::optional<std::int64_t> originalSize = ImageOptimizer::fileSize(step.inputPath);
    const std::string folder = request.outputFolderToCreate.value_or("");
    // Declared outside the try block so that the handlers can remove the temporary file.
    std::string writtenPath;
    ToolRunner::Result result;
    try {
        // The folder has to exist before a temporary file can be reserved beside the output.
        ImageOptimizer::createOutputFolder(folder);
        std::optional<std::string> reserved = ImageOptimizer::reserveTemporaryFile(step.outputPath);
        if (!reserved)
            co_return EngineOutcome::failure("SVGO: could not write the optimized file to \"" +
                                             step.outputPath + "\". Check permissions and try again.");
        writtenPath = *reserved;
        // Must be added before the request is moved into the run below.
        request.writesInto.push_back(fs::path(writtenPath).parent_path().string());
        // The script reads the step's input and writes the temporary file.
        if (request.arguments.size() >= 4) {
            // Parsing without exceptions gives a value that is no object when the text is not
            // JSON, and the argument then stays as it was.
            nlohmann::json p = nlohmann::json::parse(request.arguments.back(), nullptr, false);
            if (p.is_object()) {
                p["inputFullPath"] = step.inputPath;
                // The planned output path is swapped for the temporary one, so the script does not
                // touch the real output.
                p["outputFullPath"] = writtenPath;
                request.arguments.back() = p.dump();
            }
        }
        Task<ToolRunner::Result> run = ToolRunner::run(std::move(request));
        // Awaited inside the try block so that a failure of the run reaches the handlers below.
        result = co_await run;
    } catch (const ToolRunner::Failure& failure) {
        ImageOptimizer::removeTemporaryFile(writtenPath);
        if (failure.kind() == ToolRunner::Failure::Kind::outputFolderCreationFailed)
            co_return EngineOutcome::failure(
                "Optimization failed because this output folder could not be created: \"" + folder +
                "\" Check permissions and try again.");
        co_return EngineOutcome::failure("SVGO failed: " + failure.errorDescription());
    } catch (const std::exception& error) {
        ImageOptimizer::removeTemporaryFile(writtenPath);
        co_return EngineOutcome::failure(std::string("SVGO failed: ") + error.what());
    }
    // Reading, decoding and writing the image happen on the worker pool. The handlers above are
    // done with the path by now, so it can be moved into the task.
    auto judging =
        runOn(WorkerPool::shared(),
              [result = std::move(result), writtenPath = std::move(writtenPath), step = std::move(step),
               originalSize] { return judge(result, writtenPath, step, originalSize); });
    co_return co_await judging;
}

EngineStepPlan SvgEngine::makePlan(const StepContext& context) {
    return makePlan(context.fileAs<LPFileSVG>(), context.liveGroup());
}

Task<EngineOutcome> SvgEngine::run(ToolRunner::Request request, ResolvedStep step) {
    return optimize(std::move(request), std::move(step));
}

void SvgEngine::applyOutcome(const EngineOutcome& outcome, const StepContext& context) {
    // Any result but an error counts as optimised, a warning included.
    context.fileAs<LPFileSVG>().setOptimized(outcome.resultType != LPCompilerResultType::error);
}

}  // namespace pelorin
