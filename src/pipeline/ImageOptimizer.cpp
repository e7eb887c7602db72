/*
 * Takes what an image optimiser produced and either puts it in place of the output file or keeps
 * the original, giving an outcome and, on success, the resulting size. A request is built and run
 * first, and its result is then handed to a judge on the worker pool. A product arrives as bytes
 * or as a temporary file; in both cases the original must decode, and a product must decode to the
 * same pixel size before it is written. Failures come back as outcomes with no size. The one state
 * kept between calls is a random generator per thread.
 */
#include "pipeline/ImageOptimizer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

#include "model/Entities.h"
#include "model/FileCapabilities.h"
#include "pipeline/OutputPlacement.h"
#include "pipeline/PipelineRuns.h"
#include "pipeline/ToolRunner.h"
#include "platform/AtomicFile.h"
#include "platform/DecimalFormat.h"
#include "platform/WorkerPool.h"
#include "shared/LPConstants.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

// The private folder each optimiser's temporary file gets.
constexpr const char* kTemporaryFolderPrefix = "image-";

std::string sizeText(std::int64_t bytes) {
    std::string text = fileSizeStringFromRawSizeInBytes(static_cast<double>(bytes));
    return text.empty() ? "[Unknown Size]" : text;
}

std::string notAnImageMessage(const std::string& toolName) {
    return toolName +
           ": the optimized image could not be read back as a whole image of the same size, so the original "
           "was kept.";
}

std::string unreadableMessage(const std::string& toolName) {
    return toolName +
           ": unable to parse this file. It may be corrupt or damaged. Try re-exporting it from your image "
           "editor.";
}

std::string cannotWriteMessage(const std::string& toolName, const std::string& path) {
    return toolName + ": could not write the optimized file to \"" + path +
           "\". Check permissions and try again.";
}

std::optional<std::string> readWhole(const std::string& path) { return AtomicFile::read(path); }

}  // namespace

// A folder that could not be created gets its own message because the user can mend that. The cast
// gives null for other exception types, which then take the general launch message along with the
// remaining failure kinds.
ImageOptimizationOutcome ImageOptimizer::launchFailure(const std::exception& error, const std::string& outputFolder,
                                                       const std::string& launchName) {
    if (const auto* failure = dynamic_cast<const ToolRunner::Failure*>(&error);
        failure && failure->kind() == ToolRunner::Failure::Kind::outputFolderCreationFailed)
        return {EngineOutcome::failure("This output folder could not be created: " + outputFolder +
                                       ". Check permissions and try again."),
                std::nullopt};
    return {EngineOutcome::failure(ToolRunner::failureMessage(error, launchName + " failed to launch: ")),
            std::nullopt};
}

void ImageOptimizer::createOutputFolder(const std::string& folder) {
    if (folder.empty()) return;
    ToolRunner::openOutputFolder(folder);
}

// Gives back what reserveTemporaryFile made. Errors are ignored, so a file that is already gone
// does no harm, and an empty path means nothing was reserved.
void ImageOptimizer::removeTemporaryFile(const std::string& path) {
    if (path.empty()) return;
    std::error_code ec;
    std::filesystem::remove(path, ec);
    // Its run's own folder goes with it.
    const fs::path folder = fs::path(path).parent_path();
    // The removal is recursive, so both tests must hold: the folder lies directly in the scratch
    // root and its name starts with the prefix. For a path anywhere else only the file itself is
    // removed.
    if (folder.parent_path() == PipelineRuns::scratchFolderRoot() &&
        folder.filename().string().starts_with(kTemporaryFolderPrefix))
        fs::remove_all(folder, ec);
}

// Follows symbolic links, so a link gives its target's size. A missing path, a folder or a device
// gives nothing, which callers must tell apart from a size of 0.
std::optional<std::int64_t> ImageOptimizer::fileSize(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<std::int64_t>(info.st_size);
}

// The size is measured on disk, not taken from the outcome, so it is also right when the original
// was kept. If the output can't be measured, the earlier value stays.
void ImageOptimizer::recordOptimizedImage(const EngineOutcome& outcome, LPFile& file,
                                          const std::string& outputPath) {
    if (std::optional<std::int64_t> size = fileSize(outputPath))
        setCapabilityValue(file, FileCapability::RasterImageFile, "currentSize", Value(*size));
    if (hasCapability(file, FileCapability::WebpExportable))
        setCapabilityValue(file, FileCapability::WebpExportable, "optimized",
                           Value(outcome.resultType != LPCompilerResultType::error));
}

