/*
 * Tells animated WebP data from the features libwebp reads out of the headers, without decoding
 * pixels.
 */
#include "pipeline/WebpUtilities.h"

#include <webp/decode.h>

namespace pelorin {

bool WebpUtilities::isWebpImageDataAnimated(std::string_view bytes) {
    if (bytes.empty()) return false;
    WebPBitstreamFeatures features;
    // The status is tested first, so has_animation counts only after a successful parse.
    return WebPGetFeatures(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &features) ==
               VP8_STATUS_OK &&
           features.has_animation;
}

}  // namespace pelorin
