#pragma once
// The WebP step. A PNG or JPEG file gets a WebP copy beside its output
// (same name, extension "webp") from cwebp; a GIF gets an animated or still
// WebP copy from gif2webp; a WebP file is re-encoded into its own output
// with cwebp, except that an animated WebP is only copied. The encoder
// settings come from the preset the file names (a built-in id or a custom
// preset of the file's project) and the file's RGB quality.
//
// The encoder writes a temporary file beside the WebP output, which takes
// the output's place only once it decodes as a WebP image of the source's
// pixel size; a WebP source re-encoded in place is replaced only by a
// smaller image. The plan runs in process: the engine judges the encoder's
// run itself and reports what to record on the file.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/EngineOutcome.h"
#include "pipeline/EngineStepPlan.h"
#include "pipeline/ToolRunner.h"
#include "pipeline/WebpPreset.h"
#include "platform/Task.h"

namespace pelorin {

class BuildTaskGroup;
class LPFile;
class LPFileGIF;
struct ResolvedStep;
class StandardResult;
class StepContext;

// What the in-process plan carries.
struct WebpEncodeRequest {
    ToolRunner::Request toolRequest;
    std::string inputPath;
    std::string outputPath;
    bool isLossless = false;
    std::int64_t rgbQuality = 75;
    bool checksForAnimation = false;
};

class WebpEngine {
public:
    // Finds cwebp and gif2webp in engines/imageoptimizers; when either is
    // missing, both paths are empty and the missing-components alert is
    // shown. Main thread.
    WebpEngine();
    WebpEngine(std::string pathToEncoder, std::string pathToGifConverter);

    const std::string& pathToEncoder() const { return pathToEncoder_; }
    const std::string& pathToGifConverter() const { return pathToGifConverter_; }

    // The step of the engine table: a PNG, JPEG or WebP file, or a GIF file.
    EngineStepPlan makePlan(const StepContext& context) const;
    // Records the new size and how the file was optimised.
    static void applyOutcome(const EngineOutcome& outcome, const StepContext& context);

    // A PNG, JPEG or WebP file. Main thread.
    EngineStepPlan planImage(const LPFile& file, const BuildTaskGroup& group, StandardResult& result) const;
    // A GIF file. Main thread.
    EngineStepPlan planGif(const LPFileGIF& file, const BuildTaskGroup& group, StandardResult& result) const;

    // The preset to encode with: the default preset unless a custom one is
    // needed; a custom id without a stored preset in the file's project
    // adds a warning to the result and gives the default preset. Main
    // thread.
    static WebpPreset resolvedPreset(const std::string& uuid, bool needsCustomPreset,
                                     const std::string& warningPrefix, const LPFile& file,
                                     StandardResult& result);

    // cwebp's and gif2webp's options (without the paths).
    static std::vector<std::string> rasterArguments(bool isLossless,
                                                    const std::optional<std::string>& builtInPresetName,
                                                    const WebpPreset& preset, std::int64_t rgbQuality);
    static std::vector<std::string> gifArguments(bool isLossless, bool isDefaultPreset,
                                                 const WebpPreset& preset, std::int64_t rgbQuality);
    // The metadata values each encoder takes for a raw style.
    static std::string cwebpMetadataValue(std::int64_t raw);
    static std::string gif2webpMetadataValue(std::int64_t raw);

    // The file's RGB quality: 75 when absent, limited to 0 to 100.
    static std::int64_t rgbQuality(std::optional<std::int64_t> stored);
    // The path with its extension replaced by "webp".
    static std::string webpPath(const std::string& path);

    // Runs the encoder and says how it went; never throws.
    static Task<EngineOutcome> encode(WebpEncodeRequest request);
    // The outcome of a finished run whose product is at `writtenPath` (a
    // temporary file, removed in every case). Any thread.
    static EngineOutcome judge(const WebpEncodeRequest& request, const ToolRunner::Result& result,
                               const std::string& writtenPath, std::optional<std::int64_t> originalSize);
    // An animated WebP source is copied to its output; an unreadable one
    // fails; any other gives nothing (the encoder runs). Any thread.
    static std::optional<EngineOutcome> copyIfAnimated(const WebpEncodeRequest& request);

    // Standard error as text, without a leading "Error! ".
    static std::optional<std::string> trimmedEncoderError(const std::string& bytes);
    // The reduction text, empty when a size is absent.
    static std::string reductionDescription(std::optional<std::int64_t> originalSize,
                                            std::optional<std::int64_t> newSize);

  private:
    EngineStepPlan planEncoding(WebpEncodeRequest request, const BuildTaskGroup& group) const;

    std::string pathToEncoder_;
    std::string pathToGifConverter_;
};

}  // namespace pelorin
