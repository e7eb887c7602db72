#pragma once
// Writing a file so that readers see either the old or the new contents,
// never a partial write: a temporary file in the same folder, fsync, rename.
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
    };

    // Writes the bytes atomically. On failure returns false, leaves any
    // existing file untouched, removes the temporary file and, when error is
    // given, describes the failure there.
    static bool write(const std::filesystem::path& path, std::string_view bytes,
                      std::string* error = nullptr);
    static bool write(const std::filesystem::path& path, std::string_view bytes,
                      const Options& options, std::string* error = nullptr);

    // Reads a whole file; nullopt (and a description in error) when it
    // cannot be read.
    static std::optional<std::string> read(const std::filesystem::path& path,
                                           std::string* error = nullptr);
};

}  // namespace pelorin
