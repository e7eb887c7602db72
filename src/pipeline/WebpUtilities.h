#pragma once
// Whether WebP image data is animated, read with libwebp. Stateless and
// thread-safe; nothing throws, and bytes that are no WebP image are not
// animated.
#include <string_view>

namespace pelorin {

class WebpUtilities {
  public:
    WebpUtilities() = delete;

    static bool isWebpImageDataAnimated(std::string_view bytes);
};

}  // namespace pelorin
