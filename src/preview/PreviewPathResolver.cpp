#include "preview/PreviewPathResolver.h"

#include "platform/AsciiCase.h"
#include "platform/PathContainment.h"
#include "platform/Paths.h"
#include "shared/NeverIndexedNames.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace pelorin {

namespace {

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Private keys and the files and folders where tools keep passwords and
// tokens, by their lowercased names: a mount that ignores letter case opens
// "ID_RSA" as "id_rsa". Certificates and public keys (".crt", "id_rsa.pub")
// are public by nature and a site may well offer them, so they are served.
bool isCredentialName(std::string_view lower) {
    static constexpr std::string_view names[] = {
        // Folders of keys and credentials, refused with all they hold.
        ".ssh", ".aws", ".docker", ".gnupg",
        // Files of passwords and tokens.
        ".netrc", ".git-credentials", ".pgpass"};
    if (std::find(std::begin(names), std::end(names), lower) != std::end(names)) return true;
    // SSH private keys as ssh-keygen names them, and the copies and the
    // keys of other accounts named after them ("id_rsa.old", "id_ed25519_work").
    static constexpr std::string_view keyNames[] = {"id_rsa", "id_dsa", "id_ecdsa", "id_ed25519", "id_xmss"};
    for (std::string_view key : keyNames)
        if (lower.starts_with(key) && !lower.ends_with(".pub")) return true;
    const std::string extension = pathExtension(lower);
    return extension == "pem" || extension == "key";
}

// Every component of `path` below `root` may be served.
bool componentsServable(std::string_view path, std::string_view root) {
    std::string_view rest = path.substr(std::min(path.size(), root.size()));
    while (!rest.empty()) {
        auto slash = rest.find('/');
        std::string_view piece = rest.substr(0, slash);
        if (!piece.empty() && !PreviewPathResolver::servesContent(piece)) return false;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return true;
}

// A descriptor closed when it goes.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_;
};

// Opens `path` (relative to `directory`) as a handle only, refusing to
// follow any symbolic link on the way, and with `beneath`, to leave
// `directory`. The kernel checks every component in one call: what opens
// this way is where its path says, with nothing swapped in on the way.
// Errors come back as -errno.
int openWithoutLinks(int directory, const char* path, bool beneath) {
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | (beneath ? RESOLVE_BENEATH : 0);
    long fd;
    do {
        fd = ::syscall(SYS_openat2, directory, path, &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? -errno : static_cast<int>(fd);
}


// What `handle` names: the existence of a found item, and for a regular
// file the file itself, which takes the handle over.
struct Found {
    PreviewPathResolver::Existence existence;
    std::shared_ptr<const OpenedFile> file;
};

Found look(Descriptor& handle) {
    struct stat st {};
    if (::fstat(handle.get(), &st) != 0) return {PreviewPathResolver::Existence::missing(), nullptr};
    if (S_ISDIR(st.st_mode)) return {PreviewPathResolver::Existence::directory(), nullptr};
    if (!S_ISREG(st.st_mode)) return {PreviewPathResolver::Existence::missing(), nullptr};
    return {PreviewPathResolver::Existence::file(static_cast<std::uint64_t>(st.st_size)),
            std::make_shared<const OpenedFile>(OpenedFile::named(handle.release(), st))};
}

// Missing on the way (a name that is not there, a file where a folder
// should be), as opposed to something the kernel refused to walk through.
bool isAbsence(int error) { return error == -ENOENT || error == -ENOTDIR; }

}  // namespace

PreviewPathResolver::PreviewPathResolver(std::string documentRoot, std::vector<std::string> reachableRoots)
    : documentRoot_(withoutTrailingSlashes(std::move(documentRoot))) {
    if (!documentRoot_.empty()) reachableRoots_.push_back(documentRoot_);
    for (auto& root : reachableRoots)
        if (!root.empty()) reachableRoots_.push_back(withoutTrailingSlashes(std::move(root)));
}

bool PreviewPathResolver::servesContent(std::string_view name) {
    if (isNeverServedName(name)) return false;
    std::string lower = asciiLowercased(name);
    if (lower == ".npmrc" || lower == ".htpasswd") return false;
    if (lower.starts_with(".env")) return false;
    if (isCredentialName(lower)) return false;
    std::string extension = pathExtension(lower);
    return extension != "pelorin3" && extension != "pelorin";
}

PreviewPathResolver::Existence PreviewPathResolver::existence(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Existence::missing();
    if (S_ISDIR(st.st_mode)) return Existence::directory();
    if (S_ISREG(st.st_mode)) return Existence::file(static_cast<std::uint64_t>(st.st_size));
    return Existence::missing();
}

std::vector<std::string> PreviewPathResolver::realRoots() const {
    std::vector<std::string> real;
    real.reserve(reachableRoots_.size());
    for (const auto& root : reachableRoots_) real.push_back(resolveSymlinksInPath(root));
    return real;
}

std::optional<std::string> PreviewPathResolver::containedRealPath(const std::string& path,
                                                                  const std::vector<std::string>& realRoots) {
    std::string real = resolveSymlinksInPath(path);
    for (const auto& realRoot : realRoots)
        if (liesIn(real, realRoot) && componentsServable(real, realRoot)) return real;
    return std::nullopt;
}

bool PreviewPathResolver::documentRootIsContained() const { return documentRootIsContained(realRoots()); }

// The served folder is the first root.
bool PreviewPathResolver::documentRootIsContained(const std::vector<std::string>& realRoots) const {
    if (documentRoot_.empty()) return false;
    if (realRoots.size() < 2) return true;
    for (std::size_t i = 1; i < realRoots.size(); ++i)
        if (liesIn(realRoots.front(), realRoots[i])) return true;
    return false;
}

// Most folders hold no links at all: when nothing on the whole path from
// the file system's root down to the file is a link, the lexical path is
// the real one, and the checks already made on it hold for what is on disk.
// The path is opened whole without following links, so that a link anywhere
// (one swapped in since the last request included, or put in place of the
// served folder) sends the request down the general path below, which
// follows it and checks where it leads.
std::optional<PreviewPathResolver::Resolution> PreviewPathResolver::resolveLinkFree(
    const std::string& joined, const RequestTarget& target, bool attemptIndexResolution) const {
    if (documentRoot_.empty() || documentRoot_.front() != '/') return std::nullopt;
    // The served folder lies inside a further root by its path; where it
    // lies once links are followed is for the general path to say.
    bool contained = reachableRoots_.size() < 2;
    for (std::size_t i = 1; i < reachableRoots_.size(); ++i) {
        const std::string& root = reachableRoots_[i];
        if (root.empty() || root.front() != '/') return std::nullopt;
        if (liesIn(documentRoot_, root)) contained = true;
    }
    if (!contained) return std::nullopt;

    // A name missing on a way without links is missing.
    Descriptor handle(openWithoutLinks(AT_FDCWD, joined.c_str(), false));
    if (isAbsence(handle.get())) return Resolution{joined, std::nullopt, Existence::missing()};
    if (!handle) return std::nullopt;
    Found found = look(handle);
    if (found.existence.kind != Existence::Kind::directory)
        return Resolution{joined, std::nullopt, found.existence, std::move(found.file)};
    const Descriptor& at = handle;

    std::optional<std::string> redirect;
    if (!target.hasTrailingSlash()) redirect = target.targetWithTrailingSlash();
    if (!attemptIndexResolution) return Resolution{joined, redirect, found.existence};
    for (std::string_view name : directoryIndexFilenames) {
        const std::string candidate(name);
        Descriptor index(openWithoutLinks(at.get(), candidate.c_str(), true));
        // One name in an open folder: nothing there is nothing there.
        if (isAbsence(index.get())) continue;
        if (!index) {
            // A link (or something unreadable) named like an index file:
            // where it leads is checked as the general path would.
            auto real = containedRealPath(appendingPathComponent(joined, name), realRoots());
            if (!real) continue;
            Existence candidateExistence = PreviewPathResolver::existence(*real);
            if (candidateExistence.kind == Existence::Kind::file)
                return Resolution{*real, redirect, candidateExistence};
            continue;
        }
        Found indexFound = look(index);
        if (indexFound.existence.kind == Existence::Kind::file)
            return Resolution{appendingPathComponent(joined, name), redirect, indexFound.existence,
                              std::move(indexFound.file)};
    }
    return Resolution{joined, redirect, found.existence};
}

PreviewPathResolver::Resolution PreviewPathResolver::resolve(const RequestTarget& target,
                                                             bool attemptIndexResolution) const {
    Resolution refused{std::nullopt, std::nullopt, Existence::missing()};
    if (documentRoot_.empty()) return refused;
    {
        std::string decoded = target.decodedPath();
        if (decoded.find('\0') != std::string::npos) return refused;
        std::string joined = standardizePath(appendingPathComponent(documentRoot_, decoded));
        if (!liesIn(joined, documentRoot_) || !componentsServable(joined, documentRoot_)) return refused;
        if (auto linkFree = resolveLinkFree(joined, target, attemptIndexResolution)) return *linkFree;
    }
    // Where the roots lead is looked up once for the whole request.
    const std::vector<std::string> roots = realRoots();
    if (!documentRootIsContained(roots)) return refused;

    std::string decoded = target.decodedPath();
    if (decoded.find('\0') != std::string::npos) return refused;
    // Lexical first: "." and ".." are folded before anything touches the disk.
    std::string joined = standardizePath(appendingPathComponent(documentRoot_, decoded));
    if (!liesIn(joined, documentRoot_) || !componentsServable(joined, documentRoot_)) return refused;
    // Then what the links make of it.
    auto real = containedRealPath(joined, roots);
    if (!real) return refused;

    Existence found = existence(*real);
    if (found.kind != Existence::Kind::directory) return {*real, std::nullopt, found};

    std::optional<std::string> redirect;
    if (!target.hasTrailingSlash()) redirect = target.targetWithTrailingSlash();
    if (!attemptIndexResolution) return {*real, redirect, found};
    for (std::string_view name : directoryIndexFilenames) {
        auto candidate = containedRealPath(appendingPathComponent(*real, name), roots);
        if (!candidate) continue;
        Existence index = existence(*candidate);
        if (index.kind == Existence::Kind::file) return {*candidate, redirect, index};
    }
    return {*real, redirect, found};
}

}  // namespace pelorin
