/*
 * Exercises the path helpers in two ways: tables of path text that need no files, and small trees
 * built in a TempFolder for reading, globbing and package lookup. File reading is tested through
 * the CSS scanner, and the glob test calls the Sass glob function. Tests that check messages hold
 * a LogCapture, which takes over the one process-wide log sink until it goes out of scope.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

#include "indexing/ImportPathHelpers.h"
#include "indexing/IndexingLog.h"
#include "indexing/LPImportScanner.h"
#include "indexing/StylesheetImportScanners.h"
#include "indexing/ScriptImportScanners.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

using testing::TempFolder;

// Collects the indexing log while alive.
class LogCapture {
public:
    // The sink keeps a pointer to this object, so the capture must stay where it was built. There
    // is a single sink slot: a second capture would replace this one.
    LogCapture() {
        setIndexingLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    // An empty sink clears the slot, so later lines go to stderr and not into the destroyed
    // vector.
    ~LogCapture() { setIndexingLogSink({}); }
    std::vector<std::string> lines;
};

// The file name of the base goes first, then each component is applied. For "../../x" from
// "/a/file.css" the folder is "/a", the first ".." gives "/", the second stays there, and "x"
// gives "/x".
TEST(ImportPathHelpers, ResolveRelativePaths) {
    struct Row {
        const char* relative;
        const char* base;
        bool baseIsFolder;
        const char* expected;
    } rows[] = {
        {"b.css", "/site/css/a.css", false, "/site/css/b.css"},
        {"../img/x.png", "/site/css/a.css", false, "/site/img/x.png"},
        {"../../x", "/a/file.css", false, "/x"},  // no higher than the root
        {"./x/./y", "/site/a.css", false, "/site/x/y"},
        {"x", "/site/pages", true, "/site/pages/x"},  // the base itself, not its parent
        {"/css/a.css", "/Site/pages/p.kit", false, "/Site/pages/css/a.css"},
        {"a//b/", "/s/f", false, "/s/a/b"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(resolveRelativePaths(row.relative, row.base, row.baseIsFolder), row.expected)
            << row.relative << " from " << row.base;
    }
}

// The floor stops ".." only for a base at or below it. From "/p/sub" with floor "/p", "../../x"
// climbs once to "/p", skips the second "..", and ends at "/p/x". A missing relative path gives
// the base unchanged.
TEST(ImportPathHelpers, JoiningWithAFloor) {
    struct Row {
        std::optional<std::string> relative;
        const char* base;
        const char* floor;
        const char* expected;
    } rows[] = {
        {"../x", "/p", "/p", "/p/x"},          // at the floor: ".." is skipped
        {"../../x", "/p/sub", "/p", "/p/x"},   // climbs to the floor and stops
        {"../x", "/q/sub", "/p", "/q/x"},      // outside the floor: climbs freely
        {"./a/../b", "/p", "/p", "/p/b"},
        {std::nullopt, "/p/sub", "/p", "/p/sub"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(LPImportScanner::fullPathByAppendingRelativePath(row.relative, row.base, row.floor),
                  row.expected);
    }
}

// The listed characters go from the middle of the text too: "@x\t;y" loses the at sign, the tab
// and the semicolon and becomes "xy". Text with nothing left gives an empty string, not nullopt.
TEST(ImportPathHelpers, PruneCommonImportSyntaxCharacters) {
    struct Row {
        const char* text;
        const char* expected;
    } rows[] = {
        {"  'mixins/forms';  ", "mixins/forms"},
        {"(\"a b/ü.pug\")\r\n", "a b/ü.pug"},  // inner spaces and non-ASCII letters stay
        {"@x\t;y", "xy"},
        {"", ""},
        {"   ", ""},
    };
    for (const Row& row : rows) {
        auto pruned = pruneCommonImportSyntaxCharacters(row.text);
        ASSERT_TRUE(pruned.has_value());
        EXPECT_EQ(*pruned, row.expected) << "'" << row.text << "'";
    }
}

TEST(ImportPathHelpers, FileReadingSkipsWhatIsNotARegularFile) {
    TempFolder dir;
    LogCapture log;
    dir.write("a.css");
    dir.write("b.css");
    // The length is passed because a plain C string would end at the NUL. Each statement has 16
    // bytes, so 16 + 1 + 16 makes 33.
    std::string withNul = dir.write("nul.css", std::string("@import \"a.css\";\0@import \"b.css\";", 33));
    std::string empty = dir.write("empty.css");
    std::string fifo = dir.string() + "/pipe.css";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    auto nul = importsInCSSFile(withNul, {}, nullptr);
    ASSERT_TRUE(nul.has_value());
    ASSERT_EQ(nul->size(), 1u);  // the scan stops at the NUL byte
    EXPECT_EQ(nul->front().rawStatementPath, "a.css");

    // A readable file without imports gives an empty list; nullopt is kept for files that could
    // not be read.
    auto none = importsInCSSFile(empty, {}, nullptr);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());

    // A FIFO without a writer would block a plain open/read forever.
    auto pending = std::async(std::launch::async, [&] { return importsInCSSFile(fifo, {}, nullptr); });
    // The wait is bounded here because get() alone would wait for as long as the scan blocks.
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(pending.get().has_value());

    EXPECT_FALSE(importsInCSSFile(dir.string(), {}, nullptr).has_value());
    EXPECT_FALSE(importsInCSSFile(dir.string() + "/missing.css", {}, nullptr).has_value());
    // Checked first, since back() on an empty vector is undefined. The missing file is scanned
    // last, so its message is the last line.
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back(),
              "Unable to open file for @import linking. No links established for: " + dir.string() + "/missing.css");
}

// The folder path has 3 * 120 + 2 = 362 characters, and with the 900 blanks the whole statement
// comes to 1280 bytes. Each folder name stays under the 255-byte limit usual for file systems.
TEST(ImportPathHelpers, LongStatementsGrowTheBuffer) {
    TempFolder dir;
    std::string longFolder = std::string(120, 'd') + "/" + std::string(120, 'e') + "/" + std::string(120, 'f');
    dir.write(longFolder + "/x.css");
    std::string css = dir.write("main.css", "@import \"" + longFolder + "/x.css\" " + std::string(900, ' ') + ";");
    auto records = importsInCSSFile(css, {}, nullptr);
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ(*records->front().resolvedFullPath, dir.string() + "/" + longFolder + "/x.css");
}

TEST(ImportPathHelpers, GlobsNeverFollowFolderLinks) {
    TempFolder dir;
    dir.write("g/_a.scss");
    dir.write("g/sub/_b.scss");
    // Both links lead back to "g": ".." is read from "g/sub", and "." below from "g" itself. A
    // walk that followed them would meet the same files again under longer paths.
    ASSERT_EQ(::symlink("..", (dir.string() + "/g/sub/up").c_str()), 0);
    ASSERT_EQ(::symlink(".", (dir.string() + "/g/self").c_str()), 0);
    std::string main = dir.write("main.scss");
    auto records = sassImportsMatchingGlobStatement("g/**/*.scss", 2, main);
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ(*(*records)[0].resolvedFullPath, dir.string() + "/g/_a.scss");
    EXPECT_EQ(*(*records)[1].resolvedFullPath, dir.string() + "/g/sub/_b.scss");
    // A pattern without matches gives nullopt, not an empty list.
    EXPECT_FALSE(sassImportsMatchingGlobStatement("g/*.none", 2, main).has_value());
}

