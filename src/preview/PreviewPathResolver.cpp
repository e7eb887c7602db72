#include "preview/PreviewPathResolver.h"

#include "platform/AsciiCase.h"
#include "platform/Paths.h"
#include "shared/NeverIndexedNames.h"

#include <sys/stat.h>

namespace pelorin {

namespace {

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool isInside(std::string_view path, std::string_view root) {
    if (path == root) return true;
    if (root == "/") return !path.empty() && path.front() == '/';
    return path.size() > root.size() && path.substr(0, root.size()) == root && path[root.size()] == '/';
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
        if (isInside(real, realRoot) && componentsServable(real, realRoot)) return real;
    return std::nullopt;
}

bool PreviewPathResolver::documentRootIsContained() const { return documentRootIsContained(realRoots()); }

// The served folder is the first root.
bool PreviewPathResolver::documentRootIsContained(const std::vector<std::string>& realRoots) const {
    if (documentRoot_.empty()) return false;
    if (realRoots.size() < 2) return true;
    for (std::size_t i = 1; i < realRoots.size(); ++i)
        if (isInside(realRoots.front(), realRoots[i])) return true;
    return false;
}

PreviewPathResolver::Resolution PreviewPathResolver::resolve(const RequestTarget& target,
                                                             bool attemptIndexResolution) const {
    Resolution refused{std::nullopt, std::nullopt, Existence::missing()};
    // Where the roots lead is looked up once for the whole request.
    const std::vector<std::string> roots = realRoots();
    if (!documentRootIsContained(roots)) return refused;

    std::string decoded = target.decodedPath();
    if (decoded.find('\0') != std::string::npos) return refused;
    // Lexical first: "." and ".." are folded before anything touches the disk.
    std::string joined = standardizePath(appendingPathComponent(documentRoot_, decoded));
    if (!isInside(joined, documentRoot_) || !componentsServable(joined, documentRoot_)) return refused;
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
