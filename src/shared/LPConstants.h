#pragma once
// The file kinds every subsystem shares, their fixed groups, and the small
// path, size and text functions used all over the application. Everything
// here is stateless and may be called from any thread.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

// A 64-bit bit set: a file has exactly one bit, a group of kinds is a mask.
// The values are stored in the object store and in configuration files;
// fileTypeBits and fileTypeFromBits convert where a value is stored or read.
// No other integer converts to or from it.
enum class LPFileType : std::int64_t {};

constexpr std::int64_t fileTypeBits(LPFileType type) { return static_cast<std::int64_t>(type); }
constexpr LPFileType fileTypeFromBits(std::int64_t bits) { return static_cast<LPFileType>(bits); }

constexpr LPFileType operator|(LPFileType a, LPFileType b) {
    return fileTypeFromBits(fileTypeBits(a) | fileTypeBits(b));
}
constexpr LPFileType operator&(LPFileType a, LPFileType b) {
    return fileTypeFromBits(fileTypeBits(a) & fileTypeBits(b));
}
constexpr LPFileType operator~(LPFileType a) { return fileTypeFromBits(~fileTypeBits(a)); }
constexpr LPFileType& operator|=(LPFileType& a, LPFileType b) { return a = a | b; }
constexpr LPFileType& operator&=(LPFileType& a, LPFileType b) { return a = a & b; }

// Writes the number, as a stored value reads.
std::ostream& operator<<(std::ostream& out, LPFileType type);

// No kind: the empty mask.
inline constexpr LPFileType LPFileTypeNone{};

// True when `types` has a bit of `mask`.
constexpr bool hasAnyFileType(LPFileType types, LPFileType mask) { return (types & mask) != LPFileTypeNone; }

// One constant per kind of the language table: LPFileTypeLess = 0x1 ...
#define PELORIN_FILE_TYPE(Name, bit, entity, display, category, language, scanner) \
    inline constexpr LPFileType LPFileType##Name = fileTypeFromBits(bit);
#include "shared/LanguageTable.inc"

// Group masks (only the low 32 bits take part). Their values are stored
// too: each is checked against its number below.
inline constexpr LPFileType LPFileTypeMaskImage =
    LPFileTypeJPEG | LPFileTypePNG | LPFileTypeGIF | LPFileTypeWebP;
inline constexpr LPFileType LPFileTypeMaskComparableRasterImage =
    LPFileTypeJPEG | LPFileTypePNG | LPFileTypeWebP;
inline constexpr LPFileType LPFileTypeMaskStylesheet =
    LPFileTypeLess | LPFileTypeSass | LPFileTypeSCSS | LPFileTypeStylus | LPFileTypeCSS;
inline constexpr LPFileType LPFileTypeMaskScript =
    LPFileTypeCoffeeScript | LPFileTypeJavaScript | LPFileTypeTypeScript | LPFileTypeLiterateCoffeeScript;
inline constexpr LPFileType LPFileTypeMaskPage =
    LPFileTypeHaml | LPFileTypePug | LPFileTypeSlim | LPFileTypeKit | LPFileTypeMarkdown | LPFileTypeJSON;
inline constexpr LPFileType LPFileTypeMaskDeliverableAsAuthored =
    LPFileTypeCSS | LPFileTypeJavaScript | LPFileTypeOther | LPFileTypeJPEG | LPFileTypePNG | LPFileTypeJSON |
    LPFileTypeSVG | LPFileTypeGIF | LPFileTypeWebP | LPFileTypeHTML;
inline constexpr LPFileType LPFileTypeMaskPotentialCacheBustDependency =
    LPFileTypeMaskStylesheet | LPFileTypeCoffeeScript | LPFileTypeJavaScript | LPFileTypeTypeScript |
    LPFileTypeLiterateCoffeeScript;
inline constexpr LPFileType LPFileTypeMaskManagedImports =
    LPFileTypeMaskPotentialCacheBustDependency | LPFileTypePug | LPFileTypeSlim | LPFileTypeKit |
    LPFileTypeMarkdown;
inline constexpr LPFileType LPFileTypeMaskAddableToFramework =
    LPFileTypeMaskPotentialCacheBustDependency | LPFileTypeKit;
// Images whose output can also be written as WebP.
inline constexpr LPFileType LPFileTypeMaskWebpExportable = LPFileTypeJPEG | LPFileTypePNG | LPFileTypeGIF;
// Images the image optimisers take.
inline constexpr LPFileType LPFileTypeMaskOptimizableImage = LPFileTypeMaskImage | LPFileTypeSVG;
// Every kind that has a file class of its own: the files of a project's
// list (folders, HTML and the special kinds are not among them).
inline constexpr LPFileType LPFileTypeMaskFileClass = LPFileTypeMaskStylesheet | LPFileTypeMaskScript |
                                                      LPFileTypeMaskPage | LPFileTypeOther |
                                                      LPFileTypeMaskOptimizableImage;
