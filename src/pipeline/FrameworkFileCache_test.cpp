/*
 * Checks the cache on real files in a temporary folder: where copies land, that they are
 * refreshed, which paths are replaced and how failures are reported. Each test writes its
 * framework files beside the "project" folder, so they count as outside it.
 */
#include "pipeline/FrameworkFileCache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "pipeline/EngineTesting.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using testing::readAll;
using testing::writeAll;

// Gives each test a new temporary folder holding an empty "project" folder, and removes it
// afterwards.
class FrameworkFileCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = tempFolder_.path();
        fs::create_directories(root_ / "project");
    }
    void TearDown() override { tempFolder_.remove(); }
    pelorin::testing::TempFolder tempFolder_{"pelorin-frameworkcache"};
    fs::path root_;
};

TEST_F(FrameworkFileCacheTest, FilesOfOneFolderShareASubfolderAndCopiesAreRefreshed) {
    writeAll(root_ / "lib/a.js", "a1");
    writeAll(root_ / "lib/b.js", "b");
    // The same file name in a second source folder: both copies must exist side by side, which
    // works only if the sub-folder depends on the source folder.
    writeAll(root_ / "other/a.js", "other a");
    const std::string project = (root_ / "project").string();

    const fs::path a(FrameworkFileCache::cachedPath((root_ / "lib/a.js").string(), project));
    const fs::path b(FrameworkFileCache::cachedPath((root_ / "lib/b.js").string(), project));
    const fs::path otherA(FrameworkFileCache::cachedPath((root_ / "other/a.js").string(), project));
    EXPECT_EQ(a.parent_path(), b.parent_path());
    EXPECT_NE(a.parent_path(), otherA.parent_path());
    EXPECT_EQ(a.parent_path().parent_path(), root_ / "project/.pelorin-cache");
    const std::string name = a.parent_path().filename().string();
    EXPECT_EQ(name.size(), 16u);
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(a.filename(), "a.js");
    EXPECT_EQ(readAll(otherA), "other a");

    // The source changes after the first copy. The second call must return the same path with the
    // new content, which proves that an existing copy is replaced and not reused.
    writeAll(root_ / "lib/a.js", "a2");
    EXPECT_EQ(FrameworkFileCache::cachedPath((root_ / "lib/a.js").string(), project), a.string());
    EXPECT_EQ(readAll(a), "a2");
    // A leftover temporary name ends in ".tmp", so its extension would differ from ".js".
    for (const auto& entry : fs::directory_iterator(a.parent_path()))
        EXPECT_EQ(entry.path().extension(), ".js") << "no temporary file is left: " << entry.path();
}

TEST_F(FrameworkFileCacheTest, ACacheFolderThatCannotBeMadeFails) {
    writeAll(root_ / "lib/a.js", "a");
    // A plain file takes the name of the cache folder, so no directory can be made there and the
    // check after create_directory() throws.
    writeAll(root_ / "project/.pelorin-cache", "a file where the folder should be");
    EXPECT_THROW(FrameworkFileCache::cachedPath((root_ / "lib/a.js").string(), (root_ / "project").string()),
                 fs::filesystem_error);
}

// The project folder is usable here, so the cache folders are made and the exception comes from
// copying the missing source.
TEST_F(FrameworkFileCacheTest, AMissingFrameworkFileFails) {
    EXPECT_THROW(FrameworkFileCache::cachedPath((root_ / "lib/none.js").string(), (root_ / "project").string()),
                 fs::filesystem_error);
}

TEST_F(FrameworkFileCacheTest, OnlyPathsOutsideTheProjectAreReplacedByCopies) {
    writeAll(root_ / "lib/a.js", "framework a");
    writeAll(root_ / "project/js/b.js", "project b");
    // "projectile" begins with the text "project". A bare prefix comparison would take this file
    // for one inside the project and leave its path unchanged.
    writeAll(root_ / "projectile/c.js", "a sibling folder whose name starts like the project's");
    const std::string project = (root_ / "project").string();
    const std::vector<std::string> paths = FrameworkFileCache::pathsInsideProject(
        {(root_ / "lib/a.js").string(), (root_ / "project/js/b.js").string(), (root_ / "projectile/c.js").string()},
        project);
    ASSERT_EQ(paths.size(), 3u);
    // The first and third paths lie outside the project, so both must now be two levels below the
    // project's cache folder.
    for (const std::string& path : {paths[0], paths[2]})
        EXPECT_EQ(fs::path(path).parent_path().parent_path(), root_ / "project/.pelorin-cache") << path;
    EXPECT_EQ(readAll(paths[0]), "framework a");
    EXPECT_EQ(paths[1], (root_ / "project/js/b.js").string());
    EXPECT_EQ(readAll(paths[2]), "a sibling folder whose name starts like the project's");

    // The project's own file comes first and needs no copy, so the failure must name the second
    // path, as it was passed in, and carry a reason that is not empty.
    try {
        FrameworkFileCache::pathsInsideProject({(root_ / "project/js/b.js").string(), (root_ / "lib/none.js").string()},
                                               project);
        ADD_FAILURE() << "a missing framework file was not reported";
    } catch (const FrameworkFileCache::CopyFailure& failure) {
        EXPECT_EQ(failure.path, (root_ / "lib/none.js").string());
        EXPECT_STRNE(failure.what(), "");
    }
}

}  // namespace
}  // namespace pelorin
