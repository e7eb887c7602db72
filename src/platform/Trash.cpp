/*
 * Makes an item in the user's trash on the same file system as the thing to be trashed, so that it
 * can be moved in by a rename. TrashItem::make picks or creates the trash folder, opens its
 * "files" and "info" folders, claims a free name with an info file and then makes the item's
 * folder under that name. The item keeps the opened trash and item folders, through which
 * discardIfEmpty later undoes an unused item. Failures are passed on through the caller's error
 * code.
 */
#include "platform/Trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>

#include "platform/Paths.h"

namespace pelorin {

namespace {

// Must be called right after the call that failed, before another one changes errno.
std::error_code lastError() { return {errno, std::generic_category()}; }

// The path written into an info file: percent-encoded as a URL's path,
// slashes kept.
std::string encodedPath(const std::string& path) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    // Works on bytes, so a UTF-8 letter becomes several escapes: a space gives "%20" and "é" gives
    // "%C3%A9". The unsigned type keeps c >> 4 within 0 to 15 for bytes above 127.
    for (const unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

std::string localTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Something already there counts as success, even if it is a file or a link, so callers must check
// what they got.
bool makeFolder(const std::filesystem::path& path, std::error_code& error) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = lastError();
        return false;
    }
    return true;
}

// The top folder of the file system `device` that `path` lies on: the
// last folder on the way up from it that is still on that device.
std::filesystem::path topOfDevice(const std::filesystem::path& path, dev_t device) {
    std::filesystem::path top = path;
    // With /mnt/disk as a mount point, /mnt/disk/a/b climbs to /mnt/disk and stops at /mnt, which
    // is on another device. The root is its own parent, so without the check for it the loop would
    // not end.
    for (std::filesystem::path up = path.parent_path(); !up.empty(); up = up.parent_path()) {
        struct stat st {};
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != device) break;
        top = up;
        if (up == up.root_path()) break;
    }
    return top;
}

// The trash folder on `device` for this user: the home trash when it lies
// there, else "$top/.Trash-$uid" at the top of that file system (made when
// missing; one that is a link, or not this user's own folder, is refused).
// `relativeTo` receives the folder an info file's path is relative to
// (nothing: absolute).
std::optional<std::filesystem::path> trashOn(const std::filesystem::path& originalPath, dev_t device,
                                             std::filesystem::path& relativeTo, std::error_code& error) {
    const std::filesystem::path home = dataHomeDirectory() / "Trash";
    std::filesystem::create_directories(dataHomeDirectory(), error);
    if (!error && makeFolder(home, error)) {
        struct stat st {};
        if (::stat(home.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == device) return home;
    }
    // A home trash that could not be made is no failure yet: the one at the top of the device is
    // tried next.
    error.clear();
    const std::filesystem::path top = topOfDevice(originalPath.parent_path(), device);
    const std::filesystem::path own = top / (".Trash-" + std::to_string(::getuid()));
    if (!makeFolder(own, error)) return std::nullopt;
    struct stat st {};
    // Uses lstat so that a link is seen as a link and refused, whereas the home trash above may be
    // reached through one.
    if (::lstat(own.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        st.st_dev != device) {
        error = std::make_error_code(std::errc::permission_denied);
        return std::nullopt;
    }
    relativeTo = top;
    return own;
}

}  // namespace

std::optional<TrashItem> TrashItem::make(const std::string& originalPath, dev_t device,
                                         std::error_code& error) {
    error.clear();
    std::filesystem::path relativeTo;
    const std::optional<std::filesystem::path> trash = trashOn(originalPath, device, relativeTo, error);
    if (!trash) return std::nullopt;
    if (!makeFolder(*trash / "files", error) || !makeFolder(*trash / "info", error)) return std::nullopt;
    std::optional<BeneathFolder> top = BeneathFolder::open(trash->string(), error);
    if (!top) return std::nullopt;
    std::optional<BeneathFolder> files = BeneathFolder::openBelow(*top, "files", false, error);
    std::optional<BeneathFolder> info = BeneathFolder::openBelow(*top, "info", false, error);
    if (!files || !info) return std::nullopt;
    struct stat st {};
    if (::fstat(files->fd(), &st) != 0) {
        error = lastError();
        return std::nullopt;
    }
    // The device is checked again on the opened folder, since "files" may itself be a mount point
    // or lead elsewhere.
    if (st.st_dev != device) {
        error = std::make_error_code(std::errc::cross_device_link);
        return std::nullopt;
    }
    const std::string base = std::filesystem::path(originalPath).filename().string();
    // For /mnt/disk/a/b in a trash at the top of /mnt/disk the info file says "a/b"; in the home
    // trash it says the whole path.
    const std::string shownPath =
        relativeTo.empty() ? originalPath
                           : std::filesystem::path(originalPath).lexically_relative(relativeTo).string();
    const std::string infoText =
        "[Trash Info]\nPath=" + encodedPath(shownPath) + "\nDeletionDate=" + localTimeNow() + "\n";
    // Tries "notes", then "notes.2", "notes.3" and so on up to "notes.9999", and then gives up
    // with file_exists.
    for (int n = 1; n < 10000; ++n) {
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        // The info file is made first and alone: it claims the name.
        const std::string infoName = name + ".trashinfo";
        const int fd = ::openat(info->fd(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            error = lastError();
            return std::nullopt;
        }
        const bool written =
            ::write(fd, infoText.data(), infoText.size()) == static_cast<ssize_t>(infoText.size());
        ::close(fd);
        if (written && ::mkdirat(files->fd(), name.c_str(), 0700) == 0) {
            std::optional<BeneathFolder> item = BeneathFolder::openBelow(*files, name, false, error);
            if (item) return TrashItem(std::move(*top), std::move(*item), name);
        } else {
            error = lastError();
            // A folder can stand in "files" with no info file beside it. The claim just made is
            // then taken back and the next number tried.
            if (error.value() == EEXIST) {
                ::unlinkat(info->fd(), infoName.c_str(), 0);
                continue;
            }
        }
        ::unlinkat(info->fd(), infoName.c_str(), 0);
        if (!error) error = std::make_error_code(std::errc::io_error);
        return std::nullopt;
    }
    error = std::make_error_code(std::errc::file_exists);
    return std::nullopt;
}

// Does nothing when the folder has entries or cannot be listed. Something moved in after the
// listing is kept too, because AT_REMOVEDIR removes only an empty folder. The info file goes last
// and only once the folder is gone, so the name stays claimed until then and a remaining item
// keeps its record.
void TrashItem::discardIfEmpty() {
    std::error_code error;
    const std::optional<std::vector<std::string>> names = folder_.entryNames(error);
    if (!names || !names->empty()) return;
    std::optional<BeneathFolder> files = BeneathFolder::openBelow(trash_, "files", false, error);
    std::optional<BeneathFolder> info = BeneathFolder::openBelow(trash_, "info", false, error);
    if (!files || !info) return;
    if (::unlinkat(files->fd(), name_.c_str(), AT_REMOVEDIR) == 0)
        ::unlinkat(info->fd(), (name_ + ".trashinfo").c_str(), 0);
}

}  // namespace pelorin