// The bits the group masks are made of: the low 32.
inline constexpr LPFileType LPFileTypeMaskGroupBits = fileTypeFromBits(0xFFFFFFFF);
static_assert(fileTypeBits(LPFileTypeMaskImage) == 0xC0C000);
static_assert(fileTypeBits(LPFileTypeMaskComparableRasterImage) == 0x80C000);
static_assert(fileTypeBits(LPFileTypeMaskStylesheet) == 0x1F);
static_assert(fileTypeBits(LPFileTypeMaskScript) == 0x400E0);
static_assert(fileTypeBits(LPFileTypeMaskPage) == 0x81F00);
static_assert(fileTypeBits(LPFileTypeMaskDeliverableAsAuthored) == 0x1E8E050);
static_assert(fileTypeBits(LPFileTypeMaskPotentialCacheBustDependency) == 0x400FF);
static_assert(fileTypeBits(LPFileTypeMaskManagedImports) == 0x41EFF);
static_assert(fileTypeBits(LPFileTypeMaskAddableToFramework) == 0x408FF);
static_assert(fileTypeBits(LPFileTypeMaskWebpExportable) == 0x40C000);
static_assert(fileTypeBits(LPFileTypeMaskOptimizableImage) == 0xE0C000);
static_assert(fileTypeBits(LPFileTypeMaskFileClass) == 0xECFFFF);
static_assert(fileTypeBits(LPFileTypeMaskGroupBits) == 0xFFFFFFFF);

// How the interface groups kinds for display. The negative values are kinds
// that are never items of the files list.
enum LPFileTypeCategory : int {
    LPFileTypeCategoryConfigFile = -1,
    LPFileTypeCategoryHTMLOrMissing = -2,  // HTML and the 1<<60 kind
    LPFileTypeCategoryNotYetKnown = -3,    // the 1<<59 kind
    LPFileTypeCategoryFolder = 0,
    LPFileTypeCategoryOther = 1,
    LPFileTypeCategoryStylesheet = 2,
    LPFileTypeCategoryScript = 3,
    LPFileTypeCategoryPage = 4,
    LPFileTypeCategoryImage = 5,
};

// The kind of a file by its extension (without the dot), compared without
// regard to case and always as a whole word; anything unknown, the empty
// extension included, is Other.
LPFileType LPFileTypeForExtension(std::string_view extension);
// The kind of a file by the extension of its path.
LPFileType LPFileTypeForPath(std::string_view path);

// Display name of one kind ("Sass", "JPG" ...); "Unknown" for anything that
// is not exactly one listed kind.
std::string UILanguageNameForFileType(LPFileType type);

bool isFileTypeAnImage(LPFileType type);
bool isFileTypeAComparableRasterImage(LPFileType type);
bool isFileTypeAStylesheet(LPFileType type);
bool isFileTypeAScript(LPFileType type);
bool isFileTypeAPage(LPFileType type);
bool isFileTypeDeliverableAsAuthored(LPFileType type);
bool isFileTypeAPotentialCacheBustDependency(LPFileType type);
bool shouldManageImportsForFileOfType(LPFileType type);
bool shouldAddFileOfTypeToFramework(LPFileType type);

// --- Paths. Path identity is exact (Linux file systems are case-sensitive).

// True when `path`, standardised, lies below `parentPath`, standardised
// (liesBelow of platform/PathContainment.h). A path is not its own child;
// every other absolute path is a child of "/".
bool isPathAChildOfPath(std::string_view path, std::string_view parentPath);
// True when the folder of `path` is `folderPath` (one trailing "/" ignored).
// No standardisation.
bool isPathAnImmediateChildOfPath(std::string_view path, std::string_view folderPath);
// The path from the folder holding `fromPath` to `toPath`
// ("/p/a/x.scss" -> "/p/b/y.scss" gives "../b/y.scss").
std::string relativePathBetweenPaths(std::string_view fromPath, std::string_view toPath);
// Size in bytes of the item (a symbolic link itself, not its target, as the
// item's own attributes give it), 0 when unreadable.
std::uint64_t sizeOfFileAtPath(std::string_view path);
// True when the item lies inside a freedesktop Trash folder:
// $XDG_DATA_HOME/Trash (default ~/.local/share/Trash), or on the item's
// volume $topdir/.Trash-$uid or $topdir/.Trash/$uid.
bool isItemAtPathInTrash(std::string_view path);

struct LPImageSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const LPImageSize&, const LPImageSize&) = default;
};
// Width and height from a PNG file's header (its first 24 bytes); (0, 0)
// when the file is missing or not a PNG.
LPImageSize imageSizeOfPNGFileAtPath(std::string_view path);

// --- Text and sizes.

// The value countLinesInFile gives for a file it cannot open.
inline constexpr std::int64_t kLineCountNotFound = INT64_MAX;

// Number of lines (CR, LF and CR LF each end one); endsWithLineBreak (when
// given) tells whether the last byte is CR or LF. An empty file has 1 line.
// A file that cannot be opened gives kLineCountNotFound and leaves
// endsWithLineBreak untouched.
std::int64_t countLinesInFile(std::string_view path, bool* endsWithLineBreak);
// Removes every byte of value 0x20 or below (spaces, tabs, line breaks and
// other control characters); other bytes, non-ASCII included, stay.
std::optional<std::string> pruneWhitespaceAndControlCharactersFromString(
    const std::optional<std::string>& text);
// "1.5 K": decimal units, one letter, at most one fraction digit in the
// user's number format (or the given ICU locale, e.g. "en_US").
std::string fileSizeStringFromRawSizeInBytes(double bytes, const char* locale = nullptr);

class LPConstants {
public:
    // The Application Support folder ($XDG_DATA_HOME/com.mirrowdale.Pelorin3),
    // created when missing; a failure to create it is ignored here (writers
    // find out).
    static std::filesystem::path applicationSupportFolder();
};

}  // namespace pelorin
