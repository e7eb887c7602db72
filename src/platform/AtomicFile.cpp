#include "platform/AtomicFile.h"

#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

namespace pelorin {

namespace fs = std::filesystem;

namespace {

void setError(std::string* error, const std::string& what, const fs::path& path, int err) {
    if (error) *error = what + " \"" + path.string() + "\": " + std::strerror(err);
}

std::string randomSuffix() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    for (std::size_t i = 0; i < AtomicFile::kRandomSuffixLength; ++i) s += alphabet[generator() % (sizeof(alphabet) - 1)];
    return s;
}

bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

void syncFolder(const fs::path& folder) {
    int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd >= 0) {
        ::fsync(dirfd);
        ::close(dirfd);
    }
}

enum class Replaced { done, refused, failed };

// Puts the complete file at `temporary` in the place of `path` when the
// caller still expects what is there. Whatever is at either name at the
// end that is not wanted is removed; nothing of someone else's is.
Replaced replaceIfExpected(const fs::path& temporary, const fs::path& path,
                           const std::function<bool(const std::optional<fs::path>&)>& expected,
                           std::string* error) {
    // Most changes are there before the write: those are left without
    // showing the new file at the path even for a moment.
    std::error_code ec;
    const bool there = fs::exists(fs::symlink_status(path, ec));
    if (!expected(there ? std::optional<fs::path>(path) : std::nullopt)) {
        ::unlink(temporary.c_str());
        return Replaced::refused;
    }
    // A name taken or freed by someone else between two steps starts over.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
            // `temporary` now names what the write replaced.
            if (expected(temporary)) {
                ::unlink(temporary.c_str());
                return Replaced::done;
            }
            if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0 ||
                ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
                ::unlink(temporary.c_str());
                return Replaced::refused;
            }
            // The path was taken again in between: what the write replaced
            // stays beside it, under a name no clean-up of temporary files
            // takes, rather than being lost.
            const int err = errno;
            fs::path kept = temporary;
            const fs::path keptName = path.parent_path() / (path.filename().string() + ".kept-" + randomSuffix());
            if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, keptName.c_str(), RENAME_NOREPLACE) == 0)
                kept = keptName;
            setError(error, "cannot put back the file replaced at", path, err);
            if (error) *error += " (it is kept at \"" + kept.string() + "\")";
            return Replaced::failed;
        }
        const int exchangeError = errno;
        if (exchangeError == ENOENT) {
            // Nothing at the path.
            if (!expected(std::nullopt)) {
                ::unlink(temporary.c_str());
                return Replaced::refused;
            }
            if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
                return Replaced::done;
            if (errno == EEXIST) continue;
        } else if (exchangeError == EINVAL || exchangeError == ENOSYS || exchangeError == EOPNOTSUPP) {
            // A file system that cannot exchange names: checked (above),
            // then renamed.
            if (::rename(temporary.c_str(), path.c_str()) == 0) return Replaced::done;
        }
        const int err = errno;
        ::unlink(temporary.c_str());
        setError(error, "cannot rename a temporary file onto", path, err);
        return Replaced::failed;
    }
    ::unlink(temporary.c_str());
    setError(error, "cannot rename a temporary file onto", path, EEXIST);
    return Replaced::failed;
}

}  // namespace

bool AtomicFile::write(const fs::path& path, std::string_view bytes, std::string* error) {
    return write(path, bytes, Options{}, error);
}

bool AtomicFile::write(const fs::path& path, std::string_view bytes, const Options& options,
                       std::string* error, bool* refused) {
    if (refused) *refused = false;
    if (path.empty() || !path.has_filename()) {
        if (error) *error = "cannot write to an empty file name";
        return false;
    }
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    if (options.createParentDirectories) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) {
            setError(error, "cannot create folder", folder, ec.value());
            return false;
        }
    }

    // Keep the mode of the file being replaced (following a symbolic link at
    // the destination, the rename replaces the link itself).
    mode_t mode = static_cast<mode_t>(options.newFileMode & 07777);
    bool keepMode = false;
    struct stat existing;
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        mode = existing.st_mode & 07777;
        keepMode = true;
    }

    // O_EXCL|O_NOFOLLOW: a name planted by someone else (file or symbolic
    // link) is never opened; we pick another name instead.
    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder / (temporaryNamePrefix(path.filename().string()) + randomSuffix());
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
        if (fd < 0 && errno != EEXIST && errno != ELOOP) {
            setError(error, "cannot create a temporary file in", folder, errno);
            return false;
        }
    }
    if (fd < 0) {
        setError(error, "cannot create a temporary file in", folder, EEXIST);
        return false;
    }

    auto abandon = [&](const std::string& what, int err) {
        ::close(fd);
        ::unlink(temporary.c_str());
        setError(error, what, path, err);
        return false;
    };

    if (!writeAll(fd, bytes)) return abandon("cannot write", errno);
    // A new file gets the requested mode less the umask, as open() would
    // give it; a replaced file keeps its mode exactly.
    mode_t applied = mode;
    if (!keepMode) {
        mode_t mask = ::umask(0);
        ::umask(mask);
        applied = mode & ~mask;
    }
    if (::fchmod(fd, applied) != 0) return abandon("cannot set the mode of", errno);
    if (::fsync(fd) != 0) return abandon("cannot sync", errno);
    if (options.beforeRename && !options.beforeRename()) {
        ::close(fd);
        ::unlink(temporary.c_str());
        if (error) *error = "the write of \"" + path.string() + "\" was abandoned";
        return false;
    }
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(temporary.c_str());
        setError(error, "cannot close", temporary, err);
        return false;
    }
    if (options.replacesOnly) {
        const Replaced outcome = replaceIfExpected(temporary, path, options.replacesOnly, error);
        if (outcome == Replaced::refused) {
            if (refused) *refused = true;
            if (error) *error = "\"" + path.string() + "\" changed while it was being written, so it was left as it is";
        }
        if (outcome != Replaced::done) return false;
    } else if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(temporary.c_str());
        setError(error, "cannot rename a temporary file onto", path, err);
        return false;
    }
    // Make the rename itself durable.
    syncFolder(folder);
    return true;
}

std::optional<std::string> AtomicFile::read(const fs::path& path, std::string* error) {
    // Only a regular file is read, and opening it never waits (a named pipe
    // at the path is refused).
    RegularFileError failure;
    std::optional<std::string> bytes = RegularFile::read(path, RegularFile::Options{}, &failure);
    if (!bytes && error) *error = "cannot read \"" + path.string() + "\": " + failure.description();
    return bytes;
}

std::string AtomicFile::temporaryNamePrefix(std::string_view filename) {
    return "." + std::string(filename) + ".tmp-";
}

bool AtomicFile::isTemporaryFileName(std::string_view name) {
    // "." + the file's name + ".tmp-" + the random suffix.
    constexpr std::string_view marker = ".tmp-";
    if (name.size() < 1 + 1 + marker.size() + kRandomSuffixLength || name.front() != '.') return false;
    const std::size_t at = name.size() - kRandomSuffixLength - marker.size();
    if (name.substr(at, marker.size()) != marker) return false;
    for (char c : name.substr(at + marker.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

bool AtomicFile::isTemporaryFileNameFor(std::string_view name, std::string_view filename) {
    const std::string prefix = temporaryNamePrefix(filename);
    return name.size() == prefix.size() + kRandomSuffixLength && name.substr(0, prefix.size()) == prefix &&
           isTemporaryFileName(name);
}

}  // namespace pelorin
