/*
 * Opens a path only if it is a regular file within a size cap, and enforces the cap again on the
 * bytes actually read. The static read() functions go through open() and then readAll(), which
 * loops over readSome(). An object owns its descriptor, with -1 meaning none, and a move hands it
 * over. Failures come back as a closed file or an empty optional, with the reason in the optional
 * `error`, which is left untouched on success.
 */
#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace pelorin {

namespace {

void fail(RegularFileError* error, RegularFileError::Kind kind, int code = 0) {
    if (error) *error = RegularFileError{kind, code};
}

RegularFileError::Kind kindOfErrno(int code) {
    // ENOTDIR means that a parent in the path is not a folder, as in "file.txt/x", so nothing can
    // exist at that name.
    return code == ENOENT || code == ENOTDIR ? RegularFileError::Kind::notFound : RegularFileError::Kind::unreadable;
}

}  // namespace

std::string RegularFileError::description() const {
    switch (kind) {
        case Kind::notFound: return "no such file";
        case Kind::notRegular: return "not a regular file";
        case Kind::symbolicLink: return "a symbolic link";
        case Kind::tooLarge: return "too large to be read";
        case Kind::unreadable: return code ? std::strerror(code) : "cannot be read";
    }
    return "cannot be read";
}

RegularFile RegularFile::open(const std::filesystem::path& path, const Options& options, RegularFileError* error) {
    // What is at the path is looked at before it is opened: opening a device
    // can have effects of its own, and opening a pipe for reading waits for
    // a writer.
    struct stat before {};
    // `lstat` describes the link itself and `stat` its target, so the link check below can only
    // match when links are refused.
    const int looked = options.followLinks ? ::stat(path.c_str(), &before) : ::lstat(path.c_str(), &before);
    if (looked != 0) {
        const int code = errno;
        fail(error, kindOfErrno(code), code);
        return {};
    }
    if (S_ISLNK(before.st_mode)) {
        fail(error, RegularFileError::Kind::symbolicLink);
        return {};
    }
    if (!S_ISREG(before.st_mode)) {
        fail(error, RegularFileError::Kind::notRegular);
        return {};
    }
    // Something else may be put at the name in the meantime: the open does
    // not wait, and what was opened is checked again.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    // If a link has taken the file's place since the `lstat`, this makes the open fail with ELOOP.
    if (!options.followLinks) flags |= O_NOFOLLOW;
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int code = errno;
        // When links are followed, ELOOP means too many of them in a row, which is reported as
        // unreadable with the system's code.
        if (code == ELOOP && !options.followLinks)
            fail(error, RegularFileError::Kind::symbolicLink);
        else
            fail(error, kindOfErrno(code), code);
        return {};
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        // `close` may change errno, so the code is kept first.
        const int code = errno;
        ::close(fd);
        fail(error, RegularFileError::Kind::unreadable, code);
        return {};
    }
    if (!S_ISREG(opened.st_mode)) {
        ::close(fd);
        fail(error, RegularFileError::Kind::notRegular);
        return {};
    }
    const auto size = static_cast<std::uint64_t>(opened.st_size);
    // A size equal to the cap passes: ten bytes are accepted with a cap of 10 and refused with a
    // cap of 9.
    if (size > options.maxSize) {
        ::close(fd);
        fail(error, RegularFileError::Kind::tooLarge);
        return {};
    }
    return RegularFile(fd, size, options.maxSize);
}

std::optional<std::string> RegularFile::read(const std::filesystem::path& path, const Options& options,
                                             RegularFileError* error) {
    RegularFile file = open(path, options, error);
    if (!file.isOpen()) return std::nullopt;
    return file.readAll(error);
}

std::optional<std::string> RegularFile::read(const std::filesystem::path& path, std::uint64_t maxSize,
                                             RegularFileError* error) {
    Options options;
    options.maxSize = maxSize;
    return read(path, options, error);
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

// Only the descriptor is reset in the source, which is enough for isOpen() to turn false and for
// its destructor to close nothing.
RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), maxSize_(other.maxSize_), consumed_(other.consumed_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    // Without this check, assigning a file to itself would close its own descriptor.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
        maxSize_ = other.maxSize_;
        consumed_ = other.consumed_;
    }
    return *this;
}

std::optional<std::size_t> RegularFile::readSome(char* buffer, std::size_t capacity, RegularFileError* error) {
    if (fd_ < 0) {
        fail(error, RegularFileError::Kind::unreadable, EBADF);
        return std::nullopt;
    }
    for (;;) {
        ssize_t n = ::read(fd_, buffer, capacity);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(error, RegularFileError::Kind::unreadable, errno);
            return std::nullopt;
        }
        // The count runs across calls. With a cap of 12 and a file grown to 13 bytes, the read
        // that brings the count to 13 fails as a whole, and later calls fail too because the count
        // never goes down.
        consumed_ += static_cast<std::uint64_t>(n);
        if (consumed_ > maxSize_) {
            // The file grew beyond the cap while it was read.
            fail(error, RegularFileError::Kind::tooLarge);
            return std::nullopt;
        }
        return static_cast<std::size_t>(n);
    }
}

std::optional<std::string> RegularFile::readAll(RegularFileError* error) {
    std::string out;
    // The size is only a hint for reserving memory, used below 4 GiB. Comparing first keeps the
    // unsigned subtraction from wrapping when more was read than the size at opening.
    if (size_ > consumed_ && size_ - consumed_ < (std::uint64_t{1} << 32))
        out.reserve(static_cast<std::size_t>(size_ - consumed_));
    char buffer[65536];
    for (;;) {
        std::optional<std::size_t> n = readSome(buffer, sizeof buffer, error);
        if (!n) return std::nullopt;
        // The end is where a read gives 0 bytes, not where `size_` is reached, so bytes added
        // after opening are included.
        if (*n == 0) break;
        out.append(buffer, *n);
    }
    return out;
}

}  // namespace pelorin
