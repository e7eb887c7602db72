/*
 * Checks on the real file system that scratch folders are closed to other users. The first half
 * makes a run's folder in the real temporary folder, looks at its mode and owner and at its
 * root's, then discards it. The second half works in temporary folders of its own, where the usual
 * root name is already taken by a link, an open folder or a plain file, and expects a private root
 * all the same.
 */
#include "pipeline/PipelineRuns.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// The scratch folders hold other people's project text between steps: only
// this user may reach them, whatever already sits in the shared temporary
// folder under the usual name.
TEST(PipelineRunsTest, ScratchFoldersArePrivateToThisUser) {
    const std::optional<fs::path> scratch = PipelineRuns::makeScratchFolder();
    ASSERT_TRUE(scratch);
    // The root is checked too: if others could write to it, they could rename or replace a private
    // folder below it.
    for (const fs::path& folder : {PipelineRuns::scratchFolderRoot(), *scratch}) {
        struct stat st {};
        // lstat does not follow links, so a symbolic link in the folder's place fails the
        // directory check even when its target is a folder.
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
        EXPECT_EQ(st.st_uid, ::geteuid()) << folder;
        // 077 covers the group and other bits: 0700 & 077 is 0, while 0755 & 077 is 055 and fails.
        EXPECT_EQ(st.st_mode & 077, 0u) << folder;
    }
    PipelineRuns::discardScratchFolder(scratch);
    EXPECT_FALSE(fs::exists(*scratch));

    struct Squat {
        const char* what;
        void (*make)(const fs::path& name, const fs::path& elsewhere);
    };
    const Squat squats[] = {
        {"a link to another folder",
         [](const fs::path& name, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, name); }},
        {"a folder anybody may write",
         [](const fs::path& name, const fs::path&) {
             // The mode is set by a separate chmod because the umask would narrow the one given at
             // creation.
             fs::create_directory(name);
             ::chmod(name.c_str(), 0777);
         }},
        {"a file", [](const fs::path& name, const fs::path&) { std::ofstream(name) << "x"; }},
    };
    for (const Squat& squat : squats) {
        SCOPED_TRACE(squat.what);
        pelorin::testing::TempFolder temporary("pelorin-pipeline-runs");
        const fs::path elsewhere = temporary.path() / "elsewhere";
        fs::create_directory(elsewhere);
        ::chmod(elsewhere.c_str(), 0777);
        // Must match the name the root normally takes, or nothing would be in its way and the
        // cases would prove nothing.
        const fs::path name = temporary.path() / ("PelorinIntermediate-" + std::to_string(::geteuid()));
        squat.make(name, elsewhere);
        const fs::path root = PipelineRuns::scratchFolderRootIn(temporary.path());
        struct stat st {};
        ASSERT_EQ(::lstat(root.c_str(), &st), 0) << root;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 077, 0u);
        // weakly_canonical resolves links, so a root that is merely a link into the open folder is
        // caught here as well.
        EXPECT_NE(fs::weakly_canonical(root), fs::weakly_canonical(elsewhere));
        EXPECT_EQ(root.parent_path(), temporary.path());
    }
}

}  // namespace
}  // namespace pelorin
