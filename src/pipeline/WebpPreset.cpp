/*
 * Turns a stored preset into the plain value the WebP step encodes with. Each attribute is
 * optional in the store, and an absent one gets a fixed fallback here.
 */
#include "pipeline/WebpPreset.h"

#include <algorithm>

#include "model/Entities.h"

namespace pelorin {

// The range is checked before the cast, which would otherwise accept 3 and produce a value that
// names no method.
std::optional<WebpAlphaFilteringMethod> webpAlphaFilteringMethodFromRawValue(std::int64_t raw) {
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<WebpAlphaFilteringMethod>(raw);
}

WebpPreset::WebpPreset(const LPWebpPreset& e) {
    // An absent value leaves the member's initial lossless; any number but 0, such as 7, also
    // means lossless.
    if (auto raw = e.alphaCompressionMethod())
        alphaCompressionMethod =
            *raw != 0 ? WebpAlphaCompressionMethod::lossless : WebpAlphaCompressionMethod::none;
    // Two fallbacks lead to fast: the inner one for an absent value, the outer one for a number
    // out of range.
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
    alphaQuality = e.alphaQuality().value_or(100);
    compressionMethod = e.compressionMethod().value_or(4);
    // A new preset starts at 60, so an entity without attributes doesn't compare equal to a
    // default-constructed preset.
    deblockingFilterStrength = e.deblockingFilterStrength().value_or(0);
    partitionLimit = e.partitionLimit().value_or(0);
    segments = e.segments().value_or(4);
    spatialNoiseShaping = e.spatialNoiseShaping().value_or(50);
    sharpness = e.sharpness().value_or(0);
}

}  // namespace pelorin
