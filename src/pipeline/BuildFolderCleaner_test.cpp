/*
 * Runs the cleaner on a real temporary folder tree and compares what is left on disk with the
 * outcome it reports. Both tests start from the tree and the set of output paths that the fixture
 * lays out; one passes a trash folder, the other null. Together they pin down which entries are
 * deleted, moved, kept or named, and that a link's target outside survives.
 */
#include "pipeline/BuildFolderCleaner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// Every path below `folder`, links not followed, relative to it.
std::set<std::string> listing(const fs::path& folder) {
    std::set<std::string> paths;
    // A missing folder lists as empty, where the iterator would throw.
    if (!fs::exists(folder)) return paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        paths.insert(entry.path().lexically_relative(folder).string());
    return paths;
}

// Outcome paths come in the order of the walk, which the tests do not rely on.
std::set<std::string> sorted(std::vector<std::string> paths) { return {paths.begin(), paths.end()}; }

// A build folder as builds leave it: outputs with their maps, a folder
// copied whole, and beside them what no build made: a file put there by
// hand, a step's product in a folder of outputs, a clone kept whole, and a
// link to an output's place outside.
class BuildFolderCleanerTest : public ::testing::Test {
protected:
    void SetUp() override {
        temp_.write("build/index.html", "page");
        temp_.write("build/css/site.css", "css");
        temp_.write("build/css/site.css.map", "map");
        temp_.write("build/css/notes.txt", "handwritten");
        temp_.write("build/vendor/lib/a.js", "copied");
        temp_.write("build/deploy/stamp.txt", "step");
        temp_.write("build/nested/.git/HEAD", "history");
        temp_.write("build/nested/site.css", "a clone's own");
        temp_.write("build/.git/HEAD", "history");
        temp_.write("outside.txt", "not in the build folder");
        fs::create_symlink(temp_ / "outside.txt", temp_ / "build/css/link.css");
        const std::string b = (temp_ / "build").string();
        // Absolute paths, as the cleaner looks them up. vendor is listed as a folder, so it goes
        // with all it holds; nested/site.css is listed but must survive because nested holds a
        // .git; missing.js names nothing on disk and must cause no error.
        own_ = {b + "/index.html",   b + "/css/site.css",    b + "/css/site.css.map", b + "/vendor",
                b + "/css/link.css", b + "/nested/site.css", b + "/missing.js"};
    }
    BeneathFolder open(const std::string& relative) {
        std::error_code error;
        std::optional<BeneathFolder> folder = BeneathFolder::open((temp_ / relative).string(), error);
        EXPECT_TRUE(folder) << error.message();
        return std::move(*folder);
    }
    testing::TempFolder temp_{"pelorin-cleaner"};
    std::set<std::string> own_;
};

TEST_F(BuildFolderCleanerTest, OutputsAreRemovedAndTheRestGoesToTheTrash) {
    fs::create_directories(temp_ / "trash");
    const BeneathFolder trash = open("trash");
    // The path ends in a slash, which the cleaner strips; otherwise it would look up
    // build//index.html and match no output.
    const BuildFolderCleaner::Outcome outcome =
        BuildFolderCleaner::clean(open("build"), (temp_ / "build").string() + "/", own_, &trash);
    ASSERT_TRUE(outcome.succeeded) << outcome.error.message();
    EXPECT_EQ(listing(temp_ / "build"), (std::set<std::string>{".git", ".git/HEAD", "nested", "nested/.git",
                                                               "nested/.git/HEAD", "nested/site.css"}));
    // There is no vendor here, as an output is removed before a trash folder is opened for it, and
    // no nested, whose trash folder is created and then removed still empty.
    EXPECT_EQ(listing(temp_ / "trash"),
              (std::set<std::string>{"css", "css/notes.txt", "deploy", "deploy/stamp.txt"}));
    EXPECT_EQ(sorted(outcome.movedToTrash), (std::set<std::string>{"css/notes.txt", "deploy/stamp.txt"}));
    EXPECT_TRUE(outcome.leftInPlace.empty());
    EXPECT_TRUE(fs::exists(temp_ / "outside.txt"));
}

TEST_F(BuildFolderCleanerTest, WithoutATrashOnlyOutputsAreRemovedAndTheRestIsNamed) {
    const BuildFolderCleaner::Outcome outcome =
        BuildFolderCleaner::clean(open("build"), (temp_ / "build").string(), own_, nullptr);
    ASSERT_TRUE(outcome.succeeded) << outcome.error.message();
    EXPECT_EQ(
        listing(temp_ / "build"),
        (std::set<std::string>{".git", ".git/HEAD", "css", "css/notes.txt", "deploy", "deploy/stamp.txt",
                               "nested", "nested/.git", "nested/.git/HEAD", "nested/site.css"}));
    // css lost three outputs, so its leftover is named by itself; nothing was removed from deploy,
    // so the folder is named in place of its file.
    EXPECT_EQ(sorted(outcome.leftInPlace), (std::set<std::string>{"css/notes.txt", "deploy"}));
    EXPECT_TRUE(outcome.movedToTrash.empty());
    EXPECT_TRUE(fs::exists(temp_ / "outside.txt"));
}

}  // namespace
}  // namespace pelorin
