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

std::error_code lastError() { return {errno, std::generic_category()}; }

// The path written into an info file: percent-encoded as a URL's path,
// slashes kept.
std::string encodedPath(const std::string& path) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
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

bool makeFolder(const std::filesystem::path& path, std::error_code& error) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = lastError();
        return false;
    }
    return true;
}

}  // namespace

std::optional<TrashItem> TrashItem::make(const std::string& originalPath, dev_t device,
                                         std::error_code& error) {
    error.clear();
    const std::filesystem::path trash = dataHomeDirectory() / "Trash";
    std::filesystem::create_directories(dataHomeDirectory(), error);
    if (error) return std::nullopt;
    if (!makeFolder(trash, error) || !makeFolder(trash / "files", error) ||
        !makeFolder(trash / "info", error))
        return std::nullopt;
    std::optional<BeneathFolder> top = BeneathFolder::open(trash.string(), error);
    if (!top) return std::nullopt;
    std::optional<BeneathFolder> files = BeneathFolder::openBelow(*top, "files", false, error);
    std::optional<BeneathFolder> info = BeneathFolder::openBelow(*top, "info", false, error);
    if (!files || !info) return std::nullopt;
    struct stat st {};
    if (::fstat(files->fd(), &st) != 0) {
        error = lastError();
        return std::nullopt;
    }
    if (st.st_dev != device) {
        error = std::make_error_code(std::errc::cross_device_link);
        return std::nullopt;
    }
    const std::string base = std::filesystem::path(originalPath).filename().string();
    const std::string infoText =
        "[Trash Info]\nPath=" + encodedPath(originalPath) + "\nDeletionDate=" + localTimeNow() + "\n";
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
