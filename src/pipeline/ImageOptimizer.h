#pragma once
// What the PNG, JPEG and GIF steps share: putting an optimiser's product at
// the step's output path, keeping the original image when the product is
// not smaller, and wording the size reduction.
//
// A product replaces nothing until it has been read back as a whole image
// of the same kind and pixel size; it is then written to a temporary file
// beside the output and renamed over it, so the output (the source itself
// when a file is optimised in place) is either the old file, byte for byte,
// or the new one. A file without write permission is not replaced. Runs off
// the main thread; never throws.
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/EngineOutcome.h"
#include "pipeline/ImageDecoding.h"
#include "pipeline/ToolRunner.h"
#include "platform/Task.h"

namespace pelorin {

class LPFile;

// One optimisation: the outcome, and the size of the image now at the
// output path (absent when the tool gave no usable image).
struct ImageOptimizationOutcome {
    EngineOutcome outcome;
    std::optional<std::int64_t> newSize;
};

class ImageOptimizer {
  public:
    ImageOptimizer() = delete;

    // The size of a regular file in bytes; nothing when it cannot be read.
    static std::optional<std::int64_t> fileSize(const std::string& path);

    // After an optimiser's step on the file: the size of what is now at
    // `outputPath`, and (for files that export to WebP) whether the step
    // succeeded. Main thread.
    static void recordOptimizedImage(const EngineOutcome& outcome, LPFile& file,
                                     const std::string& outputPath);

    // The outcome of a tool run that did not start: the output folder's name
    // when it could not be created, else "<launchName> failed to launch: "
    // and the error text.
    static ImageOptimizationOutcome launchFailure(const std::exception& error, const std::string& outputFolder,
                                                  const std::string& launchName);

    // An optimiser's run: `tool` with `arguments` in the input's folder and
    // in `environment`, with the output's folder made first.
    static ToolRunner::Request toolRequest(const std::string& tool, std::vector<std::string> arguments,
                                           const std::string& inputPath, const std::string& outputPath,
                                           std::map<std::string, std::string> environment);

    // Runs `request`, then `judge` with its result on a worker thread (it
    // reads the product back and writes it); a run that does not start
    // gives launchFailure with `launchName`. Never throws.
    static Task<ImageOptimizationOutcome> runAndJudge(
        ToolRunner::Request request, std::string launchName,
        std::function<ImageOptimizationOutcome(const ToolRunner::Result&)> judge);

    // A path as a tool's argument: made absolute when it is relative, so
    // that a file named "-x.png" never reads as an option.
    static std::string toolPathArgument(const std::string& path);

    // "25.0% Reduction (20 KB -> 15 KB)": the reduction with exactly one
    // fraction digit in the user's number format (or `locale`), rounding
    // half to even, 0 when the original is empty; each size as the file
    // list writes sizes.
    static std::string reductionText(std::int64_t originalSize, std::int64_t newSize,
                                     const char* locale = nullptr);
    // The same number alone ("25.0", "-3.2").
    static std::string reductionPercent(std::int64_t originalSize, std::int64_t newSize,
                                        const char* locale = nullptr);

    // Severity 1: toolName + ": " + reductionText.
    static EngineOutcome successOutcome(const std::string& toolName, std::int64_t originalSize,
                                        std::int64_t newSize);

    // The tool wrote the image to its standard output: `bytes`. Empty bytes
    // fail; bytes not smaller than the original keep the original; bytes
    // that do not read back as an image of `kind` with the original's pixel
    // size fail and leave the output as it was; otherwise they replace the
    // output.
    static ImageOptimizationOutcome applyBytes(const std::string& bytes, const std::string& toolName,
                                               ImageDecoding::Kind kind, const std::string& inputPath,
                                               const std::string& outputPath);

    // The tool wrote the image to `writtenPath` (a temporary file beside the
    // output), which is removed in every case. It must read back as above;
    // it then replaces the output, also when it is larger, unless the output
    // is the source itself: a source is only ever replaced by a smaller
    // image.
    static ImageOptimizationOutcome applyWrittenFile(const std::string& writtenPath,
                                                     const std::string& toolName, ImageDecoding::Kind kind,
                                                     const std::string& inputPath,
                                                     const std::string& outputPath);

    // Keeps the original: severity 1, "the optimized image was the same size
    // as the original.", and the original copied to the output when that is
    // another file.
    static ImageOptimizationOutcome copyOriginal(const std::string& toolName, const std::string& inputPath,
                                                 const std::string& outputPath, std::int64_t originalSize);

    // Writes bytes to `path` through a temporary file and a rename, keeping
    // an existing file's mode; refuses a file without write permission. The
    // error text on failure.
    static std::optional<std::string> replaceFile(const std::string& path, const std::string& bytes);

    // Whether an existing file may be replaced: it has a write permission
    // bit and the process may write it. A missing file may be.
    static bool isReplaceable(const std::string& path);

    // A new, empty file with a unique temporary name for an optimiser's
    // image bound for `path`, in a new private folder of its own inside this
    // user's folder for intermediate files (PipelineRuns::scratchFolderRoot),
    // not beside `path`: the tool writes it by its path, and a folder of the
    // project could be swapped for a link leading out meanwhile. The tool
    // may write into that folder only (ToolRunner::Request::writesInto);
    // removeTemporaryFile removes it with the file. Nothing when none can be
    // made.
    static std::optional<std::string> reserveTemporaryFile(const std::string& path);
    // Creates `folder` with its parents unless it is empty, below the
    // project's folder without following a link (ToolRunner::openOutputFolder);
    // throws ToolRunner::Failure (outputFolderCreationFailed,
    // outputFolderBehindLink) when that fails.
    static void createOutputFolder(const std::string& folder);
    // Removes a temporary file, when there is one, ignoring errors.
    static void removeTemporaryFile(const std::string& path);

    // The same file for the rule "the output is the source": equal paths, or
    // the same file on disk.
    static bool isSameFile(const std::string& a, const std::string& b);
};

}  // namespace pelorin
