#pragma once
// Whether bytes hold a whole, readable image of a kind, and its pixel size:
// PNG and JPEG are decoded completely (libpng, libjpeg), WebP too (libwebp,
// every frame of an animation), a GIF is walked block by block to its
// trailer, and an SVG must be text with an <svg> element. The image steps
// read an optimiser's product back with it before it may replace a file.
// Thread-safe; never throws.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

class ImageDecoding {
  public:
    ImageDecoding() = delete;

    enum class Kind { png, jpeg, gif, webp, svg };

    struct PixelSize {
        std::int64_t width = 0;
        std::int64_t height = 0;
        friend bool operator==(const PixelSize&, const PixelSize&) = default;
    };

    // The image's pixel size when the bytes decode as a whole image of the
    // kind; nothing otherwise. An SVG has no pixel size: a valid one gives
    // {0, 0}.
    static std::optional<PixelSize> decodedSize(std::string_view bytes, Kind kind);

    // The kind a path's extension names (compared without regard to case);
    // nothing for other files.
    static std::optional<Kind> kindForPath(const std::string& path);
};

}  // namespace pelorin