// The tool runs in the input's folder, so a relative path among the arguments would be resolved
// there and not in this process's current folder.
ToolRunner::Request ImageOptimizer::toolRequest(const std::string& tool, std::vector<std::string> arguments,
                                                const std::string& inputPath, const std::string& outputPath,
                                                std::map<std::string, std::string> environment) {
    ToolRunner::Request request;
    request.executablePath = tool;
    request.arguments = std::move(arguments);
    request.workingDirectory = std::filesystem::path(inputPath).parent_path().string();
    request.environment = std::move(environment);
    request.outputFolderToCreate = std::filesystem::path(outputPath).parent_path().string();
    // The optimisers that write the image to standard output: those bytes
    // are the image, kept whole or not at all.
    request.standardOutputUse = ToolRunner::StandardOutputUse::product;
    return request;
}

Task<ImageOptimizationOutcome> ImageOptimizer::runAndJudge(
    ToolRunner::Request request, std::string launchName,
    std::function<ImageOptimizationOutcome(const ToolRunner::Result&)> judge) {
    // Copied now because the request is moved into the run below, while the failure message still
    // needs the folder.
    const std::string folder = request.outputFolderToCreate.value_or("");
    ToolRunner::Result result;
    // Only the run itself is guarded: an exception here becomes a failed outcome. One thrown by
    // the judge is not turned into an outcome by this method.
    try {
        Task<ToolRunner::Result> run = ToolRunner::run(std::move(request));
        result = co_await run;
    } catch (const std::exception& error) {
        co_return launchFailure(error, folder, launchName);
    }
    // Judging gets its own job on the shared pool, since it can mean reading and decoding whole
    // images. The result and the judge are moved into the job, so neither may be used here
    // afterwards.
    auto judging = runOn(WorkerPool::shared(),
                         [result = std::move(result), judge = std::move(judge)] { return judge(result); });
    co_return co_await judging;
}

// The argument starts with "/" or "./", so a file named like an option, such as "-o.png", can't be
// taken for one. An absolute path also stays valid when the tool runs in another folder.
std::string ImageOptimizer::toolPathArgument(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec || absolute.empty()) return "./" + path;
    return absolute.string();
}

// From 1000 to 750 bytes, tenths is 250, the formatter gives "25" and the result is "25.0". From
// 3000 to 2000, tenths is 333 and "33.3" needs nothing added. A larger product gives a negative
// number: 1000 to 1100 is "-10.0".
std::string ImageOptimizer::reductionPercent(std::int64_t originalSize, std::int64_t newSize,
                                             const char* locale) {
    // An empty original would divide by zero, so it counts as no reduction.
    const double reduction =
        originalSize < 1 ? 0.0
                         : 100.0 - (static_cast<double>(newSize) / static_cast<double>(originalSize)) * 100.0;
    // Exactly one fraction digit: round to tenths (half to even), format,
    // and add ",0"/".0" when the formatter left the fraction out.
    const double tenths = std::nearbyint(reduction * 10.0);
    std::string text = formatDecimal(tenths / 10.0, 1, locale);
    // Tenths divisible by ten mean a whole percentage, the case in which the formatter leaves the
    // fraction out.
    if (std::fmod(std::fabs(tenths), 10.0) == 0.0) {
        const std::string half = formatDecimal(0.5, 1, locale);  // "0.5", "0,5"
        // Dropping the first and last characters of the formatted half leaves the locale's
        // separator, even one of several bytes. A text too short for that falls back to a point.
        const std::string separator = half.size() >= 3 ? half.substr(1, half.size() - 2) : ".";
        // A tiny growth rounds to negative zero: 100000 to 100010 bytes is -0.01 percent, and
        // tenths becomes -0. The sign is dropped so that the text reads "0.0".
        if (text == "-0") text = "0";
        text += separator + "0";
    }
    return text;
}

std::string ImageOptimizer::reductionText(std::int64_t originalSize, std::int64_t newSize,
                                          const char* locale) {
    return reductionPercent(originalSize, newSize, locale) + "% Reduction (" + sizeText(originalSize) +
           " -> " + sizeText(newSize) + ")";
}

EngineOutcome ImageOptimizer::successOutcome(const std::string& toolName, std::int64_t originalSize,
                                             std::int64_t newSize) {
    return EngineOutcome::withResult(LPCompilerResultType::success,
                                     {toolName + ": " + reductionText(originalSize, newSize)});
}

