#pragma once
// Maps a request target onto the served folder. The decoded path is joined to
// the folder, normalised and followed through its symbolic links; anything
// that ends outside the served folder (or the other folders it may reach),
// names a refused item, or is neither a regular file nor a folder is never
// served, and nothing is served from a folder that itself leads out of the
// project. Folders get their index file, or a redirect when asked for without
// a trailing "/".
#include "preview/OpenedFile.h"
#include "preview/RequestTarget.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

class PreviewPathResolver {
  public:
    struct Existence {
        enum class Kind { file, missing, directory };
        Kind kind = Kind::missing;
        std::uint64_t size = 0;  // for a file
        static Existence file(std::uint64_t size) { return {Kind::file, size}; }
        static Existence missing() { return {Kind::missing, 0}; }
        static Existence directory() { return {Kind::directory, 0}; }
        friend bool operator==(const Existence&, const Existence&) = default;
    };

    struct Resolution {
        // The file, the index file of a folder, the folder itself, or where
        // nothing exists; absent when the request must not be served.
        std::optional<std::string> filePath;
        // A folder asked for without its trailing "/": where to send it.
        std::optional<std::string> redirectTarget;
        Existence existence;
        // A regular file, opened as it was checked (when that could be done
        // in the same steps).
        std::shared_ptr<const OpenedFile> opened = nullptr;
        bool isDirectory() const { return existence.kind == Existence::Kind::directory; }
        friend bool operator==(const Resolution& a, const Resolution& b) {
            return a.filePath == b.filePath && a.redirectTarget == b.redirectTarget && a.existence == b.existence;
        }
    };

    static constexpr std::array<std::string_view, 21> directoryIndexFilenames = {
        "index.html",  "index.htm",    "index.php",   "index.shtml", "index.shtm",    "index.asp",
        "index.aspx",  "default.html", "default.htm", "default.php", "default.shtml", "default.shtm",
        "default.asp", "default.aspx", "home.html",   "home.htm",    "home.php",      "home.shtml",
        "home.shtm",   "home.asp",     "home.aspx"};

    // `reachableRoots` are further folders (the project's folder, its build
    // folder) in which a path may end once its links are followed; the
    // served folder is always one.
    explicit PreviewPathResolver(std::string documentRoot, std::vector<std::string> reachableRoots = {});

    const std::string& documentRoot() const { return documentRoot_; }

    // Whether the served folder, its links followed, lies inside one of the
    // further roots (the project's folder): one that leads elsewhere serves
    // nothing. Always true without further roots.
    bool documentRootIsContained() const;

    Resolution resolve(const RequestTarget& target, bool attemptIndexResolution) const;

    // What is at the path, following links. Anything that is neither a
    // regular file nor a folder (a FIFO, a socket, a device) reads as missing.
    static Existence existence(const std::string& path);
    // False for names that are never served nor listed: the names never
    // served of every project (isNeverServedName: version-control folders,
    // folder metadata, our own temporary files), environment and credential
    // files and folders, private keys, and project configuration files.
    static bool servesContent(std::string_view name);

  private:
    // The reachable roots with their links followed, the served folder first.
    std::vector<std::string> realRoots() const;
    bool documentRootIsContained(const std::vector<std::string>& realRoots) const;
    // The link-free path when `path` ends inside one of `realRoots` and every
    // component below that root may be served.
    // The answer when no link is involved; nothing when one is (or the
    // folders could not be opened), for the general path to decide.
    std::optional<Resolution> resolveLinkFree(const std::string& joined, const RequestTarget& target,
                                              bool attemptIndexResolution) const;
    static std::optional<std::string> containedRealPath(const std::string& path,
                                                        const std::vector<std::string>& realRoots);

    std::string documentRoot_;
    std::vector<std::string> reachableRoots_;
};

}  // namespace pelorin
