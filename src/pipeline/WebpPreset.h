#pragma once
// The encoder parameters of one WebP preset, as the WebP step encodes with
// them. A plain value; whoever holds it keys it by the preset's id. The
// stored numbers are taken as they are.
#include <cstdint>
#include <optional>
#include <string>

namespace pelorin {

class LPWebpPreset;

enum class WebpAlphaCompressionMethod : std::int64_t { none = 0, lossless = 1 };
enum class WebpAlphaFilteringMethod : std::int64_t { none = 0, fast = 1, best = 2 };

// An option set over a signed raw value; `all` is a bit of its own.
struct WebpMetadataPreservationStyle {
    std::int64_t rawValue = 0;
    static constexpr std::int64_t none = 0, all = 1, exif = 2, icc = 4, xmp = 8;
    friend bool operator==(const WebpMetadataPreservationStyle&,
                           const WebpMetadataPreservationStyle&) = default;
};

// The built-in preset ids.
namespace WebpBuiltInOptimizationPresetUUID {
inline constexpr const char* none = "lppnwebp-none";
inline constexpr const char* lossless = "lppnwebp-lossless";
inline constexpr const char* webpDefault = "lppnwebp-default";
inline constexpr const char* photo = "lppnwebp-photo";
inline constexpr const char* picture = "lppnwebp-picture";
inline constexpr const char* drawing = "lppnwebp-drawing";
inline constexpr const char* icon = "lppnwebp-icon";
inline constexpr const char* text = "lppnwebp-text";
// Ids with this prefix are reserved for the built-in presets.
inline constexpr const char* reservedPrefix = "lppnwebp-";
}  // namespace WebpBuiltInOptimizationPresetUUID

// The alpha filtering method of a stored raw value: 0, 1 and 2 name a
// method, anything else none.
std::optional<WebpAlphaFilteringMethod> webpAlphaFilteringMethodFromRawValue(std::int64_t raw);

class WebpPreset {
  public:
    // The defaults of a new preset.
    WebpPreset() = default;
    // A stored preset: every attribute read, absent ones taking the fixed
    // values (deblocking filter strength 0 there, unlike a new preset).
    explicit WebpPreset(const LPWebpPreset& entity);

    WebpAlphaCompressionMethod alphaCompressionMethod = WebpAlphaCompressionMethod::lossless;
    WebpAlphaFilteringMethod alphaFilteringMethod = WebpAlphaFilteringMethod::fast;
    bool autoFilter = false;
    bool preserveTransparentRGB = false;
    bool discardAlphaChannel = false;
    bool jpegLike = false;
    std::int64_t kMax = 5;
    std::int64_t kMin = 3;
    bool loopCompatibility = false;
    bool lossless = false;
    WebpMetadataPreservationStyle metadataPreservationStyle;
    bool minimizeFileSize = false;
    bool mixedCompression = false;
    bool sharpYUV = false;
    bool strongFiltering = true;
    std::int64_t alphaQuality = 100;             // 0 to 100
    std::int64_t compressionMethod = 4;          // 0 to 6
    std::int64_t deblockingFilterStrength = 60;  // 0 to 100
    std::int64_t partitionLimit = 0;             // 0 to 100
    std::int64_t segments = 4;                   // 1 to 4
    std::int64_t spatialNoiseShaping = 50;       // 0 to 100
    std::int64_t sharpness = 0;                  // 0 to 7

    friend bool operator==(const WebpPreset&, const WebpPreset&) = default;
};

}  // namespace pelorin