// For a product held in memory. The checks run from the original to the product to the target, and
// nothing is written until all have passed, so a failed check leaves the output file as it was.
ImageOptimizationOutcome ImageOptimizer::applyBytes(const std::string& bytes, const std::string& toolName,
                                                    ImageDecoding::Kind kind, const std::string& inputPath,
                                                    const std::string& outputPath) {
    const std::optional<std::int64_t> originalSize = fileSize(inputPath);
    if (!originalSize)
        return {EngineOutcome::failure(toolName +
                                       ": unable to determine the file size of the original image. Operation "
                                       "aborted."),
                std::nullopt};
    // No bytes at all means the tool made nothing of its input, so the message speaks of the
    // original as unreadable.
    if (bytes.empty()) return {EngineOutcome::failure(unreadableMessage(toolName)), std::nullopt};
    // A damaged original may give a "smaller" image that lost frames or
    // rows: it is never replaced, and the step says so.
    const std::optional<std::string> original = readWhole(inputPath);
    const auto before = original ? ImageDecoding::decodedSize(*original, kind) : std::nullopt;
    if (!before) return {EngineOutcome::failure(unreadableMessage(toolName)), std::nullopt};
    // Only a strictly smaller product is used. With an original of 1000 bytes, 1000 or more keeps
    // the original without decoding the product, while 999 goes on to the next check.
    if (static_cast<std::int64_t>(bytes.size()) >= *originalSize)
        return copyOriginal(toolName, inputPath, outputPath, *originalSize);
    const auto after = ImageDecoding::decodedSize(bytes, kind);
    if (!after || *before != *after)
        return {EngineOutcome::failure(notAnImageMessage(toolName)), std::nullopt};

    if (!isReplaceable(outputPath))
        return {EngineOutcome::failure(cannotWriteMessage(toolName, outputPath)), std::nullopt};
    // The call returns an error text, so a value here means that the write failed and nothing
    // means success.
    if (replaceFile(outputPath, bytes))
        return {EngineOutcome::failure(cannotWriteMessage(toolName, outputPath)), std::nullopt};
    const auto newSize = static_cast<std::int64_t>(bytes.size());
    return {successOutcome(toolName, *originalSize, newSize), newSize};
}

// For a product the tool wrote to a temporary file. Unlike applyBytes, it accepts a product that
// isn't smaller when the output is a different file: 1000 bytes grown to 1100 are written there
// and reported as a "-10.0%" reduction.
ImageOptimizationOutcome ImageOptimizer::applyWrittenFile(const std::string& writtenPath,
                                                          const std::string& toolName,
                                                          ImageDecoding::Kind kind,
                                                          const std::string& inputPath,
                                                          const std::string& outputPath) {
    const std::optional<std::string> bytes = readWhole(writtenPath);
    // The bytes are in memory by now, so the file is removed before the first return, and no
    // outcome below leaves it behind.
    removeTemporaryFile(writtenPath);
    const std::optional<std::int64_t> originalSize = fileSize(inputPath);
    if (!originalSize)
        return {EngineOutcome::failure(toolName +
                                       ": unable to determine the file size of the original image. Operation "
                                       "aborted."),
                std::nullopt};
    if (!bytes)
        return {EngineOutcome::failure(
                    toolName + ": unable to determine the file size of the optimized image. Operation "
                               "aborted."),
                std::nullopt};
    // The original must be read before anything is written, because the output path may name the
    // same file.
    const std::optional<std::string> original = readWhole(inputPath);
    const auto before = original ? ImageDecoding::decodedSize(*original, kind) : std::nullopt;
    if (!before) return {EngineOutcome::failure(unreadableMessage(toolName)), std::nullopt};
    const auto after = ImageDecoding::decodedSize(*bytes, kind);
    if (!after || *before != *after)
        return {EngineOutcome::failure(notAnImageMessage(toolName)), std::nullopt};

    const auto newSize = static_cast<std::int64_t>(bytes->size());
    // In place, a product of equal or greater size would gain nothing, so the file is left
    // untouched.
    if (isSameFile(inputPath, outputPath) && newSize >= *originalSize)
        return copyOriginal(toolName, inputPath, outputPath, *originalSize);
    if (!isReplaceable(outputPath))
        return {EngineOutcome::failure(cannotWriteMessage(toolName, outputPath)), std::nullopt};
    if (replaceFile(outputPath, *bytes))
        return {EngineOutcome::failure(cannotWriteMessage(toolName, outputPath)), std::nullopt};
    return {successOutcome(toolName, *originalSize, newSize), newSize};
}

