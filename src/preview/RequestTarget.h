#pragma once
// The target of an HTTP request line, split into path, query and fragment.
// Nothing is decoded or normalised when splitting.
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

struct RequestTarget {
    std::string encodedPath = "/";  // as received; "/" when the target has no path
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    RequestTarget() = default;
    explicit RequestTarget(std::string_view target);

    // The path with percent-escapes decoded as UTF-8 ("+" stays "+"); the
    // encoded path unchanged when an escape is malformed or the bytes are not
    // UTF-8.
    std::string decodedPath() const;
    bool hasTrailingSlash() const { return !encodedPath.empty() && encodedPath.back() == '/'; }
    // The path with a trailing "/", then the query and fragment as received.
    std::string targetWithTrailingSlash() const;

    friend bool operator==(const RequestTarget&, const RequestTarget&) = default;
};

}  // namespace pelorin
