#pragma once
// A file found while its path was checked: what is sent is the file that
// was checked, whatever is put at its name afterwards. Closed when the last
// holder lets go. Keeps what the check read of it (size, times, identity),
// so that nobody asks the kernel again for the same request.
//
// A file may be held by a handle that only names it (opened as a path,
// which never opens a device or a named pipe): it is then opened for
// reading, through that handle and so as that very file, the first time it
// is read. An answer served from memory never opens it for reading.
#include <sys/stat.h>

#include <atomic>
#include <cstdint>

namespace pelorin {

class OpenedFile {
  public:
    // A descriptor open for reading.
    explicit OpenedFile(int fd) : readable_(fd) {}
    // A regular file held by a path handle, and its status through it.
    static OpenedFile named(int handle, const struct stat& status) { return OpenedFile(handle, status); }
    ~OpenedFile();
    OpenedFile(OpenedFile&& other) noexcept;
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    OpenedFile& operator=(OpenedFile&&) = delete;

    // A descriptor to read the file with; -1 when it cannot be opened.
    int descriptor() const;
    // The file's status as it was found; none when it was not taken.
    const struct stat* status() const { return hasStatus_ ? &status_ : nullptr; }
    std::uint64_t size() const { return hasStatus_ ? static_cast<std::uint64_t>(status_.st_size) : 0; }

    // The very file `fd` holds (a path handle included), opened anew for
    // reading through the descriptor's own entry, whatever its name leads to
    // now; -1 when it cannot be.
    static int reopenForReading(int fd);

  private:
    static constexpr int notOpenedYet = -2;
    OpenedFile(int handle, const struct stat& status)
        : handle_(handle), status_(status), hasStatus_(true), readable_(notOpenedYet) {}

    int handle_ = -1;  // the path handle, when named
    struct stat status_ {};
    bool hasStatus_ = false;
    mutable std::atomic<int> readable_;
};

}  // namespace pelorin
