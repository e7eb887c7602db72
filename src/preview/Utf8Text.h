/*
 * Walks the bytes one sequence at a time, rebuilding each code point, and stops at the first
 * fault; empty text passes.
 */
#pragma once
// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates).
#include <cstdint>
#include <string_view>

namespace pelorin {

inline bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra;
        std::uint32_t minimum;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, minimum = 0x10000;
        } else {
            return false;
        }
        // The last byte of the sequence sits at i + extra, so one cut off by the end of the text
        // is refused before it is read.
        if (i + extra >= text.size()) return false;
        std::uint32_t code = c & (0x3F >> extra);
        for (std::size_t k = 1; k <= extra; ++k) {
            auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            code = (code << 6) | (d & 0x3F);
        }
        // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace pelorin
