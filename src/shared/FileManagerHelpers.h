#pragma once
// The questions asked of the file system most often: is something at this
// path and is it a folder, and how big is a folder tree.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace pelorin {

// nullopt when nothing can be described at the path (nothing there, or not
// reachable); true for a folder (a symbolic link to a folder counts as a
// folder), false for anything else.
std::optional<bool> directoryFlag(std::string_view path);

struct DirectorySizes {
    std::uint64_t allocatedSize = 0;  // bytes of the blocks the files occupy
    std::uint64_t rawSize = 0;        // bytes of the files' contents
    std::uint64_t fileCount = 0;      // every item below the folder, folders too
    friend bool operator==(const DirectorySizes&, const DirectorySizes&) = default;
};

// Totals of a folder tree: every item below the folder (hidden ones
// included, symbolic links not followed) counts, only regular files add
// sizes. Throws std::filesystem::filesystem_error for the first item that
// cannot be read; no partial totals.
DirectorySizes sizesAndFileCount(const std::filesystem::path& directory);

}  // namespace pelorin
