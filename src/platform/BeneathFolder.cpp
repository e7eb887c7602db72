/*
 * Opens folders relative to an already open descriptor and reads, writes, copies and renames files
 * by plain name inside them. A path is split into components, refused if it contains `..`, then
 * opened by one openat2 call or, when that fails, by a walk that holds one folder open at a time.
 * Writes and copies fill a randomly named temporary file and share one finishing step that sets
 * the mode, syncs and renames. Two pieces of state are process-wide: the flag that enables openat2
 * and the mutex-guarded set of write roots.
 */
#include "platform/BeneathFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <random>
#include <set>
#include <vector>

#include "platform/PathContainment.h"

namespace pelorin {

namespace {

// Shared by all threads. Cleared once the kernel answers ENOSYS, so later calls go straight to the
// walk.
std::atomic<bool> usesOpenat2{true};

// Call it directly after the failed call, since a later system call may overwrite errno.
std::error_code lastError() { return {errno, std::generic_category()}; }

// Drops empty and `.` components, so `./a//b/` gives `a`, `b`, and both `` and `.` give an empty
// list. `..` is kept, for openBelow to find and refuse.
std::vector<std::string> componentsOf(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // After a trailing slash `start` equals the size; that last pass finds an empty part, drops it
    // and ends.
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string_view part =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!part.empty() && part != ".") parts.emplace_back(part);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return parts;
}

// One name of a folder: no "/", not "." or "..".
bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// O_NOFOLLOW covers only the last component, which is enough because callers pass a single name.
int openFolderAt(int folder, const std::string& name) {
    return ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The folder at `parts` below `top`, or -1 with errno set.
int walk(int top, const std::vector<std::string>& parts, bool create) {
    // Walks on a duplicate, because `current` closes what it holds at each step and `top` still
    // belongs to the caller.
    OwnedFd current(::fcntl(top, F_DUPFD_CLOEXEC, 0));
    if (!current) return -1;
    for (const std::string& part : parts) {
        int next = openFolderAt(current.get(), part);
        if (next < 0 && errno == ENOENT && create) {
            // EEXIST means someone else made the name since the failed open. The second open then
            // decides whether it is a folder, and refuses it if it is a link.
            if (::mkdirat(current.get(), part.c_str(), 0755) != 0 && errno != EEXIST) return -1;
            next = openFolderAt(current.get(), part);
        }
        if (next < 0) {
            // O_NOFOLLOW on a link gives ELOOP, or ENOTDIR with O_DIRECTORY.
            if (errno == ENOTDIR) {
                // fstatat may change errno itself, so both outcomes below set it again.
                struct stat st {};
                if (::fstatat(current.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISLNK(st.st_mode))
                    errno = ELOOP;
                else
                    errno = ENOTDIR;
            }
            return -1;
        }
        // The parent is closed only now, after the child was opened relative to it.
        current = OwnedFd(next);
    }
    return current.release();
}

// Returns a new descriptor that the caller must close, or -1 with errno set. Any openat2 failure
// leads to the walk, so the errno the caller sees comes from the walk.
int openBeneath(int top, const std::vector<std::string>& parts, bool create) {
    // The top folder itself was asked for; there is no name to resolve, so its descriptor is
    // duplicated.
    if (parts.empty()) return ::fcntl(top, F_DUPFD_CLOEXEC, 0);
    if (usesOpenat2.load()) {
        std::string relative;
        for (const std::string& part : parts) relative += (relative.empty() ? "" : "/") + part;
        open_how how{};
        how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;
        // RESOLVE_NO_SYMLINKS refuses links in every component, while O_NOFOLLOW above would guard
        // just the last.
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const long fd = ::syscall(SYS_openat2, top, relative.c_str(), &how, sizeof how);
        if (fd >= 0) return static_cast<int>(fd);
        // A kernel without openat2 walks always. Otherwise the walk makes a
        // missing folder, and tells a link (ELOOP) from a file (ENOTDIR) on
        // the way, which openat2 reports alike for the last name.
        if (errno == ENOSYS) usesOpenat2.store(false);
    }
    return walk(top, parts, create);
}

// For `out.css` this gives `.out.css.tmp-` and ten random characters. Uniqueness is not guaranteed
// here: the callers create the file with O_EXCL, so a clash fails instead of overwriting. Each
// thread has its own generator, so no lock is needed.
std::string temporaryName(std::string_view name) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static const char chars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string out = "." + std::string(name) + ".tmp-";
    for (int i = 0; i < 10; ++i) out += chars[rng() % 36];
    return out;
}

// write may take only part of the bytes, so the rest is offered again until none is left. On
// false, errno still holds the reason and part of the data may be in the file.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The names in the open folder `folder` but "." and "..", as the folder
// lists them.
std::optional<std::vector<std::string>> namesIn(int folder, std::error_code& error) {
    // closedir closes the descriptor behind the stream, so the stream gets a duplicate and
    // `folder` stays open.
    OwnedFd listing(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    DIR* entries = listing ? ::fdopendir(listing.get()) : nullptr;
    if (!entries) {
        error = lastError();
        return std::nullopt;
    }
    // The stream owns the descriptor from here on; keeping it in `listing` too would close it
    // twice.
    listing.release();
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(entries);
    return names;
}

// Finishes a file written (when `written`) at `temporary` in `folder`:
// gives it `mode`, puts it on disk and renames it to `name`; removes it when
// any of that failed.
bool installTemporary(int folder, OwnedFd& file, bool written, mode_t mode, const std::string& temporary,
                      std::string_view name, std::error_code& error) {
    // The mode passed at creation was cut by the umask, so fchmod sets it in full. fsync comes
    // before the rename so that `name` does not come to stand for contents not yet on disk.
    bool ok = written && ::fchmod(file.get(), mode) == 0 && ::fsync(file.get()) == 0;
    // Read before the file is closed, as close may change errno.
    if (!ok) error = lastError();
    file.reset();
    if (ok && ::renameat(folder, temporary.c_str(), folder, std::string(name).c_str()) != 0) {
        error = lastError();
        ok = false;
    }
    if (!ok) ::unlinkat(folder, temporary.c_str(), 0);
    if (ok) error.clear();
    return ok;
}

// `roots` may be touched only while `mutex` is held.
struct WriteRoots {
    std::mutex mutex;
    std::set<std::string> roots;
};

WriteRoots& writeRoots() {
    static WriteRoots* const roots = new WriteRoots;  // never destroyed: used until the process ends
    return *roots;
}

}  // namespace

// Relative and empty roots are silently ignored, and adding a root twice has no effect.
void BeneathFolder::addWriteRoot(const std::string& root) {
    if (root.empty() || root.front() != '/') return;
    WriteRoots& known = writeRoots();
    std::lock_guard lock(known.mutex);
    known.roots.insert(root);
}

// With `/p` and `/p/sub` known, `/p/sub/x` gives `/p/sub`. The result is a copy, so it stays valid
// after the lock is released.
std::optional<std::string> BeneathFolder::writeRootOf(const std::string& path) {
    WriteRoots& known = writeRoots();
    std::lock_guard lock(known.mutex);
    std::optional<std::string> longest;
    for (const std::string& root : known.roots)
        if (liesBelow(path, root) && (!longest || root.size() > longest->size())) longest = root;
    return longest;
}

// Opens `root` afresh on each call, following links on the way to it, and only then applies the
// no-link rule to the folders below.
bool BeneathFolder::writeFileBelow(const std::string& root, const std::string& path, std::string_view bytes,
                                   bool createFolders, std::error_code& error, mode_t newMode) {
    const std::optional<BeneathFolder> top = open(root, error);
    if (!top) return false;
    std::string name;
    const std::optional<BeneathFolder> folder = openParentOf(*top, root, path, createFolders, name, error);
    return folder && folder->writeFile(name, bytes, error, newMode);
}

// Setting -1 makes a second reset harmless; otherwise it could close an unrelated file that has
// since received the same number.
void OwnedFd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void BeneathFolder::setUsesOpenat2ForTesting(bool uses) { usesOpenat2.store(uses); }

std::optional<BeneathFolder> BeneathFolder::open(const std::string& path, std::error_code& error) {
    OwnedFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        error = lastError();
        return std::nullopt;
    }
    error.clear();
    return BeneathFolder(std::move(fd));
}

std::optional<BeneathFolder> BeneathFolder::openBelow(const BeneathFolder& top, std::string_view relative,
                                                      bool create, std::error_code& error) {
    if (!relative.empty() && relative.front() == '/') {
        error = std::make_error_code(std::errc::cross_device_link);
        return std::nullopt;
    }
    const std::vector<std::string> parts = componentsOf(relative);
    // Checked before anything is opened or made, so a refused path leaves no folders behind. Even
    // `a/../a`, which would stay inside, is refused.
    for (const std::string& part : parts)
        if (part == "..") {
            error = std::make_error_code(std::errc::cross_device_link);
            return std::nullopt;
        }
    OwnedFd fd(openBeneath(top.fd(), parts, create));
    if (!fd) {
        error = lastError();
        return std::nullopt;
    }
    error.clear();
    return BeneathFolder(std::move(fd));
}

// With `topPath` `/p/` and `path` `/p/a/b/`, the root becomes `/p`, the rest `a/b`, `name` is `b`
// and the folder opened is `a`. `name` is filled in even when opening that folder then fails.
std::optional<BeneathFolder> BeneathFolder::openParentOf(const BeneathFolder& top, const std::string& topPath,
                                                         const std::string& path, bool create,
                                                         std::string& name, std::error_code& error) {
    std::string_view root(topPath);
    while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
    const std::string_view full(path);
    if (!liesBelow(full, root)) {
        error = std::make_error_code(std::errc::cross_device_link);
        return std::nullopt;
    }
    // The root `/` is its own separator, so one character is skipped; any other root is followed
    // by a slash to skip as well.
    std::string_view relative = full.substr(root == "/" ? 1 : root.size() + 1);
    while (!relative.empty() && relative.back() == '/') relative.remove_suffix(1);
    const std::size_t slash = relative.rfind('/');
    name = std::string(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
    // Refuses a last component of `.` or `..`, which openBelow would not see because it receives
    // only the part before.
    if (!isPlainName(name)) {
        error = std::make_error_code(std::errc::cross_device_link);
        return std::nullopt;
    }
    return openBelow(top, slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash),
                     create, error);
}

// Any failure gives nullopt, not just a missing name.
std::optional<struct stat> BeneathFolder::statAt(std::string_view name) const {
    struct stat st {};
    if (::fstatat(fd(), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return st;
}

std::optional<std::string> BeneathFolder::readFile(std::string_view name) const {
    if (!isPlainName(name)) return std::nullopt;
    // O_NONBLOCK keeps the open from waiting for a writer when `name` is a FIFO; the check below
    // then turns it away.
    OwnedFd file(::openat(fd(), std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!file) return std::nullopt;
    struct stat st {};
    // Checks the opened file rather than the name, so a swap in between cannot matter. An empty
    // regular file gives an empty string, not nullopt.
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::string text;
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

bool BeneathFolder::writeFile(std::string_view name, std::string_view bytes, std::error_code& error,
                              mode_t newMode) const {
    if (!isPlainName(name)) {
        error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    mode_t mode = newMode;
    // 07777 keeps the permission, set-id and sticky bits and strips the file type. A link is not a
    // regular file here, so its replacement gets `newMode`.
    if (std::optional<struct stat> existing = statAt(name); existing && S_ISREG(existing->st_mode))
        mode = existing->st_mode & 07777;
    const std::string temporary = temporaryName(name);
    OwnedFd file(
        ::openat(fd(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!file) {
        error = lastError();
        return false;
    }
    return installTemporary(fd(), file, writeAll(file.get(), bytes), mode, temporary, name, error);
}

// Unlike writeFile, this gives the result the source's mode, even when `name` already exists with
// another one.
bool BeneathFolder::copyFileFrom(const BeneathFolder& sourceFolder, std::string_view source,
                                 std::string_view name, std::error_code& error) const {
    if (!isPlainName(source) || !isPlainName(name)) {
        error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    OwnedFd in(::openat(sourceFolder.fd(), std::string(source).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in) {
        error = lastError();
        return false;
    }
    struct stat st {};
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    const std::string temporary = temporaryName(name);
    // Created with the plain permission bits only; set-id and sticky bits are added by
    // installTemporary once the contents are complete.
    OwnedFd out(::openat(fd(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         st.st_mode & 0777));
    if (!out) {
        error = lastError();
        return false;
    }
    bool ok = true;
    char buffer[65536];
    while (ok) {
        const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // Zero is the end of the file and a success; a negative count is a read error, and
            // installTemporary then removes the temporary file.
            ok = got == 0;
            break;
        }
        ok = writeAll(out.get(), std::string_view(buffer, static_cast<std::size_t>(got)));
    }
    return installTemporary(fd(), out, ok, st.st_mode & 07777, temporary, name, error);
}

// A file already at `to` is replaced. Both folders must be on the same file system, or renameat
// fails with EXDEV.
bool BeneathFolder::renameTo(std::string_view from, const BeneathFolder& target, std::string_view to,
                             std::error_code& error) const {
    if (!isPlainName(from) || !isPlainName(to)) {
        error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    if (::renameat(fd(), std::string(from).c_str(), target.fd(), std::string(to).c_str()) != 0) {
        error = lastError();
        return false;
    }
    error.clear();
    return true;
}

std::optional<std::vector<std::string>> BeneathFolder::entryNames(std::error_code& error) const {
    return namesIn(fd(), error);
}

}  // namespace pelorin
