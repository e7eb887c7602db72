#pragma once
// Writing a file so that readers see either the old or the new contents,
// never a partial write: a temporary file in the same folder, fsync, rename.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

class AtomicFile {
public:
    struct Options {
        // Mode for a new file; an existing file's mode is always kept.
        unsigned newFileMode = 0644;
        // Create missing parent folders (0755) before writing.
        bool createParentDirectories = false;
        // Called after the data is written and synced, before the rename;
        // returning false abandons the write (the old file stays). For tests
        // of interrupted writes.
        std::function<bool()> beforeRename;
        // When set, the write replaces only what the caller still expects
        // at the path, and loses nothing written there meanwhile. This is
        // asked about what is at the path (nullopt when nothing is there),
        // then again once the new file has taken the path's place in one
        // step, about what it replaced (moved aside, not removed). False
        // abandons the write, and puts back what was replaced. Where the
        // file system cannot exchange two names in one step, the path is
        // only checked before the rename.
        std::function<bool(const std::optional<std::filesystem::path>& replaced)> replacesOnly;
    };

    // Writes the bytes atomically. On failure returns false, leaves any
    // existing file untouched, removes the temporary file and, when error is
    // given, describes the failure there. A write that `replacesOnly`
    // abandoned sets `refused` when given.
    static bool write(const std::filesystem::path& path, std::string_view bytes,
                      std::string* error = nullptr);
    static bool write(const std::filesystem::path& path, std::string_view bytes,
                      const Options& options, std::string* error = nullptr, bool* refused = nullptr);

    // Reads a whole regular file without blocking; nullopt (and a
    // description in error) when it cannot be read or is no regular file.
    static std::optional<std::string> read(const std::filesystem::path& path,
                                           std::string* error = nullptr);

    // The temporary file of a write of "name" is ".name.tmp-" followed by
    // kRandomSuffixLength lower-case letters and digits, in the same folder.
    static constexpr std::size_t kRandomSuffixLength = 10;
    static std::string temporaryNamePrefix(std::string_view filename);
    // Whether a file name has the shape of one of our temporary files (of
    // any file, or of the file named `filename`).
    static bool isTemporaryFileName(std::string_view name);
    static bool isTemporaryFileNameFor(std::string_view name, std::string_view filename);
};

}  // namespace pelorin
