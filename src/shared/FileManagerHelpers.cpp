/*
 * Answers file system questions with stat and lstat, choosing between them by whether a symbolic
 * link should be followed.
 */
#include "shared/FileManagerHelpers.h"

#include <sys/stat.h>

#include <string>

namespace pelorin {

namespace fs = std::filesystem;

std::optional<bool> directoryFlag(std::string_view path) {
    if (path.empty()) return std::nullopt;
    std::string p(path);
    struct stat st;
    if (::stat(p.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // A dangling symbolic link is something, and not a folder.
    if (::lstat(p.c_str(), &st) == 0) return false;
    return std::nullopt;
}

DirectorySizes sizesAndFileCount(const fs::path& directory) {
    DirectorySizes totals;
    std::error_code ec;
    fs::recursive_directory_iterator it(directory, fs::directory_options::none, ec);
    if (ec) throw fs::filesystem_error("cannot list the folder", directory, ec);
    // A failed increment turns the iterator into the end value, so the loop can finish with ec
    // set; the check after it tells that from a complete walk.
    for (fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        ++totals.fileCount;
        struct stat st;
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            totals.rawSize += static_cast<std::uint64_t>(st.st_size);
            // st_blocks counts 512-byte units whatever the file system's block size: 8 blocks are
            // 4,096 bytes.
            totals.allocatedSize += static_cast<std::uint64_t>(st.st_blocks) * 512;
        }
    }
    if (ec) throw fs::filesystem_error("cannot list the folder", directory, ec);
    return totals;
}

}  // namespace pelorin
