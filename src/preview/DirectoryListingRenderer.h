#pragma once
// The HTML lines that list a folder's entries on the folder page: folders
// and files as links below the request's path, names escaped, entries that
// are never served left out, in Finder order (folders first on request).
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

class DirectoryListingRenderer {
  public:
    static constexpr std::string_view emptyMessage =
        "<dd class='empty-message'>There's nothing in this folder. Thanks, Tovik.</dd>";

    // Absent when the folder cannot be read. `encodedRequestPath` is the
    // request's path as received.
    static std::optional<std::string> render(const std::string& directoryPath,
                                             std::string_view encodedRequestPath, bool foldersFirst);

    // A file name made safe as one URL path segment.
    static std::string percentEncodedPathSegment(std::string_view name);
};

}  // namespace pelorin
