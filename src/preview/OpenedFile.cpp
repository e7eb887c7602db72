/*
 * Opens a held file for reading on first demand, shares the resulting descriptor between
 * concurrent readers through an atomic, and closes both descriptors when the object goes.
 */
#include "preview/OpenedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace pelorin {

// Leaves -1 in both descriptors of the source, so that its destructor closes nothing.
OpenedFile::OpenedFile(OpenedFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      status_(other.status_),
      hasStatus_(other.hasStatus_),
      readable_(other.readable_.exchange(-1)) {}

OpenedFile::~OpenedFile() {
    if (handle_ >= 0) ::close(handle_);
    if (const int fd = readable_.load(); fd >= 0) ::close(fd);
}

int OpenedFile::reopenForReading(int fd) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    int opened;
    do {
        opened = ::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (opened < 0 && errno == EINTR);
    return opened < 0 ? -1 : opened;
}

int OpenedFile::descriptor() const {
    int fd = readable_.load(std::memory_order_acquire);
    if (fd != notOpenedYet) return fd;
    // The very file that was checked to be a regular one.
    const int opened = reopenForReading(handle_);
    int expected = notOpenedYet;
    // Of two racing openers, the first swaps -2 for its result. A failed open stores -1 the same
    // way, so later calls return -1 without trying again.
    if (readable_.compare_exchange_strong(expected, opened, std::memory_order_acq_rel)) return opened;
    // Another reader opened it first.
    if (opened >= 0) ::close(opened);
    return expected;
}

}  // namespace pelorin
