#pragma once
// Finds where the refresh preamble goes in an HTML page without parsing it:
// before the first "</head>", else before the first "</body>", else right
// after "<!DOCTYPE html>". Markers match without regard to ASCII letter case;
// only the first maximumScanLength bytes are searched. Nothing is changed.
#include <cstddef>
#include <optional>
#include <string_view>

namespace pelorin {

class HTMLInjector {
  public:
    static constexpr std::size_t maximumScanLength = 2000000;

    // An offset into `bytes`; absent when the page has no injection point.
    static std::optional<std::size_t> injectionOffset(std::string_view bytes);
};

}  // namespace pelorin
