#pragma once
// A file opened for reading while its path was checked: what is sent is the
// file that was checked, whatever is put at its name afterwards. Closed when
// the last holder lets go. Keeps what the check read of it as it was opened
// (size, times, identity), so that nobody asks the kernel again for the
// same request.
#include <sys/stat.h>

#include <cstdint>

namespace pelorin {

class OpenedFile {
  public:
    explicit OpenedFile(int fd) : fd_(fd) {}
    OpenedFile(int fd, const struct stat& status) : fd_(fd), status_(status), hasStatus_(true) {}
    ~OpenedFile();
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    int descriptor() const { return fd_; }
    // The file's status as it was opened; none when it was not taken.
    const struct stat* status() const { return hasStatus_ ? &status_ : nullptr; }
    std::uint64_t size() const { return hasStatus_ ? static_cast<std::uint64_t>(status_.st_size) : 0; }

  private:
    int fd_;
    struct stat status_ {};
    bool hasStatus_ = false;
};

}  // namespace pelorin
