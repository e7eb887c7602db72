#pragma once
// Writing below a folder without ever following a symbolic link on the way.
// A path checked when a run is planned can lead elsewhere by the time the
// run writes (a folder renamed and a link to another place put at its
// name), so every write of a build goes through an open descriptor of the
// project's folder: the folders below it are opened one by one relative to
// it (by openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where the kernel
// has it, else component by component with O_NOFOLLOW), and files are
// made, renamed and removed relative to the folder so opened. A link
// anywhere below the top folder, or a ".." leaving it, is an error (ELOOP or
// EXDEV), never followed.
#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace pelorin {

// An open file descriptor, closed with its owner.
class OwnedFd {
public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : fd_(fd) {}
    ~OwnedFd() { reset(); }
    OwnedFd(OwnedFd&& other) noexcept : fd_(other.release()) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset();

private:
    int fd_ = -1;
};

class BeneathFolder {
public:
    // Opens `path` as the top folder; links on the way to it are followed
    // (the project's folder is where its path leads today).
    static std::optional<BeneathFolder> open(const std::string& path, std::error_code& error);

    // The folder at `relative` below `top` (which `relative` may also be, as
    // "" or "."), opened without following any link; missing folders are
    // made (0755) when `create`. An absolute `relative` or a ".." is refused
    // (EXDEV), a link on the way too (ELOOP), a file on the way is ENOTDIR.
    static std::optional<BeneathFolder> openBelow(const BeneathFolder& top, std::string_view relative,
                                                  bool create, std::error_code& error);

    // The folder holding `path`, which must lie below `topPath` (the path
    // `top` was opened from), opened as openBelow does; `name` receives the
    // last component. EXDEV when `path` does not lie below `topPath`.
    static std::optional<BeneathFolder> openParentOf(const BeneathFolder& top, const std::string& topPath,
                                                     const std::string& path, bool create, std::string& name,
                                                     std::error_code& error);

    int fd() const { return fd_.get(); }

    // What stands at `name` in this folder, not following a link.
    std::optional<struct stat> statAt(std::string_view name) const;

    // Reads the regular file `name` (never through a link); nothing when it
    // is missing, a link or no regular file.
    std::optional<std::string> readFile(std::string_view name) const;

    // Writes `bytes` to `name` through a temporary file in this folder and a
    // rename. An existing regular file at `name` keeps its mode (else
    // `newMode`); a link at `name` is replaced by the file, never written
    // through.
    bool writeFile(std::string_view name, std::string_view bytes, std::error_code& error,
                   mode_t newMode = 0644) const;

    // Copies the regular file `source` (opened without following a link at
    // its own name: a link there is ELOOP) to `name` here, as writeFile
    // writes.
    bool copyFileFrom(const BeneathFolder& sourceFolder, std::string_view source, std::string_view name,
                      std::error_code& error) const;

    // Renames `from` in this folder to `to` in `target`: a rename of the
    // names themselves, whatever they are.
    bool renameTo(std::string_view from, const BeneathFolder& target, std::string_view to,
                  std::error_code& error) const;

    // The names of the entries in this folder but "." and "..", unsorted;
    // nothing when it cannot be listed.
    std::optional<std::vector<std::string>> entryNames(std::error_code& error) const;

    // The folders below which output writes by path go through descriptors
    // (the projects' folders, as builds meet them). Thread-safe.
    static void addWriteRoot(const std::string& root);
    // The longest known write root `path` lies below, or nothing.
    static std::optional<std::string> writeRootOf(const std::string& path);

    // Writes `bytes` to `path` as writeFile does, through the folders below
    // `root` opened without following a link (made when `createFolders`).
    static bool writeFileBelow(const std::string& root, const std::string& path, std::string_view bytes,
                               bool createFolders, std::error_code& error, mode_t newMode = 0644);

    // For tests: walk component by component as where the kernel lacks
    // openat2.
    static void setUsesOpenat2ForTesting(bool uses);

private:
    explicit BeneathFolder(OwnedFd fd) : fd_(std::move(fd)) {}
    OwnedFd fd_;
};

}  // namespace pelorin
