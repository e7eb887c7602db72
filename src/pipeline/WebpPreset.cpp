#include "pipeline/WebpPreset.h"

#include <algorithm>

#include "model/Entities.h"

namespace pelorin {

std::optional<WebpAlphaFilteringMethod> webpAlphaFilteringMethodFromRawValue(std::int64_t raw) {
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<WebpAlphaFilteringMethod>(raw);
}

WebpPreset::WebpPreset(const LPWebpPreset& e) {
    if (auto raw = e.alphaCompressionMethod())
        alphaCompressionMethod =
            *raw != 0 ? WebpAlphaCompressionMethod::lossless : WebpAlphaCompressionMethod::none;
    alphaFilteringMethod = webpAlphaFilteringMethodFromRawValue(e.alphaFilteringMethod().value_or(1))
                               .value_or(WebpAlphaFilteringMethod::fast);
    autoFilter = e.autoFilter().value_or(false);
    preserveTransparentRGB = e.preserveTransparentRGB().value_or(false);
    discardAlphaChannel = e.discardAlphaChannel().value_or(false);
    jpegLike = e.jpegLike().value_or(false);
    kMax = e.kMax().value_or(5);
    kMin = e.kMin().value_or(3);
    loopCompatibility = e.loopCompatibility().value_or(false);
    lossless = e.lossless().value_or(false);
    metadataPreservationStyle.rawValue = e.metadataPreservationStyle().value_or(0);
    minimizeFileSize = e.minimizeFileSize().value_or(false);
    mixedCompression = e.mixedCompression().value_or(false);
    sharpYUV = e.sharpYUV().value_or(false);
    strongFiltering = e.strongFiltering().value_or(true);
    // Stored numbers are taken as they are.
    alphaQuality_ = e.alphaQuality().value_or(100);
    compressionMethod_ = e.compressionMethod().value_or(4);
    deblockingFilterStrength_ = e.deblockingFilterStrength().value_or(0);
    partitionLimit_ = e.partitionLimit().value_or(0);
    segments_ = e.segments().value_or(4);
    spatialNoiseShaping_ = e.spatialNoiseShaping().value_or(50);
    sharpness_ = e.sharpness().value_or(0);
}

void WebpPreset::setAlphaQuality(std::int64_t v) { alphaQuality_ = std::clamp<std::int64_t>(v, 0, 100); }
void WebpPreset::setCompressionMethod(std::int64_t v) {
    compressionMethod_ = std::clamp<std::int64_t>(v, 0, 6);
}
void WebpPreset::setDeblockingFilterStrength(std::int64_t v) {
    deblockingFilterStrength_ = std::clamp<std::int64_t>(v, 0, 100);
}
void WebpPreset::setPartitionLimit(std::int64_t v) { partitionLimit_ = std::clamp<std::int64_t>(v, 0, 100); }
void WebpPreset::setSegments(std::int64_t v) { segments_ = std::clamp<std::int64_t>(v, 1, 4); }
void WebpPreset::setSpatialNoiseShaping(std::int64_t v) {
    spatialNoiseShaping_ = std::clamp<std::int64_t>(v, 0, 100);
}
void WebpPreset::setSharpness(std::int64_t v) { sharpness_ = std::clamp<std::int64_t>(v, 0, 7); }

}  // namespace pelorin
