/*
 * Does path arithmetic on plain text and uses it to find the files that import statements name.
 * The pathtext functions never touch the disk; they treat repeated and trailing slashes as noise,
 * so that one file tends to get one spelling. The two package resolvers build candidates with them
 * under each node_modules folder in turn and check the candidates with stat, the script one also
 * reading the package manifest. The other functions read a file's bytes up to a size cap and strip
 * import syntax from a statement's text. Failure comes back as an empty optional, and no state is
 * kept here between calls.
 */
#include "indexing/ImportPathHelpers.h"

#include <sys/stat.h>

#include <algorithm>
#include <new>

#include "indexing/IndexingLog.h"
#include "platform/AsciiCase.h"
#include "platform/Json.h"
#include "platform/RegularFile.h"
#include "shared/NodeModulesFolders.h"

namespace pelorin {

namespace pathtext {

namespace {
// Stops at one character, so "///" becomes "/" and the root never turns into an empty path. The
// result is a view into the caller's text and must not outlive it.
std::string_view trimmingTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}
}  // namespace

// An absolute path yields "/" as its own first element, which tells it from a relative one:
// "/a//b/" gives "/", "a", "b", while "a/b" gives "a", "b".
std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> result;
    std::size_t i = 0;
    if (!path.empty() && path[0] == '/') {
        result.emplace_back("/");
        i = 1;
    }
    while (i < path.size()) {
        std::size_t next = path.find('/', i);
        if (next == std::string_view::npos) next = path.size();
        // Two slashes in a row make next equal to i; skipping that case keeps empty components out
        // of the list.
        if (next > i) result.emplace_back(path.substr(i, next - i));
        i = next + 1;
    }
    return result;
}

std::string lastComponent(std::string_view path) {
    path = trimmingTrailingSlashes(path);
    if (path == "/" || path.empty()) return std::string(path);
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// "/a/b/" gives "/a", "/a" gives "/" and a bare "a" gives an empty string. Root and empty input
// map to themselves, so going up repeatedly never fails.
std::string deletingLastComponent(std::string_view path) {
    path = trimmingTrailingSlashes(path);
    if (path == "/") return "/";
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return "";
    std::string_view head = path.substr(0, slash);
    while (!head.empty() && head.back() == '/') head.remove_suffix(1);
    if (head.empty()) return "/";
    return std::string(head);
}

// An empty side adds no slash, so joining onto an empty base keeps the path relative. Only slashes
// are normalized; "." and ".." components stay as they are, and resolveRelativePaths deals with
// those before it calls this.
std::string appendingComponent(std::string_view base, std::string_view component) {
    std::string joined;
    joined.reserve(base.size() + component.size() + 1);
    joined.append(base);
    if (!base.empty() && !component.empty()) joined.push_back('/');
    joined.append(component);
    // Collapse repeated slashes and drop a trailing one.
    std::string result;
    result.reserve(joined.size());
    for (char c : joined) {
        if (c == '/' && !result.empty() && result.back() == '/') continue;
        result.push_back(c);
    }
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    return result;
}

// Looks at the last component only, so a dot in a folder name doesn't count. The text after the
// last dot is returned without the dot: "a.min.css" gives "css". A name whose only dot comes
// first, such as ".bashrc", has no extension.
std::string extension(std::string_view path) {
    std::string name = lastComponent(path);
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    return name.substr(dot + 1);
}

std::string deletingExtension(std::string_view path) {
    std::string_view trimmed = trimmingTrailingSlashes(path);
    std::string ext = extension(trimmed);
    if (ext.empty()) {
        // "name." has an empty extension but still a dot to drop.
        if (!trimmed.empty() && trimmed.back() == '.' && lastComponent(trimmed) != ".") {
            std::string name = lastComponent(trimmed);
            if (name.size() > 1) return std::string(trimmed.substr(0, trimmed.size() - 1));
        }
        return std::string(trimmed);
    }
    // The extra 1 is the dot: "/a/b.css" has 8 characters, minus 3 for "css" and 1 for the dot
    // leaves "/a/b".
    return std::string(trimmed.substr(0, trimmed.size() - ext.size() - 1));
}

// Gives nothing where there is no name to extend (empty path or root) or where the extension would
// add a component of its own. Trailing slashes go first, so "lib/" with "css" becomes "lib.css".
std::optional<std::string> appendingExtension(std::string_view path, std::string_view ext) {
    path = trimmingTrailingSlashes(path);
    if (path.empty() || path == "/" || ext.find('/') != std::string_view::npos) return std::nullopt;
    std::string result(path);
    result.push_back('.');
    result.append(ext);
    return result;
}

bool hasSuffixIgnoringCase(std::string_view text, std::string_view suffix) {
    if (suffix.size() > text.size()) return false;
    return equalsIgnoringASCIICase(text.substr(text.size() - suffix.size()), suffix);
}

// An empty needle counts as contained in any text. Only ASCII letters are matched without regard
// to case.
bool containsIgnoringCase(std::string_view text, std::string_view needle) {
    if (needle.empty()) return true;
    if (needle.size() > text.size()) return false;
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
        if (equalsIgnoringASCIICase(text.substr(i, needle.size()), needle)) return true;
    }
    return false;
}


}  // namespace pathtext

