#pragma once
// Reading WebP images with libwebp: the canvas size, whether an image is
// animated, and the decoded pixels of an image (the first frame of an
// animation, at the frame's own size). Stateless and thread-safe; nothing
// throws, and a file that cannot be read or is no WebP image gives no
// size, not animated and no pixels.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

class WebpUtilities {
  public:
    WebpUtilities() = delete;

    struct Size {
        double width = 0;
        double height = 0;
    };

    // Tightly packed 8-bit pixels, RGBA (alpha last, not premultiplied)
    // when the file has alpha, else RGB.
    struct Bitmap {
        int width = 0;
        int height = 0;
        int bytesPerPixel = 0;
        std::vector<std::uint8_t> pixels;
    };

    static std::optional<Size> dimensionsOfWebpImage(const std::string& path);
    static bool isWebpImageAnimated(const std::string& path);
    static bool isWebpImageDataAnimated(std::string_view bytes);
    static std::optional<Bitmap> bitmapFromWebpImage(const std::string& path);
};

}  // namespace pelorin