TEST(ImportPathHelpers, PackageEntryPoints) {
    TempFolder dir;
    std::string importer = dir.write("app/src/main.js");
    // The nearer copy is unreadable as JSON and the copy one level up is good, so the result shows
    // which of them was used.
    dir.write("app/node_modules/broken/package.json", "{ not json");
    dir.write("node_modules/broken/package.json", "{\"main\": \"ok.js\"}");
    dir.write("node_modules/broken/ok.js");
    // This is valid JSON, but its top level is an array, so there is no "main" entry to look up.
    dir.write("app/node_modules/notobject/package.json", "[\"main\"]");
    dir.write("app/node_modules/styles/theme.CSS.css");

    LogCapture log;
    // A malformed manifest is logged and the search goes on upwards.
    EXPECT_EQ(resolvedPackageEntryPoint("broken", importer), dir.string() + "/node_modules/broken/ok.js");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Error resolving package.json to Foundation object. Path: " + dir.string() +
                                "/app/node_modules/broken/package.json");
    EXPECT_FALSE(resolvedPackageEntryPoint("notobject", importer).has_value());
    EXPECT_FALSE(resolvedPackageEntryPoint("absent", importer).has_value());

    // A ".css" extension in any case is tried as it is only.
    EXPECT_FALSE(resolvedCSSPackageEntryPoint("styles/theme.CSS", importer).has_value());
    EXPECT_EQ(resolvedCSSPackageEntryPoint("styles/theme.CSS.css", importer),
              dir.string() + "/app/node_modules/styles/theme.CSS.css");
    // "pkg" is a folder and so no match as a file, and there is no "pkg.css", which leaves the
    // index file as the last candidate.
    dir.write("app/node_modules/pkg/index.css");
    EXPECT_EQ(resolvedCSSPackageEntryPoint("pkg", importer), dir.string() + "/app/node_modules/pkg/index.css");
}

}  // namespace
}  // namespace pelorin
