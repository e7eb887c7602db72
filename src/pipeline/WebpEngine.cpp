/*
 * Turns images and GIFs into WebP by planning and running the cwebp and gif2webp tools. makePlan
 * chooses planGif or planImage, which turn the file's preset and quality into arguments;
 * planEncoding then checks the output's place and wraps the request. That part reads live project
 * objects, while encode works later from the request alone. encode has the tool write to a
 * temporary file, and judge checks that file before it replaces the output. applyOutcome comes
 * last and stores the new size and flags on the file.
 */
#include "pipeline/WebpEngine.h"

#include <algorithm>
#include <filesystem>

#include "indexing/ProjectPaths.h"
#include "log/StandardResult.h"
#include "model/Entities.h"
#include "model/FileCapabilities.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/ImageDecoding.h"
#include "pipeline/ImageOptimizer.h"
#include "pipeline/OutputPlacement.h"
#include "pipeline/StepContext.h"
#include "pipeline/WebpUtilities.h"
#include "platform/AtomicFile.h"
#include "platform/WorkerPool.h"

namespace pelorin {

namespace fs = std::filesystem;
namespace Id = WebpBuiltInOptimizationPresetUUID;

namespace {

// An empty string means the tool is missing. The error code keeps exists from throwing, so a path
// that cannot be examined also counts as missing.
std::string toolPath(const char* name) {
    const fs::path candidate = fs::path(BundledTools::resourcePath("engines/imageoptimizers")) / name;
    std::error_code ec;
    return fs::exists(candidate, ec) ? candidate.string() : std::string();
}

// applyOutcome acts on the image part, so an outcome made here updates the file's stored flags
// even when it is an error.
EngineOutcome withImageResult(LPCompilerResultType type, std::string message, ImageOptimizationResult image) {
    EngineOutcome outcome = EngineOutcome::withResult(type, {std::move(message)});
    outcome.imageResult = image;
    return outcome;
}

// Gives nothing when the path's kind is unknown, the file cannot be read or its size cannot be
// decoded. judge then has no size to compare and checks only that the product decodes.
std::optional<ImageDecoding::PixelSize> sourcePixelSize(const std::string& path) {
    const std::optional<ImageDecoding::Kind> kind = ImageDecoding::kindForPath(path);
    if (!kind) return std::nullopt;
    const std::optional<std::string> bytes = AtomicFile::read(path);
    return bytes ? ImageDecoding::decodedSize(*bytes, *kind) : std::nullopt;
}

}  // namespace

// The two tools count as one set: if either is missing, both paths are emptied and the alert is
// shown, so this constructor never leaves just one of them set.
WebpEngine::WebpEngine() {
    std::string encoder = toolPath("cwebp");
    std::string converter = toolPath("gif2webp");
    if (encoder.empty() || converter.empty()) {
        encoder.clear();
        converter.clear();
        BundledTools::showMissingComponentsError(
            "Pelorin is damaged because WebP components are missing. This will likely cause crashes. Please "
            "delete the app and download a fresh copy from the website.");
    }
    pathToEncoder_ = std::move(encoder);
    pathToGifConverter_ = std::move(converter);
}

// Takes the paths as given, with no look at the disk and no alert.
WebpEngine::WebpEngine(std::string pathToEncoder, std::string pathToGifConverter)
    : pathToEncoder_(std::move(pathToEncoder)), pathToGifConverter_(std::move(pathToGifConverter)) {}

// An unset quality becomes 75, and stored values are forced into the range 0 to 100: 140 gives 100
// and -5 gives 0.
std::int64_t WebpEngine::rgbQuality(std::optional<std::int64_t> stored) {
    return std::clamp<std::int64_t>(stored.value_or(75), 0, 100);
}

// Only the last extension is exchanged: img/photo.min.png becomes img/photo.min.webp. A name
// without an extension gets .webp added.
std::string WebpEngine::webpPath(const std::string& path) {
    fs::path p(path);
    p.replace_extension("webp");
    return p.string();
}

// For built-in presets the value returned here is only a filler, because rasterArguments and
// gifArguments return before reading it. A custom id that matches no live preset is not a failure:
// the step goes on with default settings and leaves a warning in the result.
WebpPreset WebpEngine::resolvedPreset(const std::string& uuid, bool needsCustomPreset,
                                      const std::string& warningPrefix, const LPFile& file,
                                      StandardResult& result) {
    if (!needsCustomPreset) return WebpPreset();
    // Custom presets belong to the file's project; they are read afresh for
    // every plan, so an edited preset is used at once.
    if (LPProject* project = file.parentProject())
        if (LPProjectSettings* settings = project->settings())
            for (LPWebpPreset* preset : settings->webpPresets())
                if (preset && !preset->isDeleted() && preset->uuidString() == uuid)
                    return WebpPreset(*preset);
    // A type that already ranks above success is kept, so this warning cannot replace something
    // noted earlier. The message is added either way.
    if (result.resultType() <= LPCompilerResultType::success)
        result.setResultType(LPCompilerResultType::warning);
    result.addResultMessage(warningPrefix + " with ID \"" + uuid +
                            "\". The optimizer is using the default WebP preset instead.");
    return WebpPreset();
}

// Apart from 1 for everything, the numbers add up from 2 for exif, 4 for icc and 8 for xmp: 10 is
// 2 + 8 and gives exif,xmp. A number not listed keeps no metadata.
std::string WebpEngine::cwebpMetadataValue(std::int64_t raw) {
    switch (raw) {
        case 1:
            return "all";
        case 2:
            return "exif";
        case 4:
            return "icc";
        // cwebp reads a comma-separated list without spaces.
        case 6:
            return "exif,icc";
        case 8:
            return "xmp";
        case 10:
            return "exif,xmp";
        case 12:
            return "icc,xmp";
        default:
            return "none";
    }
}

// Uses the same numbers as cwebpMetadataValue, but gif2webp has no name for exif, so that part is
// dropped: 6 gives icc, 10 gives xmp, and 2 alone falls to none.
std::string WebpEngine::gif2webpMetadataValue(std::int64_t raw) {
    switch (raw) {
        case 1:
            return "all";
        case 4:
        case 6:
            return "icc";
        case 8:
        case 10:
            return "xmp";
        case 12:
            return "icc,xmp";
        default:
            return "none";
    }
}

// The first match wins: the built-in lossless preset, then a named cwebp preset, then the full
// list for a custom one. The preset p is read only in the last case. planImage adds the output and
// input paths after these arguments.
std::vector<std::string> WebpEngine::rasterArguments(bool isLossless,
                                                     const std::optional<std::string>& builtInPresetName,
                                                     const WebpPreset& p, std::int64_t rgbQuality) {
    const std::string q = std::to_string(rgbQuality);
    if (isLossless) return {"-lossless", "-q", q};
    // cwebp expects -preset before the other options, since choosing a preset overwrites settings
    // read earlier.
    if (builtInPresetName) return {"-preset", *builtInPresetName, "-q", q};
    std::vector<std::string> a;
    if (p.lossless) a.push_back("-lossless");
    a.insert(a.end(), {"-q", q, "-alpha_q", std::to_string(p.alphaQuality), "-m",
                       std::to_string(p.compressionMethod)});
    if (p.autoFilter) a.push_back("-af");
    if (p.jpegLike) a.push_back("-jpeg_like");
    a.insert(a.end(), {"-f", std::to_string(p.deblockingFilterStrength), "-sharpness",
                       std::to_string(p.sharpness)});
    a.push_back(p.strongFiltering ? "-strong" : "-nostrong");
    if (p.sharpYUV) a.push_back("-sharp_yuv");
    // -alpha_filter must stay last in this list: the switch below adds its value as the very next
    // argument, and anything pushed in between would be taken for that value.
    a.insert(a.end(),
             {"-sns", std::to_string(p.spatialNoiseShaping), "-segments", std::to_string(p.segments),
              "-partition_limit", std::to_string(p.partitionLimit), "-alpha_filter"});
    switch (p.alphaFilteringMethod) {
        case WebpAlphaFilteringMethod::none:
            a.push_back("none");
            break;
        case WebpAlphaFilteringMethod::fast:
            a.push_back("fast");
            break;
        case WebpAlphaFilteringMethod::best:
            a.push_back("best");
            break;
    }
    a.push_back("-alpha_method");
    // cwebp takes a number here: 1 compresses the alpha plane losslessly, 0 leaves it
    // uncompressed.
    a.push_back(p.alphaCompressionMethod == WebpAlphaCompressionMethod::lossless ? "1" : "0");
    if (p.preserveTransparentRGB) a.push_back("-exact");
    if (p.discardAlphaChannel) a.push_back("-noalpha");
    a.push_back("-metadata");
    a.push_back(cwebpMetadataValue(p.metadataPreservationStyle.rawValue));
    return a;
}

// gif2webp works losslessly unless told -lossy, so the lossless forms are simply those without
// that option. As in rasterArguments, p is read only for a custom preset.
std::vector<std::string> WebpEngine::gifArguments(bool isLossless, bool isDefaultPreset, const WebpPreset& p,
                                                  std::int64_t rgbQuality) {
    const std::string q = std::to_string(rgbQuality);
    if (isLossless) return {"-q", q, "-m", "4", "-kmin", "9", "-kmax", "17", "-metadata", "xmp"};
    if (isDefaultPreset)
        return {"-lossy", "-q", q, "-m", "4", "-kmin", "3", "-kmax", "5", "-metadata", "xmp"};
    std::vector<std::string> a;
    // The filter strength goes with -lossy only, since the deblocking filter plays no part in
    // lossless encoding.
    if (!p.lossless) a.insert(a.end(), {"-lossy", "-f", std::to_string(p.deblockingFilterStrength)});
    a.insert(a.end(), {"-q", q, "-m", std::to_string(p.compressionMethod), "-kmin", std::to_string(p.kMin),
                       "-kmax", std::to_string(p.kMax)});
    if (p.minimizeFileSize) a.push_back("-min_size");
    if (p.mixedCompression) a.push_back("-mixed");
    if (p.loopCompatibility) a.push_back("-loop_compatibility");
    a.push_back("-metadata");
    a.push_back(gif2webpMetadataValue(p.metadataPreservationStyle.rawValue));
    return a;
}

// Finishes what planImage and planGif have in common. A refused place ends in a failed plan,
// before a folder is created or a tool started.
EngineStepPlan WebpEngine::planEncoding(WebpEncodeRequest request, const BuildTaskGroup& group) const {
    // The WebP copy lies beside the output (or the image), whose place the
    // run already allowed: outside the project only where the user chose it.
    LPProject* project = group.associatedProject();
    LPProjectRootFolder* root = project && !project->isDeleted() ? project->rootFolder() : nullptr;
    if (const std::optional<std::string> rootPath = root ? root->inputFullPath() : std::nullopt) {
        // An output outside the root is passed as already confirmed, for the reason given above.
        // With the root /w/site, /w/site/img/a.webp is inside and needs no confirmation.
        const bool confirmedOutside = !ProjectPaths::isInsideOrEqual(request.outputPath, *rootPath);
        if (std::optional<std::string> refused =
                OutputPlacement::refusal(request.outputPath, *rootPath, confirmedOutside))
            return EngineStepPlan::failure("WebP Optimizer: " + *refused);
    }
    request.toolRequest.workingDirectory = fs::path(request.inputPath).parent_path().string();
    request.toolRequest.environment = group.launchEnvironment();
    // encode reads this back as the folder to create before it reserves its temporary file.
    request.toolRequest.outputFolderToCreate = fs::path(request.outputPath).parent_path().string();
    // The closure owns the request, so it holds no reference to this function's locals after the
    // plan is returned. encode takes its argument by value and can change its copy freely.
    return EngineStepPlan::runInProcess([request = std::move(request)]() -> Task<EngineOutcome> {
        Task<EngineOutcome> encoding = encode(request);
        co_return co_await encoding;
    });
}

// Plans the step for files other than GIFs. Missing paths or a missing preset end in a failed
// plan, while an unknown preset id only adds a warning through resolvedPreset.
EngineStepPlan WebpEngine::planImage(const LPFile& file, const BuildTaskGroup& group,
                                     StandardResult& result) const {
    std::optional<std::string> output = group.outputPathFor(file);
    const std::optional<std::string> input = file.inputFullPath();
    if (!output || !input)
        return EngineStepPlan::failure(
            "The WebP optimizer failed because either the input or output path of this file was nil.");
    // A WebP file keeps its output path as it is. Other images get a copy beside their output:
    // /out/a.png gives /out/a.webp.
    if (!file.isKindOf(LPFileWEBP::entityName())) output = webpPath(*output);
    const std::optional<std::string> uuid =
        capabilityValue(file, FileCapability::WebpExportable, "webpOptimizationPresetUUID").toString();
    if (!uuid)
        return EngineStepPlan::failure(
            "The WebP optimizer failed because there is no optimization preset selected for this file.");

    struct Named {
        const char* id;
        const char* name;
    };
    static constexpr Named builtIn[] = {{Id::webpDefault, "default"}, {Id::icon, "icon"},
                                        {Id::text, "text"},           {Id::photo, "photo"},
                                        {Id::picture, "picture"},     {Id::drawing, "drawing"}};
    // Stays empty both for the lossless preset and for custom ids; the two flags after the loop
    // tell those apart.
    std::optional<std::string> presetName;
    for (const Named& n : builtIn)
        if (*uuid == n.id) presetName = n.name;
    const bool isLossless = *uuid == Id::lossless;
    const bool needsCustomPreset = !presetName && !isLossless;
    const WebpPreset preset =
        resolvedPreset(*uuid, needsCustomPreset, "Warning: There is no custom WebP preset", file, result);
    const std::int64_t q =
        rgbQuality(capabilityValue(file, FileCapability::WebpExportable, "webpRGBQuality").toInteger());

    WebpEncodeRequest request;
    request.inputPath = *input;
    request.outputPath = *output;
    request.isLossless = isLossless;
    request.rgbQuality = q;
    // Only WebP input is checked. encode then looks into the file's data and, if the image is
    // animated, copies it instead of starting cwebp.
    request.checksForAnimation = ImageDecoding::kindForPath(*input) == ImageDecoding::Kind::webp;
    request.toolRequest.executablePath = pathToEncoder_;
    request.toolRequest.arguments = rasterArguments(isLossless, presetName, preset, q);
    // The -o pair must stay together, because encode looks for -o and replaces the argument after
    // it. The -- ends the options, so an input name that starts with a dash is still read as a
    // file.
    for (const std::string& a :
         {std::string("-quiet"), std::string("-o"), ImageOptimizer::toolPathArgument(*output),
          std::string("--"), ImageOptimizer::toolPathArgument(*input)})
        request.toolRequest.arguments.push_back(a);
    return planEncoding(std::move(request), group);
}

// Works like planImage with two differences: only the default and lossless ids are built in here,
// so every other id is looked up among the project's presets, and the output always gets the webp
// extension.
EngineStepPlan WebpEngine::planGif(const LPFileGIF& file, const BuildTaskGroup& group,
                                   StandardResult& result) const {
    const std::optional<std::string> output = group.outputPathFor(file);
    const std::optional<std::string> input = file.inputFullPath();
    if (!output || !input)
        return EngineStepPlan::failure(
            "WebP Optimizer: failed because either the input or output path of this file was nil.");
    const std::optional<std::string> uuid = file.webpOptimizationPresetUUID();
    if (!uuid)
        return EngineStepPlan::failure(
            "WebP Optimizer: failed because there is no optimization preset selected for this file.");
    const bool isDefaultPreset = *uuid == Id::webpDefault;
    const bool isLossless = *uuid == Id::lossless;
    const WebpPreset preset = resolvedPreset(*uuid, !isDefaultPreset && !isLossless,
                                             "WebP Warning: There is no custom WebP preset", file, result);
    const std::int64_t q = rgbQuality(file.webpRGBQuality());

    WebpEncodeRequest request;
    request.inputPath = *input;
    request.outputPath = webpPath(*output);
    request.isLossless = isLossless;
    request.rgbQuality = q;
    // gif2webp converts animations itself, so a GIF goes to it without the check that WebP input
    // gets.
    request.checksForAnimation = false;
    request.toolRequest.executablePath = pathToGifConverter_;
    request.toolRequest.arguments = gifArguments(isLossless, isDefaultPreset, preset, q);
    for (const std::string& a :
         {std::string("-quiet"), std::string("-o"), ImageOptimizer::toolPathArgument(request.outputPath),
          std::string("--"), ImageOptimizer::toolPathArgument(*input)})
        request.toolRequest.arguments.push_back(a);
    return planEncoding(std::move(request), group);
}

// Prepares the tool's standard error for a message. Empty output gives nothing, which judge takes
// as no warnings. A leading "Error! " is seven characters long and is cut, so "Error! bad file"
// becomes "bad file".
std::optional<std::string> WebpEngine::trimmedEncoderError(const std::string& bytes) {
    if (bytes.empty()) return std::nullopt;
    // The second test separates text that cannot be decoded from text that is only blanks; only
    // the first kind is dropped here.
    if (!ToolRunner::trimmedString(bytes) && bytes.find_first_not_of(" \t\r\n") != std::string::npos)
        return std::nullopt;  // not UTF-8
    if (bytes.rfind("Error! ", 0) == 0) return bytes.substr(7);
    return bytes;
}

// Both sizes are needed; with one unknown the text is empty.
std::string WebpEngine::reductionDescription(std::optional<std::int64_t> originalSize,
                                             std::optional<std::int64_t> newSize) {
    if (!originalSize || !newSize) return {};
    return ImageOptimizer::reductionText(*originalSize, *newSize);
}

// Nothing means the image is not animated and encode goes on. An outcome, whether copied or
// failed, ends the step there.
std::optional<EngineOutcome> WebpEngine::copyIfAnimated(const WebpEncodeRequest& request) {
    const std::optional<std::string> bytes = AtomicFile::read(request.inputPath);
    if (!bytes)
        return EngineOutcome::failure(
            "WebP Optimizer: this file could not be read and/or decoded. Are you sure it's a WebP image?");
    if (!WebpUtilities::isWebpImageDataAnimated(*bytes)) return std::nullopt;
    // When input and output are the same file there is nothing to copy. replaceFile returns an
    // error only when it fails, so a value here means failure.
    if (!ImageOptimizer::isSameFile(request.inputPath, request.outputPath) &&
        ImageOptimizer::replaceFile(request.outputPath, *bytes))
        return EngineOutcome::failure(
            "WebP Optimzer: animated WebP images cannot be optimized. While trying to copy the file to its "
            "output "
            "path, an error occurred. Be sure you have permission to write to the output folder.");
    return EngineOutcome::withResult(
        LPCompilerResultType::success,
        {"WebP Optimizer: animated WebP images cannot be optimized. The file has been "
         "copied to its output path."});
}

// Decides whether the tool's product becomes the output. The checks go from the run itself to the
// product, and the output is touched only after they pass, so an earlier return leaves it as it
// was.
EngineOutcome WebpEngine::judge(const WebpEncodeRequest& request, const ToolRunner::Result& result,
                                const std::string& writtenPath, std::optional<std::int64_t> originalSize) {
    // The product is read into memory and the temporary file removed before any check, so no
    // return below has to clean up.
    const std::optional<std::string> product = AtomicFile::read(writtenPath);
    ImageOptimizer::removeTemporaryFile(writtenPath);
    const std::optional<std::string> err = trimmedEncoderError(result.standardError);
    // Used for failures. It has no size, so applyOutcome keeps the stored one but sets optimized
    // to false.
    const ImageOptimizationResult noImage{std::nullopt, false, false};
    // Tested before the exit status, because a tool that was stopped by a signal did not get to
    // report a status of its own.
    if (result.terminationSignal != 0)
        return withImageResult(LPCompilerResultType::error,
                               "WebP Optimizer: the encoder was stopped before it finished (signal " +
                                   std::to_string(result.terminationSignal) + "); nothing was written.",
                               noImage);
    if (result.terminationStatus != 0)
        return withImageResult(LPCompilerResultType::error,
                               err ? "WebP Optimizer: failed with error \"" + *err + "\""
                                   : std::string("WebP Optimizer: an unknown error occurred."),
                               noImage);

    // The product must decode as a WebP image of the source's size.
    const auto decoded =
        product ? ImageDecoding::decodedSize(*product, ImageDecoding::Kind::webp) : std::nullopt;
    // Exit status 0 alone is not enough. For a source of 400 by 300, a product of 400 by 200 is
    // refused. When the source's size cannot be read, it is enough that the product decodes.
    const auto source = sourcePixelSize(request.inputPath);
    if (!decoded || (source && *source != *decoded))
        return withImageResult(
            LPCompilerResultType::error,
            "WebP Optimizer: the encoder's output could not be read back as a whole WebP image, "
            "so nothing was written.",
            noImage);
    // The product is present here, since decoded can only be set from one.
    auto newSize = static_cast<std::int64_t>(product->size());
    const bool inPlace = ImageOptimizer::isSameFile(request.inputPath, request.outputPath);
    // In place, a source of 1000 bytes stays when the product has 1000 bytes or more and is
    // replaced from 999 down. A product for another path is written even when it is larger than
    // the source.
    if (inPlace && originalSize && newSize >= *originalSize) {
        // A source is only ever replaced by a smaller image.
        return withImageResult(LPCompilerResultType::success,
                               "WebP Optimizer: the optimized image was the same size as the original.",
                               {originalSize, true, false});
    }
    if (std::optional<std::string> error = ImageOptimizer::replaceFile(request.outputPath, *product))
        return withImageResult(LPCompilerResultType::error,
                               "WebP Optimizer: could not write the WebP image to \"" + request.outputPath +
                                   "\". Check permissions and try again.",
                               noImage);
    std::string message = "WebP Optimizer: " + reductionDescription(originalSize, newSize);
    LPCompilerResultType type = LPCompilerResultType::success;
    // The tool can succeed and still write to standard error. The image is kept, and the text is
    // passed on as a warning.
    if (err) {
        message += "\n\nWebP Warnings: " + *err;
        type = LPCompilerResultType::warning;
    }
    const bool lossyInPlace =
        !request.isLossless && request.inputPath == request.outputPath && request.rgbQuality < 100;
    return withImageResult(type, std::move(message), {newSize, true, lossyInPlace});
}

// The order of steps matters: measure the source, copy an animated one, create the folder, reserve
// the temporary file, run the tool, then judge.
Task<EngineOutcome> WebpEngine::encode(WebpEncodeRequest request) {
    // Measured before the tool runs, because an in-place run replaces this file and its old size
    // would be gone.
    const std::optional<std::int64_t> originalSize = ImageOptimizer::fileSize(request.inputPath);
    if (request.checksForAnimation) {
        // The whole file is read and scanned on the worker pool, and the coroutine only waits for
        // the answer.
        auto checking = runOn(WorkerPool::shared(), [request] { return copyIfAnimated(request); });
        std::optional<EngineOutcome> copied = co_await checking;
        if (copied) co_return *copied;
    }
    const std::string folder = request.toolRequest.outputFolderToCreate.value_or("");
    // Declared outside the try block so that the handlers can remove the file and judge can
    // receive its path.
    std::string writtenPath;
    ToolRunner::Result result;
    try {
        // Must come before reserving, since the temporary file is placed in this folder.
        ImageOptimizer::createOutputFolder(folder);
        // The encoder writes a temporary file beside the output.
        std::optional<std::string> reserved = ImageOptimizer::reserveTemporaryFile(request.outputPath);
        if (!reserved)
            co_return EngineOutcome::failure("WebP Optimizer: could not write the WebP image to \"" +
                                             request.outputPath + "\". Check permissions and try again.");
        writtenPath = *reserved;
        request.toolRequest.writesInto.push_back(fs::path(writtenPath).parent_path().string());
        auto& arguments = request.toolRequest.arguments;
        auto out = std::find(arguments.begin(), arguments.end(), "-o");
        // The plan named the final output after -o. It is swapped for the temporary path, so an
        // existing /out/a.webp stays whole while the tool writes, and also if it fails.
        if (out != arguments.end() && std::next(out) != arguments.end()) *std::next(out) = writtenPath;
        Task<ToolRunner::Result> run = ToolRunner::run(request.toolRequest);
        result = co_await run;
    } catch (const ToolRunner::Failure& failure) {
        // On the normal path judge removes the temporary file, but judge is not reached from a
        // handler.
        ImageOptimizer::removeTemporaryFile(writtenPath);
        if (failure.kind() == ToolRunner::Failure::Kind::outputFolderCreationFailed)
            co_return EngineOutcome::failure(
                "WebP Optimizer: failed because this output folder could not be created: \"" + folder +
                "\". Verify that you have permission to write to this location.");
        co_return EngineOutcome::failure("WebP Optimizer: failed with error \"" + failure.errorDescription() +
                                         "\"");
    } catch (const std::exception& error) {
        ImageOptimizer::removeTemporaryFile(writtenPath);
        co_return EngineOutcome::failure(std::string("WebP Optimizer: failed with error \"") + error.what() +
                                         "\"");
    }
    // A tool that ran and failed arrives here too, since its exit status is part of the result.
    // The values are moved because nothing below uses them again.
    auto judging = runOn(WorkerPool::shared(), [request = std::move(request), result = std::move(result),
                                                writtenPath = std::move(writtenPath), originalSize] {
        return judge(request, result, writtenPath, originalSize);
    });
    co_return co_await judging;
}

// The result is passed along so that a missing custom preset can be noted on it while planning.
EngineStepPlan WebpEngine::makePlan(const StepContext& context) const {
    if (context.liveFile()->isKindOf(LPFileGIF::entityName()))
        return planGif(context.fileAs<LPFileGIF>(), context.liveGroup(), context.result);
    return planImage(*context.liveFile(), context.liveGroup(), context.result);
}

// Writes to the live file, so it belongs after encode has finished. An outcome without an image
// part leaves the file's values alone.
void WebpEngine::applyOutcome(const EngineOutcome& outcome, const StepContext& context) {
    if (!outcome.imageResult) return;
    LPFile& file = *context.liveFile();
    const ImageOptimizationResult& image = *outcome.imageResult;
    // A failure brings no size and must not wipe the last known one.
    if (image.newSizeInBytes)
        setCapabilityValue(file, FileCapability::WebpExportable, "webpCurrentSize",
                           Value(*image.newSizeInBytes));
    setCapabilityValue(file, FileCapability::WebpExportable, "optimized", Value(image.wasOptimized));
    // Only true is written here, so a later run that is not lossy in place leaves an earlier mark
    // standing.
    if (image.wasOptimizedInPlaceLossy)
        setCapabilityValue(file, FileCapability::WebpExportable, "optimizedInPlaceLossy", Value(true));
}

}  // namespace pelorin
