#pragma once
// Bytes held in a file nobody can change or resize once made, this process
// included, so the kernel may copy them to a socket straight from the
// file's pages (sendfile) while they are still in use elsewhere: a file
// without a name in the application's own folder, read-only and held only
// by a read-only descriptor, else a sealed in-memory file.
#include <cstdint>
#include <memory>
#include <string_view>

namespace pelorin {

class SealedBytes {
  public:
    // Such a copy of `bytes`, or nothing when the system cannot make one.
    static std::shared_ptr<const SealedBytes> of(std::string_view bytes);

    ~SealedBytes();
    SealedBytes(const SealedBytes&) = delete;
    SealedBytes& operator=(const SealedBytes&) = delete;

    int descriptor() const { return fd_; }
    std::uint64_t size() const { return size_; }

  private:
    SealedBytes(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

    int fd_;
    std::uint64_t size_;
};

}  // namespace pelorin
