/*
 * Makes one pass over the '<' characters, returning at once on a closing head tag and otherwise
 * falling back to the first closing body tag, then the doctype, remembered on the way.
 */
#include "preview/HTMLInjector.h"

#include <algorithm>

namespace pelorin {

namespace {

constexpr std::string_view headClose = "</head>";
constexpr std::string_view bodyClose = "</body>";
constexpr std::string_view doctype = "<!doctype html>";

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `marker` is lower case; it must lie wholly before `end`.
bool matches(std::string_view marker, std::string_view bytes, std::size_t at, std::size_t end) {
    // Also keeps the indexing below in range: a 7-byte marker at 1999996 would end at 2000003,
    // past the scan limit, and is refused.
    if (at + marker.size() > end) return false;
    for (std::size_t i = 0; i < marker.size(); ++i)
        if (lowered(bytes[at + i]) != marker[i]) return false;
    return true;
}

}  // namespace

std::optional<std::size_t> HTMLInjector::injectionOffset(std::string_view bytes) {
    const std::size_t end = std::min(bytes.size(), maximumScanLength);
    if (end < headClose.size()) return std::nullopt;
    std::optional<std::size_t> body;
    std::optional<std::size_t> doc;
    for (std::size_t at = 0; at < end; ++at) {
        if (bytes[at] != '<') continue;
        if (matches(headClose, bytes, at, end)) return at;
        // Only remembered, since a closing head tag further on still wins.
        if (!body && matches(bodyClose, bytes, at, end)) body = at;
        if (!doc && matches(doctype, bytes, at, end)) doc = at;
    }
    if (body) return body;
    if (doc) return std::min(*doc + doctype.size(), bytes.size());
    return std::nullopt;
}

}  // namespace pelorin
