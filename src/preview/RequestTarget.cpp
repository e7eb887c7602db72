/*
 * Cuts a request target into path, query and fragment, and rebuilds or decodes the path on demand.
 * The pieces keep their bytes as received. Decoding writes to a separate string, so a failure at
 * any point can still give back the encoded path whole, not half decoded.
 */
#include "preview/RequestTarget.h"

#include "platform/Utf8.h"

namespace pelorin {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

RequestTarget::RequestTarget(std::string_view target) {
    if (target.empty()) return;
    std::string_view rest = target;
    // The fragment is cut off first, because a "?" after the "#" belongs to it: "/a?x#b?c" gives
    // path "/a", query "x" and fragment "b?c".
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
    // Checked on the whole result, since one character may take several escapes: "%C3%A9" is valid
    // only with both bytes together.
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

}  // namespace pelorin