// Keeps the original as the result and reports success with the original's size. In place there is
// nothing to do; otherwise the input's bytes are written to the output path, so that the output
// file exists either way.
ImageOptimizationOutcome ImageOptimizer::copyOriginal(const std::string& toolName,
                                                      const std::string& inputPath,
                                                      const std::string& outputPath,
                                                      std::int64_t originalSize) {
    if (!isSameFile(inputPath, outputPath)) {
        const std::optional<std::string> bytes = readWhole(inputPath);
        // The order matters: the bytes are dereferenced only after the first test has shown that
        // they were read.
        if (!bytes || !isReplaceable(outputPath) || replaceFile(outputPath, *bytes))
            return {EngineOutcome::failure(toolName + ": could not move the optimized image to \"" +
                                           outputPath + "\""),
                    std::nullopt};
    }
    return {
        EngineOutcome::withResult(LPCompilerResultType::success,
                                  {toolName + ": the optimized image was the same size as the original."}),
        originalSize};
}

// Gives nothing on success and a reason on failure. Standard exceptions from the write are turned
// into such a reason too, so callers have one kind of failure to handle.
std::optional<std::string> ImageOptimizer::replaceFile(const std::string& path, const std::string& bytes) {
    if (!isReplaceable(path)) return "the file is read-only";
    std::error_code ec;
    const fs::path target = fs::absolute(path, ec);
    if (ec) return ec.message();
    std::string error;
    try {
        // The write may fail without giving a reason, and an empty text would tell the caller
        // nothing, so a general one stands in.
        if (!OutputPlacement::write(target.string(), bytes, true, &error))
            return error.empty() ? std::string("write failed") : error;
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

// A path that doesn't exist counts as replaceable, since a new file can be made there. Other
// lookup errors, such as a folder that may not be searched, count as not replaceable, as do
// folders and devices.
bool ImageOptimizer::isReplaceable(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;
    // For a link, info is filled again with the target's data, so the tests below judge the
    // target. A link that leads nowhere is refused.
    if (S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) != 0) return false;
    if (!S_ISREG(info.st_mode)) return false;
    // The permission bits say what the user wants even where the process
    // could write anyway (as the superuser).
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    // The mode bits alone don't settle it: the file may belong to someone else or lie on a
    // read-only file system.
    return ::access(path.c_str(), W_OK) == 0;
}

// Creates an empty file under a new name in a new folder and returns its path for a tool to write
// to. The caller owns both and gives them back with removeTemporaryFile, as applyWrittenFile does.
// On failure nothing is left behind.
std::optional<std::string> ImageOptimizer::reserveTemporaryFile(const std::string& path) {
    const fs::path target(path);
    const fs::path root = PipelineRuns::scratchFolderRoot();
    if (root.empty()) return std::nullopt;
    // A folder of this run's alone (mode 0700): the tool that writes the
    // file may write nowhere else there.
    std::string made = (root / (std::string(kTemporaryFolderPrefix) + "XXXXXX")).string();
    // The call writes the chosen name over the X characters, so the string must be modifiable, and
    // the folder's path is taken from it only afterwards.
    if (!::mkdtemp(made.data())) return std::nullopt;
    const fs::path folder(made);
    // One generator per thread needs no lock when several images are handled at once.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const char* alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::string suffix;
        for (std::size_t i = 0; i < AtomicFile::kRandomSuffixLength; ++i) suffix += alphabet[random() % 36];
        const fs::path candidate =
            folder / (AtomicFile::temporaryNamePrefix(target.filename().string()) + suffix);
        // Creation fails if the name is already taken, even by a link, so an existing file is
        // never opened or emptied. The descriptor is closed at once because only the name is
        // needed.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return candidate.string();
        }
        // Only a taken name is worth another try with a new suffix. Any other error would most
        // likely repeat, so the loop ends and the folder is removed.
        if (errno != EEXIST) break;
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return std::nullopt;
}

// Goes from cheap to costly. The two text comparisons also work for files that don't exist yet,
// and the second treats "/x/./a.png" and "/x/a.png" as equal. The last asks the file system, which
// also recognises links to one file; an error there counts as different.
bool ImageOptimizer::isSameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    if (fs::path(a).lexically_normal() == fs::path(b).lexically_normal()) return true;
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace pelorin
