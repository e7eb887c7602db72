/*
 * Checks the shared file-kind, path, size and text functions, mostly by running tables of inputs
 * against literal expected results. Kinds and masks are compared with plain numbers because those
 * values are stored, so renumbering a constant shows up as a failure. Tests that need files write
 * exact bytes into a temporary folder and pass the resulting path to the function. The Trash test
 * also redirects XDG_DATA_HOME for its own duration and puts the old value back, since the
 * environment is shared by the whole process.
 */
#include "shared/LPConstants.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/testing/TempFolder.h"
#include "shared/Languages.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

using testing::TempFolder;

// Expected kinds are numbers, not constants, so the table pins the stored values too. 0x2000 is
// Other, the answer for anything not matched as a whole word.
TEST(LPConstantsTest, FileTypeForExtension) {
    // clang-format off
    struct Case {
        const char* extension;
        std::int64_t type;
    } cases[] = {
        {"less", 0x1},      {"sass", 0x2},      {"scss", 0x4},      {"SCSS", 0x4},
        {"styl", 0x8},      {"css", 0x10},      {"coffee", 0x20},   {"js", 0x40},
        {"Js", 0x40},       {"jsx", 0x40},      {"es6", 0x40},      {"ts", 0x80},
        {"tsx", 0x80},      {"haml", 0x100},    {"jade", 0x200},    {"pug", 0x200},
        {"slim", 0x400},    {"kit", 0x800},     {"md", 0x1000},     {"mmd", 0x1000},
        {"jpg", 0x4000},    {"JPEG", 0x4000},   {"png", 0x8000},    {"litcoffee", 0x40000},
        {"json", 0x80000},  {"svg", 0x200000},  {"gif", 0x400000},  {"webp", 0x800000},
        {"pelorin", std::int64_t{1} << 58},   {"PELORIN3", std::int64_t{1} << 58},
        // Whole words only, never prefixes.
        {"jsxx", 0x2000},   {"j", 0x2000},      {"jso", 0x2000},    {"scssx", 0x2000},
        {"htm", 0x2000},    {"html", 0x2000},   {"", 0x2000},       {"txt", 0x2000},
        {"litcoffeex", 0x2000}, {"c\xC3\xA9ss", 0x2000},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(LPFileTypeForExtension(c.extension), fileTypeFromBits(c.type)) << '"' << c.extension << '"';
    // The extension is taken from the last component and matched without regard to case; a name
    // without a known extension falls back to Other.
    EXPECT_EQ(LPFileTypeForPath("/site/css/Main.SCSS"), LPFileTypeSCSS);
    EXPECT_EQ(LPFileTypeForPath("/site/Makefile"), LPFileTypeOther);
    EXPECT_EQ(LPFileTypeForPath("/site/.gitignore"), LPFileTypeOther);
}

// Two kinds may share a name: 0x2 and 0x4 are both "Sass", 0x20 and 0x40000 both "CoffeeScript".
// "Unknown" is expected for no bit, for two bits together (0x3) and for the marker kinds.
TEST(LPConstantsTest, DisplayNames) {
    // clang-format off
    struct Case {
        std::int64_t type;
        const char* name;
    } cases[] = {
        {0x1, "Less"},          {0x2, "Sass"},       {0x4, "Sass"},   {0x8, "Stylus"},
        {0x10, "CSS"},          {0x20, "CoffeeScript"}, {0x40, "JavaScript"},
        {0x80, "TypeScript"},   {0x100, "Haml"},     {0x200, "Pug"},  {0x400, "Slim"},
        {0x800, "Kit"},         {0x1000, "Markdown"}, {0x2000, "Other"}, {0x4000, "JPG"},
        {0x8000, "PNG"},        {0x40000, "CoffeeScript"}, {0x80000, "JSON"}, {0x200000, "SVG"},
        {0x400000, "GIF"},      {0x800000, "WebP"},  {0x1000000, "HTML"},
        {0x10000, "Unknown"},   {0x3, "Unknown"},    {0, "Unknown"},
        {fileTypeBits(LPFileTypeConfigFile), "Unknown"}, {fileTypeBits(LPFileTypeNotYetKnown), "Unknown"},
        {fileTypeBits(LPFileTypeMissingFromPreviousVersion), "Unknown"}, {0x20000, "Unknown"},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(UILanguageNameForFileType(fileTypeFromBits(c.type)), c.name) << c.type;
}

TEST(LPConstantsTest, FileTypeGroups) {
    using Predicate = bool (*)(LPFileType);
    struct Group {
        const char* name;
        Predicate predicate;
        // Written out as a number, so the expected answer does not come from the same constant the
        // predicate uses.
        std::int64_t mask;
    } groups[] = {
        {"image", isFileTypeAnImage, 0xC0C000},
        {"comparable raster", isFileTypeAComparableRasterImage, 0x80C000},
        {"stylesheet", isFileTypeAStylesheet, 0x1F},
        {"script", isFileTypeAScript, 0x400E0},
        {"page", isFileTypeAPage, 0x81F00},
        {"deliverable", isFileTypeDeliverableAsAuthored, 0x1E8E050},
        {"cache bust", isFileTypeAPotentialCacheBustDependency, 0x400FF},
        {"manage imports", shouldManageImportsForFileOfType, 0x41EFF},
        {"framework", shouldAddFileOfTypeToFramework, 0x408FF},
    };
    // Every single bit against every group; the high marker bits belong to none.
    for (const auto& g : groups) {
        // Stops at bit 62, since bit 63 is the sign bit of the 64-bit value.
        for (int bit = 0; bit < 63; ++bit) {
            LPFileType type = fileTypeFromBits(std::int64_t{1} << bit);
            // For the image mask 0xC0C000, bit 14 (0x4000) must pass and bit 13 (0x2000) must
            // fail. From bit 32 on the answer must be false for each group.
            bool expected = bit < 32 && hasAnyFileType(fileTypeFromBits(g.mask), type);
            EXPECT_EQ(g.predicate(type), expected) << g.name << " bit " << bit;
        }
    }
    // Neighbouring groups that are easy to mix up: SVG can be optimised and delivered but is not
    // in the image group, and Haml is a page whose imports are not managed.
    EXPECT_FALSE(isFileTypeAnImage(LPFileTypeSVG));
    EXPECT_TRUE(isFileTypeDeliverableAsAuthored(LPFileTypeSVG));
    EXPECT_FALSE(shouldManageImportsForFileOfType(LPFileTypeHaml));
}

TEST(LPConstantsTest, NamedMasksKeepTheirStoredNumbers) {
    struct Case {
        const char* name;
        LPFileType mask;
        std::int64_t bits;
    } cases[] = {
        {"WebP exportable", LPFileTypeMaskWebpExportable, 0x40C000},
        {"optimizable image", LPFileTypeMaskOptimizableImage, 0xE0C000},
        {"file class", LPFileTypeMaskFileClass, 0xECFFFF},
        {"group bits", LPFileTypeMaskGroupBits, 0xFFFFFFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(fileTypeBits(c.mask), c.bits) << c.name;

    // The file classes are exactly the kinds of the language table with a
    // file entity of their own.
    LPFileType withEntity = LPFileTypeNone;
    // Collects the bits of the rows that name an entity other than the folder one. The null test
    // must come first, because a string_view cannot be made from a null pointer; the view makes
    // the comparison one of text, not of addresses.
    for (const FileTypeRow& row : fileTypeRows()) {
        if (row.entityName && std::string_view(row.entityName) != "LPFolder") withEntity |= row.type;
    }
    // Equality works both ways: a kind added to the table but not to the mask fails, and so does
    // the reverse.
    EXPECT_EQ(withEntity, LPFileTypeMaskFileClass);
}

// "/Users/A/Site2" begins with the text of "/Users/A/Site" but is a sibling, so a plain prefix
// comparison would fail here. The ".." case standardises to "/Users/A/Other/x", outside the
// parent.
TEST(LPConstantsTest, ChildPaths) {
    struct Case {
        const char* path;
        const char* parent;
        bool child;
    } cases[] = {
        {"/Users/A/Site/css", "/Users/A/Site", true},
        {"/Users/A/Site/css/a/b.css", "/Users/A/Site/", true},
        {"/Users/A/Site2", "/Users/A/Site", false},
        {"/Users/A/Site", "/Users/A/Site", false},
        {"/Users/A/Site/", "/Users/A/Site", false},
        {"/a", "/", true},  // every other absolute path lies below the root
        {"/", "/", false},
        {"/Users/A/Site/../Other/x", "/Users/A/Site", false},
        {"/Users/A/Site/./css", "/Users/A/./Site", true},
        // Path identity is exact on Linux.
        {"/Users/A/Site/css", "/users/a/site", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPathAChildOfPath(c.path, c.parent), c.child) << c.path << " in " << c.parent;

    // Only the direct folder counts, with or without one trailing slash: "/p/a/b/f.css" is two
    // levels below "/p/a" and is refused.
    struct Immediate {
        const char* path;
        const char* folder;
        bool child;
    } immediate[] = {
        {"/p/a/f.css", "/p/a/", true},
        {"/p/a/f.css", "/p/a", true},
        {"/p/a/b/f.css", "/p/a", false},
        {"/p/a", "/p/a", false},
        {"/p/A/f.css", "/p/a", false},
    };
    for (const auto& c : immediate)
        EXPECT_EQ(isPathAnImmediateChildOfPath(c.path, c.folder), c.child) << c.path << " in " << c.folder;
}

// From "/p/a/b/x.kit" to "/p/c/y.kit" the shared part is "/p"; leaving "b" and "a" takes two
// "../", then "c/y.kit" follows. Identical paths give an empty string, and a trailing slash on the
// target is dropped.
TEST(LPConstantsTest, RelativePaths) {
    struct Case {
        const char* from;
        const char* to;
        const char* expected;
    } between[] = {
        {"/p/a/x.scss", "/p/b/y.scss", "../b/y.scss"},
        {"/p/a/x.scss", "/p/a/y.scss", "y.scss"},
        {"/p/a/x.scss", "/p/a/x.scss", ""},
        {"/p/a/b/x.kit", "/p/c/y.kit", "../../c/y.kit"},
        {"/p/x.kit", "/p/a/b/y.kit", "a/b/y.kit"},
        {"/p/a/x.kit", "/p/a/sub/", "sub"},
        {"/q/x.css", "/p/y.css", "../p/y.css"},
    };
    for (const auto& c : between)
        EXPECT_EQ(relativePathBetweenPaths(c.from, c.to), c.expected) << c.from << " -> " << c.to;
}

TEST(LPConstantsTest, PNGImageSize) {
    TempFolder dir;
    const std::string signature = "\x89PNG\r\n\x1a\n";
    // The explicit length is needed because the text starts with zero bytes, where a plain C
    // string would end. These 8 bytes and the 8 of the signature put the width at offset 16.
    const std::string ihdr = std::string("\0\0\0\x0dIHDR", 8);
    struct Case {
        const char* name;
        std::string bytes;
        // The lengths are chosen around the reader's limits: 16 bytes give no size, 20 give the
        // width alone, 24 give both. The GIF case is also 24 bytes long, so it is the signature
        // that rejects it.
        LPImageSize size;
    } cases[] = {
        {"ok.png", signature + ihdr + std::string("\0\0\x01\x2c\0\0\0\xc8", 8), {300, 200}},
        {"header-only.png", signature + ihdr, {0, 0}},
        {"width-only.png", signature + ihdr + std::string("\0\0\x01\x2c", 4), {300, 0}},
        {"signed.png", signature + ihdr + std::string("\xff\xff\xff\xff\0\0\0\x01", 8), {-1, 1}},
        {"short.png", "\x89PN", {0, 0}},
        {"image.gif", std::string("GIF89a\x10\0\x10\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 24), {0, 0}},
    };
    for (const auto& c : cases) {
        fs::path p = dir.write(c.name, c.bytes);
        EXPECT_EQ(imageSizeOfPNGFileAtPath(p.string()), c.size) << c.name;
    }
    // The parentheses around the braced value keep the macro from splitting it at the comma.
    EXPECT_EQ(imageSizeOfPNGFileAtPath((dir.path() / "absent.png").string()), (LPImageSize{0, 0}));
}

// In "\r\r\n" the first CR ends one line and the CR LF pair another, which makes two. Empty input
// still counts as one line but does not end with a break.
TEST(LPConstantsTest, CountLines) {
    TempFolder dir;
    struct Case {
        std::string bytes;
        std::int64_t lines;
        bool endsWithBreak;
    } cases[] = {
        {"", 1, false},
        {"a", 1, false},
        {"a\nb\n", 2, true},
        {"a\nb", 2, false},
        {"\r\n\r\n", 2, true},
        {"\r\r\n", 2, true},
        {"a\rb\rc", 3, false},
        {"\n\n\n", 3, true},
        {"x\r", 1, true},
    };
    int i = 0;
    for (const auto& c : cases) {
        fs::path p = dir.write("f" + std::to_string(i++), c.bytes);
        // Starts as the opposite of the expected value, so a function that never wrote the flag
        // would fail.
        bool ends = !c.endsWithBreak;
        EXPECT_EQ(countLinesInFile(p.string(), &ends), c.lines) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(ends, c.endsWithBreak) << ::testing::PrintToString(c.bytes);
    }
    // A CR LF pair split across the read buffer still counts once.
    std::string big(65535, 'x');
    // The 65535 letters make the CR the last byte of a full 65536-byte buffer and the LF the first
    // byte of the next. One break plus the unfinished "last" gives 2; counting the halves
    // separately would give 3.
    big += "\r\nlast";
    fs::path p = dir.write("big", big);
    // A null flag pointer is allowed and simply not written to.
    EXPECT_EQ(countLinesInFile(p.string(), nullptr), 2);

    bool untouched = true;
    EXPECT_EQ(countLinesInFile((dir.path() / "absent").string(), &untouched), kLineCountNotFound);
    EXPECT_TRUE(untouched);
}

TEST(LPConstantsTest, PruneWhitespace) {
    EXPECT_EQ(pruneWhitespaceAndControlCharactersFromString(std::string("a b\tc\r\n\x01")), "abc");
    // 0x7F lies above the 0x20 limit and stays, as do the two bytes of the accented letter.
    EXPECT_EQ(pruneWhitespaceAndControlCharactersFromString(std::string("d\xC3\xA9\x7F")),
              "d\xC3\xA9\x7F");
    // No text stays no text; it does not become an empty string.
    EXPECT_EQ(pruneWhitespaceAndControlCharactersFromString(std::nullopt), std::nullopt);
}

// 1250 is divided to exactly 1.25, a true tie between 1.2 and 1.3, which is why it can show the
// rounding rule. 999999 rounds up to 1,000 within "K" because the unit is chosen before rounding.
TEST(LPConstantsTest, FileSizeStrings) {
    struct Case {
        double bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},         {999, "999 B"},         {1000, "1 K"},
        {1536, "1.5 K"},    {2500000, "2.5 M"},     {999999, "1,000 K"},
        {1250, "1.2 K"},  // half to even
        {1e27, "1,000 Y"},  // at most eight divisions
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileSizeStringFromRawSizeInBytes(c.bytes, "en_US"), c.text) << c.bytes;
    // The locale changes the decimal sign only; the space and the unit letter stay.
    EXPECT_EQ(fileSizeStringFromRawSizeInBytes(1536, "de_DE"), "1,5 K");
}

// Points XDG_DATA_HOME at a given folder for the lifetime of the object and restores the earlier
// state on destruction. The variable belongs to the process, so code on other threads would see
// the change too.
class ScopedDataHome {
public:
    explicit ScopedDataHome(const std::string& value) {
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may not survive the change.
        if (const char* old = std::getenv("XDG_DATA_HOME")) old_ = old;
        ::setenv("XDG_DATA_HOME", value.c_str(), 1);
    }
    ~ScopedDataHome() {
        if (old_) ::setenv("XDG_DATA_HOME", old_->c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
    }

private:
    // Empty when the variable was not set at all; the destructor then removes it, which differs
    // from setting it to an empty string.
    std::optional<std::string> old_;
};

TEST(LPConstantsTest, TrashFolders) {
    TempFolder dir;
    // Declared after the folder and so destroyed before it: the variable is restored while the
    // folder object still exists.
    ScopedDataHome home((dir.path() / "data").string());
    fs::path trashed = dir.write("data/Trash/files/site/index.kit", "x");
    fs::path kept = dir.write("data/NotTrash/index.kit", "x");
    EXPECT_TRUE(isItemAtPathInTrash(trashed.string()));
    // This file was never created: the answer comes from where the path lies, not from the item
    // being there.
    EXPECT_TRUE(isItemAtPathInTrash((dir.path() / "data/Trash/files/gone.css").string()));
    EXPECT_FALSE(isItemAtPathInTrash(kept.string()));
    // The Trash folder is not inside itself.
    EXPECT_FALSE(isItemAtPathInTrash((dir.path() / "data/Trash").string()));
    EXPECT_FALSE(isItemAtPathInTrash(""));

    // Reached through a symbolic link, the item is still in the Trash.
    fs::create_directory_symlink(dir.path() / "data/Trash/files", dir.path() / "shortcut");
    // The path as written has no Trash component, so this passes only when the link is resolved
    // before comparing.
    EXPECT_TRUE(isItemAtPathInTrash((dir.path() / "shortcut/site/index.kit").string()));
}

// The absent file gives 0, the same value as an empty one, so callers cannot tell the two apart by
// size.
TEST(LPConstantsTest, SizeOfFile) {
    TempFolder dir;
    fs::path f = dir.write("five.txt", "12345");
    EXPECT_EQ(sizeOfFileAtPath(f.string()), 5u);
    EXPECT_EQ(sizeOfFileAtPath((dir.path() / "absent").string()), 0u);
}

}  // namespace
}  // namespace pelorin
