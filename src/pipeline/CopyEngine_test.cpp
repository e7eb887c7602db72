/*
 * Runs the folder copy on real files in a temporary folder. The fixture builds a small source tree
 * before each test and removes the temporary folder afterwards. The tests prepare the destination
 * themselves, then compare what the copy left there.
 */
#include "pipeline/CopyEngine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "pipeline/EngineTesting.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using testing::readAll;
using testing::writeAll;

class CopyEngineFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = tempFolder_.path();
        writeAll(root_ / "src/a.scss", "new a");
        writeAll(root_ / "src/.hidden", "hidden");
        writeAll(root_ / "src/sub/b.scss", "b");
        // No file lies in this folder, so it reaches the destination only if folders are copied in
        // their own right.
        fs::create_directories(root_ / "src/empty");
    }
    void TearDown() override { tempFolder_.remove(); }
    pelorin::testing::TempFolder tempFolder_{"pelorin-deepcopy"};
    fs::path root_;
};

TEST_F(CopyEngineFolderTest, CopiesTheWholeTreeReplacingItsFilesAndKeepingOthers) {
    // Same name as a source file, so its text must change; mine.scss below has no counterpart and
    // must stay.
    writeAll(root_ / "dest/a.scss", "old a");
    writeAll(root_ / "dest/mine.scss", "mine");
    CopyEngine::deepCopyContentsOfFolder(root_ / "src", root_ / "dest");
    EXPECT_EQ(readAll(root_ / "dest/a.scss"), "new a");
    EXPECT_EQ(readAll(root_ / "dest/.hidden"), "hidden");
    EXPECT_EQ(readAll(root_ / "dest/sub/b.scss"), "b");
    EXPECT_TRUE(fs::is_directory(root_ / "dest/empty"));
    EXPECT_EQ(readAll(root_ / "dest/mine.scss"), "mine");

    // Into a folder that does not exist yet.
    CopyEngine::deepCopyContentsOfFolder(root_ / "src", root_ / "new/deep");
    EXPECT_EQ(readAll(root_ / "new/deep/sub/b.scss"), "b");
}

TEST_F(CopyEngineFolderTest, AFolderWhereAFileGoesStopsTheCopyAndStays) {
    // Here a.scss is a folder in the destination but a file in the source.
    writeAll(root_ / "dest/a.scss/work.txt", "the user's work");
    EXPECT_THROW(CopyEngine::deepCopyContentsOfFolder(root_ / "src", root_ / "dest"),
                 CopyEngine::DeepCopyError);
    EXPECT_EQ(readAll(root_ / "dest/a.scss/work.txt"), "the user's work");
    // A source that does not exist fails as the walk is opened.
    EXPECT_THROW(CopyEngine::deepCopyContentsOfFolder(root_ / "missing", root_ / "dest"),
                 CopyEngine::DeepCopyError);
}

}  // namespace
}  // namespace pelorin
