#include "preview/SealedBytes.h"

#include "platform/Paths.h"
#include "preview/OpenedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace pelorin {

namespace {

bool writeAll(int fd, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + written, bytes.size() - written, static_cast<off_t>(written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// A file without a name in the application's own folder, written, made
// read-only, then held by a read-only descriptor alone. On a disk's file
// system its pages come in larger pieces than an in-memory file's, which
// the kernel copies to sockets with less work. -1 when it cannot be made.
int unnamedFileOf(std::string_view bytes) {
    std::string folder;
    try {
        folder = applicationSupportDirectoryPath().string();
    } catch (...) {
        return -1;
    }
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    int readOnly = -1;
    if (writeAll(fd, bytes) && ::fchmod(fd, 0400) == 0) readOnly = OpenedFile::reopenForReading(fd);
    ::close(fd);
    return readOnly;
}

// A sealed in-memory file: -1 when it cannot be made.
int sealedMemoryFileOf(std::string_view bytes) {
    const int fd = ::memfd_create("pelorin-page", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    if (!writeAll(fd, bytes) ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::shared_ptr<const SealedBytes> SealedBytes::of(std::string_view bytes) {
    int fd = unnamedFileOf(bytes);
    if (fd < 0) fd = sealedMemoryFileOf(bytes);
    if (fd < 0) return nullptr;
    return std::shared_ptr<const SealedBytes>(new SealedBytes(fd, bytes.size()));
}

SealedBytes::~SealedBytes() { ::close(fd_); }

}  // namespace pelorin
