/*
 * Classifies files by extension, answers group questions about the resulting bit, and does small
 * path, size and text jobs. Extensions are looked up in an array built from the language table,
 * and the group predicates reduce to one mask test. Path functions split or standardise text
 * first, while the Trash check also resolves links and asks the file system for the volume. The
 * PNG and line-counting readers open files through RegularFile and read in chunks. The only shared
 * data is constant, so no call depends on an earlier one.
 */
#include "shared/LPConstants.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <iostream>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/DecimalFormat.h"
#include "platform/PathContainment.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "shared/Languages.h"

namespace pelorin {

namespace {

void logLine(const std::string& line) { std::cerr << line << std::endl; }

struct ExtensionEntry {
    std::string_view extension;
    LPFileType type;
};

// The include expands each extension row of the language table to one element here, so a new row
// there takes part in the lookup with no change to this file.
constexpr ExtensionEntry kExtensions[] = {
#define PELORIN_EXTENSION(extension, Name) {extension, LPFileType##Name},
#include "shared/LanguageTable.inc"
};

// The lookup lowers at most this many characters into a fixed buffer.
constexpr std::size_t kLongestExtension = 9;

// Run at compile time. An entry breaking these rules could never match: the lookup turns away
// empty and overlong input and compares a lowered key, so an upper-case letter in the table would
// equal nothing.
constexpr bool extensionsAreShortAndLowerCase() {
    for (const auto& entry : kExtensions) {
        if (entry.extension.empty() || entry.extension.size() > kLongestExtension) return false;
        for (char c : entry.extension)
            if (c >= 'A' && c <= 'Z') return false;
    }
    return true;
}
static_assert(extensionsAreShortAndLowerCase(), "an extension of the language table is too long or not lower case");

bool hasAnyBit(LPFileType type, LPFileType mask) {
    // Only the low 32 bits take part in the groups.
    return hasAnyFileType(type & mask, LPFileTypeMaskGroupBits);
}

// Components by the usual path-component rule: an absolute path's first
// component is "/", a trailing "/" gives "/" as the last component, empty
// components are skipped.
std::vector<std::string> pathComponents(std::string_view path) {
    // "/p//a/" gives "/", "p", "a", "/".
    std::vector<std::string> parts;
    if (path.empty()) return parts;
    if (path.front() == '/') parts.emplace_back("/");
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t slash = path.find('/', start);
        std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    // The length test keeps the lone path "/" at one component; without it the root would be
    // listed twice.
    if (path.size() > 1 && path.back() == '/') parts.emplace_back("/");
    return parts;
}

// Removes the run of leading components both lists share.
void removeCommonPrefix(std::vector<std::string>& a, std::vector<std::string>& b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    a.erase(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n));
    b.erase(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
}

// The top folder of the volume holding `path` (or its nearest existing
// ancestor): the highest ancestor on the same device.
std::string volumeTop(const std::string& path) {
    std::string current = path;
    struct stat st;
    // A path that no longer exists has no device, so the walk climbs until something answers. An
    // empty string, which a relative path can shrink to, ends at "/" as well.
    while (::stat(current.c_str(), &st) != 0) {
        if (current == "/" || current.empty()) return "/";
        current = deletingLastPathComponent(current);
    }
    dev_t device = st.st_dev;
    // Climbs while the parent is on the same device. With a volume mounted at /mnt/usb,
    // /mnt/usb/a/b climbs to /mnt/usb and stops there because /mnt has another device number.
    while (current != "/") {
        std::string parent = deletingLastPathComponent(current);
        struct stat parentStat;
        if (::stat(parent.c_str(), &parentStat) != 0 || parentStat.st_dev != device) break;
        current = parent;
    }
    return current;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, LPFileType type) { return out << fileTypeBits(type); }

LPFileType LPFileTypeForExtension(std::string_view extension) {
    // Must come before the copy below: it keeps the loop inside the buffer. A ten-letter extension
    // such as "litcoffeex" is Other without a lookup.
    if (extension.empty() || extension.size() > kLongestExtension) return LPFileTypeOther;
    char lowered[kLongestExtension + 1];
    for (std::size_t i = 0; i < extension.size(); ++i) lowered[i] = asciiLowercased(extension[i]);
    // The view carries its own length, so the buffer needs no terminating zero.
    std::string_view key(lowered, extension.size());
    for (const auto& entry : kExtensions) {
        if (entry.extension == key) return entry.type;
    }
    return LPFileTypeOther;
}

LPFileType LPFileTypeForPath(std::string_view path) {
    return LPFileTypeForExtension(pathExtension(path));
}

std::string UILanguageNameForFileType(LPFileType type) {
    // Both the row and its name can be null: a row may exist for a kind that has no display name,
    // and that too reads "Unknown".
    const FileTypeRow* row = fileTypeRow(type);
    return row && row->displayName ? row->displayName : "Unknown";
}

// The predicates from here on differ only in their mask. PNG, 0x8000, shares a bit with the image
// mask 0xC0C000 and passes; SVG, 0x200000, shares none and fails. A value with several bits passes
// when one of them is in the mask.
bool isFileTypeAnImage(LPFileType t) { return hasAnyBit(t, LPFileTypeMaskImage); }
bool isFileTypeAComparableRasterImage(LPFileType t) {
    return hasAnyBit(t, LPFileTypeMaskComparableRasterImage);
}
bool isFileTypeAStylesheet(LPFileType t) { return hasAnyBit(t, LPFileTypeMaskStylesheet); }
bool isFileTypeAScript(LPFileType t) { return hasAnyBit(t, LPFileTypeMaskScript); }
bool isFileTypeAPage(LPFileType t) { return hasAnyBit(t, LPFileTypeMaskPage); }
bool isFileTypeDeliverableAsAuthored(LPFileType t) {
    return hasAnyBit(t, LPFileTypeMaskDeliverableAsAuthored);
}
bool isFileTypeAPotentialCacheBustDependency(LPFileType t) {
    return hasAnyBit(t, LPFileTypeMaskPotentialCacheBustDependency);
}
bool shouldManageImportsForFileOfType(LPFileType t) {
    return hasAnyBit(t, LPFileTypeMaskManagedImports);
}
bool shouldAddFileOfTypeToFramework(LPFileType t) {
    return hasAnyBit(t, LPFileTypeMaskAddableToFramework);
}

bool isPathAChildOfPath(std::string_view path, std::string_view parentPath) {
    return liesBelow(standardizePath(path), standardizePath(parentPath));
}

bool isPathAnImmediateChildOfPath(std::string_view path, std::string_view folderPath) {
    std::string_view folder = folderPath;
    if (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    return deletingLastPathComponent(path) == folder;
}

std::string relativePathBetweenPaths(std::string_view fromPath, std::string_view toPath) {
    // For "/p/a/x.scss" and "/p/b/y.scss" the shared "/" and "p" go, leaving "a", "x.scss" and
    // "b", "y.scss".
    auto from = pathComponents(fromPath);
    auto to = pathComponents(toPath);
    removeCommonPrefix(from, to);
    // The "/" that stands for a trailing slash is no folder level; left in, it would add a "../"
    // or a doubled slash to the result.
    if (!from.empty() && from.back() == "/") from.pop_back();
    if (!to.empty() && to.back() == "/") to.pop_back();
    std::string result;
    // Starts at 1 because the last remaining component of the source is the file itself, not a
    // folder to climb out of. "a", "x.scss" therefore gives a single "../". Equal paths leave both
    // lists empty and the result is "".
    for (std::size_t i = 1; i < from.size(); ++i) result += "../";
    for (const auto& c : to) result += c + "/";
    if (!result.empty() && result.back() == '/') result.pop_back();
    return result;
}

std::uint64_t sizeOfFileAtPath(std::string_view path) {
    struct stat st;
    // A string_view need not end in a zero byte, which lstat requires.
    std::string p(path);
    if (::lstat(p.c_str(), &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

bool isItemAtPathInTrash(std::string_view path) {
    if (path.empty()) return false;
    // The item and the home Trash are both resolved, so an item reached through a link is compared
    // by its real location.
    std::string item = resolveSymlinksInPath(path);
    std::string homeTrash = resolveSymlinksInPath((dataHomeDirectory() / "Trash").string());
    if (liesBelow(item, homeTrash)) return true;
    // Needed only when the home Trash does not match. For user 1000 on a volume at /mnt/usb the
    // candidates are /mnt/usb/.Trash-1000 and /mnt/usb/.Trash/1000.
    std::string top = volumeTop(item);
    std::string uid = std::to_string(::getuid());
    std::string topTrashes[] = {appendingPathComponent(top, ".Trash-" + uid),
                                appendingPathComponent(appendingPathComponent(top, ".Trash"), uid)};
    for (const auto& trash : topTrashes) {
        if (liesBelow(item, trash)) return true;
    }
    return false;
}

LPImageSize imageSizeOfPNGFileAtPath(std::string_view path) {
    LPImageSize size;
    // Only a regular file is opened, without waiting for a writer.
    RegularFile file = RegularFile::open(std::string(path), RegularFile::Options{});
    if (!file.isOpen()) return size;
    unsigned char header[24];
    std::size_t got = 0;
    // One read may deliver fewer bytes than asked for, so reading goes on until the header is
    // full, the file ends or a read fails. Bytes of the header from `got` on are not set and must
    // not be used.
    while (got < sizeof header) {
        std::optional<std::size_t> n = file.readSome(reinterpret_cast<char*>(header) + got, sizeof header - got);
        if (!n || *n == 0) break;
        got += *n;
    }
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (got < 8 || std::memcmp(header, signature, 8) != 0) return size;
    // Reads four bytes, highest first: 00 00 01 2C is 256 + 44 = 300. Each byte is widened to 32
    // unsigned bits before shifting, and the result is then taken as signed, so FF FF FF FF gives
    // -1.
    auto readInt = [&](std::size_t at) {
        std::uint32_t v = (std::uint32_t{header[at]} << 24) | (std::uint32_t{header[at + 1]} << 16) |
                          (std::uint32_t{header[at + 2]} << 8) | std::uint32_t{header[at + 3]};
        return static_cast<double>(static_cast<std::int32_t>(v));
    };
    // Width fills bytes 16 to 19 and height bytes 20 to 23. Checked separately, a file cut off
    // after 20 bytes still gives its width, with height 0.
    if (got >= 20) size.width = readInt(16);
    if (got >= 24) size.height = readInt(20);
    return size;
}

std::int64_t countLinesInFile(std::string_view path, bool* endsWithLineBreak) {
    std::string p(path);
    RegularFile file = RegularFile::open(p, RegularFile::Options{});
    if (!file.isOpen()) {
        logLine("Unable to open file for line counting: " + p);
        return kLineCountNotFound;
    }
    std::int64_t breaks = 0;
    bool previousWasCR = false;
    unsigned char last = 0;
    bool any = false;
    unsigned char buffer[65536];
    for (;;) {
        std::optional<std::size_t> got = file.readSome(reinterpret_cast<char*>(buffer), sizeof buffer);
        if (!got || *got == 0) break;
        const auto n = static_cast<ssize_t>(*got);
        ssize_t from = 0;
        if (previousWasCR && buffer[0] == '\n') from = 1;  // the LF of a CR LF pair
        // Shortcut for chunks without a carriage return, which need no pairing of CR with LF.
        // Setting `from` to `n` makes the byte loop below do nothing.
        if (!std::memchr(buffer + from, '\r', static_cast<std::size_t>(n - from))) {
            // No carriage return: every line feed is one break.
            breaks += std::count(buffer + from, buffer + n, static_cast<unsigned char>('\n'));
            previousWasCR = false;
            from = n;
        }
        for (ssize_t i = from; i < n; ++i) {
            unsigned char c = buffer[i];
            if (c == '\r') {
                ++breaks;
                previousWasCR = true;
            } else {
                if (c == '\n' && !previousWasCR) ++breaks;
                previousWasCR = false;
            }
        }
        last = buffer[n - 1];
        any = true;
    }
    // Text after the last break is a line of its own, hence the extra 1: "a\nb" has one break and
    // two lines, "a\nb\n" two breaks and two lines. With no bytes read, `any` stays false and the
    // result is 1.
    bool ends = any && (last == '\n' || last == '\r');
    if (endsWithLineBreak) *endsWithLineBreak = ends;
    return breaks + (ends ? 0 : 1);
}

std::optional<std::string> pruneWhitespaceAndControlCharactersFromString(
    const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string out;
    out.reserve(text->size());
    for (char c : *text) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative there and
        // would be dropped, damaging UTF-8 text.
        if (static_cast<unsigned char>(c) > 0x20) out += c;
    }
    return out;
}

std::string fileSizeStringFromRawSizeInBytes(double bytes, const char* locale) {
    static const char units[] = {'B', 'K', 'M', 'G', 'T', 'P', 'E', 'Z', 'Y'};
    int i = 0;
    // The limit of 8 keeps the index within the nine letters, so 1e27 stays at 1000 with "Y".
    // Division stops before rounding: 999999 becomes 999.999 with "K" and is then rounded to 1,000
    // K, not 1 M.
    while (bytes >= 1000 && i < 8) {
        bytes /= 1000;
        ++i;
    }
    const std::string number = formatDecimal(bytes, 1, locale);
    // An empty result from the formatter is shown as "-", so the unit never stands alone.
    return (number.empty() ? std::string("-") : number) + " " + units[i];
}

std::filesystem::path LPConstants::applicationSupportFolder() {
    try {
        // When this call throws a standard exception, the handler gives the plain path instead, so
        // the caller still gets a folder name.
        return applicationSupportDirectory();
    } catch (const std::exception&) {
        return applicationSupportDirectoryPath();
    }
}

}  // namespace pelorin