// Follows symbolic links and accepts whatever is not a folder, named pipes included, so a true
// result doesn't promise a regular file. The readers below check that for themselves.
bool existsAsFile(const std::string& path) {
    if (path.empty()) return false;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    return !S_ISDIR(st.st_mode);
}

namespace {

// Unlike existsAsFile, this is also true for a folder.
bool existsAtAll(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool isFolder(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Same size cap as createBufferWithContentsOfFile but without its log lines. manifestEntry reads
// package.json through it, where a missing file is an ordinary case.
std::optional<std::string> readRegularFileQuietly(const std::string& path) {
    return RegularFile::read(path, kMaxScannedFileSize);
}

std::optional<std::string> createBufferWithContentsOfFile(const std::string& path) {
    // Only a regular file is opened, without waiting: a named pipe reached
    // through an import never blocks the scan.
    RegularFileError error;
    RegularFile::Options options;
    options.maxSize = kMaxScannedFileSize;
    RegularFile file = RegularFile::open(path, options, &error);
    if (!file.isOpen()) {
        switch (error.kind) {
            case RegularFileError::Kind::notRegular:
            case RegularFileError::Kind::symbolicLink:
                indexingLog("Not a regular file, so no @import links were established for: " + path);
                break;
            case RegularFileError::Kind::tooLarge:
                indexingLog("File too large to look for @import links. No links established for: " + path);
                break;
            default:
                indexingLog("Unable to open file for @import linking. No links established for: " + path);
                break;
        }
        return std::nullopt;
    }
    // One byte of room past the size it has now: the read that finds the
    // end needs no larger buffer, so the bytes are never copied.
    std::string bytes;
    try {
        bytes.resize(std::min(kMaxScannedFileSize, static_cast<std::size_t>(file.size()) + 1));
    } catch (const std::bad_alloc&) {
        indexingLog("Unable to allocate memory for reading @import statements in file: " + path);
        return std::nullopt;
    }
    // Loop over short reads; a file that changes size while it is read gives
    // what was there, never more than the cap.
    std::size_t filled = 0;
    for (;;) {
        // A full buffer has to grow before the next read, because a request for zero bytes
        // couldn't tell the end of the file from more data. At the cap the loop ends and the bytes
        // read so far are kept.
        if (filled == bytes.size()) {
            if (bytes.size() >= kMaxScannedFileSize) break;
            bytes.resize(std::min(kMaxScannedFileSize, bytes.size() + 4096));
        }
        std::optional<std::size_t> n = file.readSome(bytes.data() + filled, bytes.size() - filled);
        if (!n) {
            indexingLog("Unable to open file for @import linking. No links established for: " + path);
            return std::nullopt;
        }
        if (*n == 0) break;
        filled += *n;
    }
    // Cuts off the unused zero bytes at the end, which the scanners would otherwise get as file
    // content.
    bytes.resize(filled);
    return bytes;
}

// Resolves by text alone, without looking at the disk or following links. With base file
// "/site/css/main.scss", "../shared/colors" starts at "/site/css", goes up to "/site" and ends as
// "/site/shared/colors". An empty relative path gives the starting folder.
std::string resolveRelativePaths(std::string_view relativePath, std::string_view basePath,
                                 bool baseIsFolder) {
    std::string result = baseIsFolder ? std::string(basePath)
                                      : pathtext::deletingLastComponent(basePath);
    for (const std::string& component : pathtext::components(relativePath)) {
        // Surplus ".." components stay at the root. The "/" that components() puts first for an
        // absolute path is skipped, so "/x" also resolves below the base folder.
        if (component == "..") {
            result = pathtext::deletingLastComponent(result);
        } else if (component == "." || component == "/") {
            continue;
        } else {
            result = pathtext::appendingComponent(result, component);
        }
    }
    return result;
}

// Tries the path as written, then with ".css" added, then "index.css" inside it: "pkg/base",
// "pkg/base.css", "pkg/base/index.css". A package folder fails existsAsFile and so falls through
// to the later forms. A path that already ends in ".css", in whatever case, is tried only as
// written.
std::optional<std::string> resolvedCSSPackageEntryPoint(std::string_view packagePath,
                                                        std::string_view importingFilePath) {
    std::vector<std::string> alternatives;
    if (!equalsIgnoringASCIICase(pathtext::extension(packagePath), "css")) {
        if (auto withExtension = pathtext::appendingExtension(packagePath, "css")) {
            alternatives.push_back(*withExtension);
        }
        alternatives.push_back(pathtext::appendingComponent(packagePath, "index.css"));
    }
    const std::string folder = pathtext::deletingLastComponent(importingFilePath);
    // All forms are tried in one modules folder before the next, so the order of the folders
    // outranks the order of the forms.
    for (const std::string& modules : NodeModulesFolders::lookedUpFrom(folder, {})) {
        std::string candidate = pathtext::appendingComponent(modules, packagePath);
        if (existsAsFile(candidate)) return candidate;
        for (const std::string& alternative : alternatives) {
            candidate = pathtext::appendingComponent(modules, alternative);
            if (existsAsFile(candidate)) return candidate;
        }
    }
    return std::nullopt;
}

namespace {

// The "module" or else "main" entry of a package manifest, if usable.
std::optional<std::string> manifestEntry(const std::string& manifestPath) {
    auto text = readRegularFileQuietly(manifestPath);
    if (!text || text->empty()) return std::nullopt;
    auto manifest = parseJson(*text);
    if (!manifest) {
        indexingLog("Error resolving package.json to Foundation object. Path: " + manifestPath);
        return std::nullopt;
    }
    if (!manifest->isDictionary()) return std::nullopt;
    // "main" is consulted only when "module" is absent; a "module" of an unusable type yields no
    // entry. For an array, the first element counts if it is a string.
    const Value* entry = manifest->find("module");
    if (!entry) entry = manifest->find("main");
    if (!entry) return std::nullopt;
    if (const std::string* s = entry->stringPtr()) return *s;
    if (const Value::Array* array = entry->arrayPtr()) {
        if (!array->empty()) {
            if (const std::string* first = array->front().stringPtr()) return *first;
        }
    }
    return std::nullopt;
}

}  // namespace

// A package path can name a folder, whose manifest then gives the entry, or a file inside a
// package, which is returned directly. A folder without a usable entry, or whose entry doesn't
// exist, doesn't end the search; the next modules folder is tried.
std::optional<std::string> resolvedPackageEntryPoint(std::string_view packagePath,
                                                     std::string_view importingFilePath) {
    const std::string folder = pathtext::deletingLastComponent(importingFilePath);
    for (const std::string& modules : NodeModulesFolders::lookedUpFrom(folder, {})) {
        std::string package = pathtext::appendingComponent(modules, packagePath);
        if (isFolder(package)) {
            if (auto entry = manifestEntry(pathtext::appendingComponent(package, "package.json"))) {
                // Entries are usually written "./dist/index.js": join them
                // component by component so the path names the file the
                // way the folder walk does.
                std::string target = resolveRelativePaths(*entry, package, true);
                if (existsAtAll(target)) return target;
            }
        } else if (existsAtAll(package)) {
            return package;
        }
    }
    return std::nullopt;
}

// Reduces the text of a statement to its bare path: a quoted "../a b.css" followed by a semicolon
// becomes ../a b.css. The listed syntax characters are dropped wherever they stand, not just at
// the ends, while blanks within the path are kept.
std::optional<std::string> pruneCommonImportSyntaxCharacters(std::string_view text) {
    std::size_t end = text.size();
    while (end > 1 && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
    std::string result;
    try {
        // The result can't grow longer than end, so this is the only allocation and the loop below
        // needs no handling of its own.
        result.reserve(end);
    } catch (const std::bad_alloc&) {
        indexingLog(
            "Could not allocate memory to prune common import syntax characters from an import "
            "string.");
        return std::nullopt;
    }
    bool started = false;
    for (std::size_t i = 0; i < end; ++i) {
        // Compared as unsigned, since bytes of non-ASCII UTF-8 text could be negative as plain
        // char and would then be dropped as control characters.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (!started) {
            if (c <= 0x20) continue;
            started = true;
        }
        if (c < 0x20) continue;
        if (c == '\'' || c == '"' || c == '(' || c == ')' || c == ';' || c == '@') continue;
        result.push_back(static_cast<char>(c));
    }
    // A single trailing blank survives the trim above only when it is the
    // whole text; it is dropped as a leading blank then.
    return result;
}

}  // namespace pelorin
