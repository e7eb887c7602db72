#include "pipeline/WebpUtilities.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include "platform/AtomicFile.h"

namespace pelorin {

namespace {

std::optional<std::string> readFile(const std::string& path) { return AtomicFile::read(path); }

}  // namespace

std::optional<WebpUtilities::Size> WebpUtilities::dimensionsOfWebpImage(const std::string& path) {
    const std::optional<std::string> bytes = readFile(path);
    if (!bytes) return std::nullopt;
    int width = 0, height = 0;
    if (!WebPGetInfo(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(), &width, &height))
        return std::nullopt;
    return Size{static_cast<double>(width), static_cast<double>(height)};
}

bool WebpUtilities::isWebpImageAnimated(const std::string& path) {
    const std::optional<std::string> bytes = readFile(path);
    return bytes && isWebpImageDataAnimated(*bytes);
}

bool WebpUtilities::isWebpImageDataAnimated(std::string_view bytes) {
    if (bytes.empty()) return false;
    WebPBitstreamFeatures features;
    return WebPGetFeatures(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &features) ==
               VP8_STATUS_OK &&
           features.has_animation;
}

std::optional<WebpUtilities::Bitmap> WebpUtilities::bitmapFromWebpImage(const std::string& path) {
    const std::optional<std::string> bytes = readFile(path);
    if (!bytes || bytes->empty()) return std::nullopt;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes->data());
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data, bytes->size(), &features) != VP8_STATUS_OK) return std::nullopt;
    const bool alpha = features.has_alpha;
    auto decode = [alpha](const uint8_t* from, std::size_t length, int* w, int* h) {
        return alpha ? WebPDecodeRGBA(from, length, w, h) : WebPDecodeRGB(from, length, w, h);
    };
    int width = 0, height = 0;
    uint8_t* pixels = nullptr;
    if (features.has_animation) {
        WebPData whole{data, bytes->size()};
        WebPDemuxer* demuxer = WebPDemux(&whole);
        if (demuxer) {
            WebPIterator frame;
            if (WebPDemuxGetFrame(demuxer, 1, &frame)) {
                pixels = decode(frame.fragment.bytes, frame.fragment.size, &width, &height);
                WebPDemuxReleaseIterator(&frame);
            }
            WebPDemuxDelete(demuxer);
        }
    } else {
        pixels = decode(data, bytes->size(), &width, &height);
    }
    if (!pixels) return std::nullopt;
    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bytesPerPixel = alpha ? 4 : 3;
    bitmap.pixels.assign(pixels, pixels + static_cast<std::size_t>(bitmap.bytesPerPixel) * width * height);
    WebPFree(pixels);
    return bitmap;
}

}  // namespace pelorin
