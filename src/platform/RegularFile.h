#pragma once
// Reading files that arrive from elsewhere (a project's files, its
// configuration, the tools' manifests) without ever blocking: only a regular
// file is opened, without waiting (a named pipe or a device at that name is
// refused, not opened for reading), and never more than the caller's size
// cap is read.
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

struct RegularFileError {
    enum class Kind {
        notFound,
        notRegular,      // a folder, a named pipe, a socket, a device
        symbolicLink,    // a link where the caller asked for none
        tooLarge,        // above the caller's size cap
        unreadable,      // permission, an I/O error
    };
    Kind kind = Kind::unreadable;
    int code = 0;  // the errno value, where there is one

    // "not a regular file", "larger than ... bytes", the system's text.
    std::string description() const;
};

class RegularFile {
public:
    static constexpr std::uint64_t noSizeLimit = std::numeric_limits<std::uint64_t>::max();

    struct Options {
        // Larger files are refused (and a file that grows beyond it while
        // it is read).
        std::uint64_t maxSize = noSizeLimit;
        // When false, a symbolic link at the path is refused.
        bool followLinks = true;
    };

    // Opens the file for reading; check isOpen(), and `error` for why not.
    static RegularFile open(const std::filesystem::path& path, const Options& options,
                            RegularFileError* error = nullptr);

    // The whole contents of a regular file, or nothing (and why in `error`).
    static std::optional<std::string> read(const std::filesystem::path& path, const Options& options,
                                           RegularFileError* error = nullptr);
    static std::optional<std::string> read(const std::filesystem::path& path, std::uint64_t maxSize,
                                           RegularFileError* error = nullptr);

    RegularFile() = default;
    ~RegularFile();
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int descriptor() const { return fd_; }
    // The size when the file was opened.
    std::uint64_t size() const { return size_; }

    // Reads up to `capacity` bytes into `buffer`, retrying on interruption;
    // 0 at the end; nothing on an error or once more than the cap was read.
    std::optional<std::size_t> readSome(char* buffer, std::size_t capacity, RegularFileError* error = nullptr);
    // The rest of the file.
    std::optional<std::string> readAll(RegularFileError* error = nullptr);

private:
    RegularFile(int fd, std::uint64_t size, std::uint64_t maxSize) : fd_(fd), size_(size), maxSize_(maxSize) {}

    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::uint64_t maxSize_ = noSizeLimit;
    std::uint64_t consumed_ = 0;
};

}  // namespace pelorin
