#include "preview/RequestTarget.h"

#include <cstdint>

namespace pelorin {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isValidUtf8(std::string_view text) {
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
        if (i + extra >= text.size()) return false;
        std::uint32_t code = c & (0x3F >> extra);
        for (std::size_t k = 1; k <= extra; ++k) {
            auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            code = (code << 6) | (d & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

RequestTarget::RequestTarget(std::string_view target) {
    if (target.empty()) return;
    std::string_view rest = target;
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    encodedPath = rest.empty() ? std::string("/") : std::string(rest);
}

std::string RequestTarget::decodedPath() const {
    std::string out;
    out.reserve(encodedPath.size());
    for (std::size_t i = 0; i < encodedPath.size(); ++i) {
        char c = encodedPath[i];
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        if (i + 2 >= encodedPath.size()) return encodedPath;
        int high = hexValue(encodedPath[i + 1]);
        int low = hexValue(encodedPath[i + 2]);
        if (high < 0 || low < 0) return encodedPath;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    if (!isValidUtf8(out)) return encodedPath;
    return out;
}

std::string RequestTarget::targetWithTrailingSlash() const {
    std::string out = encodedPath;
    if (!hasTrailingSlash()) out.push_back('/');
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

} // namespace pelorin
