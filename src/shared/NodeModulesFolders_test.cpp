/*
 * Builds a small monorepo in a temporary folder, alters permissions, owners or links in it, and
 * compares the folders looked up from the project's css folder. Results are reduced to paths below
 * base, and the vectors are compared in order, so nearest first is checked too.
 */
#include "shared/NodeModulesFolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// A monorepo of the user's in a private folder: base/mono with its
// node_modules, the project base/mono/apps/site, and base/node_modules
// above it; each case changes one thing.
class NodeModulesFoldersTest : public ::testing::Test {
protected:
    // Also called by hand between cases, after base has been removed, to restore the starting
    // state.
    void SetUp() override {
        base_ = temp_.path() / "base";
        for (const char* folder : {"base/node_modules", "base/mono/node_modules", "base/mono/apps/site/css"})
            fs::create_directories(temp_.path() / folder);
        // Modes are set explicitly because the umask of whoever runs the test shapes those of
        // newly created folders.
        for (const char* folder : {"base", "base/node_modules", "base/mono", "base/mono/node_modules",
                                   "base/mono/apps", "base/mono/apps/site", "base/mono/apps/site/css"})
            ::chmod((temp_.path() / folder).c_str(), 0755);
    }
    // The folders looked up from the project's css folder, those inside
    // the private folder only, relative to it.
    std::vector<std::string> lookedUp(const std::string& projectRoot) {
        std::vector<std::string> found;
        // The walk may go on above base, where the result depends on the machine; keeping only
        // paths with this prefix makes it predictable. The slash keeps a sibling whose name merely
        // begins with "base" from matching.
        const std::string prefix = base_.string() + "/";
        for (const std::string& folder :
             NodeModulesFolders::lookedUpFrom((base_ / "mono/apps/site/css").string(), projectRoot)) {
            if (folder.starts_with(prefix)) found.push_back(folder.substr(prefix.size()));
        }
        return found;
    }
    std::string site() const { return (base_ / "mono/apps/site").string(); }

    pelorin::testing::TempFolder temp_{"pelorin-modules"};
    fs::path base_;
};

TEST_F(NodeModulesFoldersTest, AboveTheProjectOnlyFoldersNoOtherUserCouldWriteAreLookedUp) {
    // Both are expected although neither exists on disk: inside the project, folders are listed
    // unchecked. The absent mono/apps/node_modules lies above the project and so appears in no
    // expectation.
    const std::vector<std::string> project{"mono/apps/site/css/node_modules", "mono/apps/site/node_modules"};
    // Puts the folders above the project after the project's own, as the lookup returns them.
    const auto with = [&](std::vector<std::string> above) {
        std::vector<std::string> all = project;
        all.insert(all.end(), above.begin(), above.end());
        return all;
    };
    // Giving a folder to another owner or group takes privileges, so those cases run only as root.
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> expected;
        bool needsRoot = false;  // gives a folder to another user or group
    };
    const std::vector<Case> cases = {
        {"a monorepo of the user's: its root's packages and those above", [] {},
         with({"mono/node_modules", "node_modules"})},
        {"a node_modules others may write to is passed over",
         [&] { ::chmod((base_ / "mono/node_modules").c_str(), 0777); }, with({"node_modules"})},
        {"a folder on the way others may write to ends the walk",
         [&] { ::chmod((base_ / "mono").c_str(), 0757); }, project},
        {"a link named node_modules to a folder others may write to is passed over",
         [&] {
             fs::create_directories(base_ / "shared");
             ::chmod((base_ / "shared").c_str(), 0777);
             // The link can take this name only once the real folder is gone, which remove can do
             // because it is empty. The trust check follows the link and sees the 0777 of its
             // target.
             fs::remove(base_ / "mono/node_modules");
             fs::create_directory_symlink(base_ / "shared", base_ / "mono/node_modules");
         },
         with({"node_modules"})},
        {"a node_modules of another user is passed over",
         [&] { (void)!::chown((base_ / "mono/node_modules").c_str(), 65534, 65534); }, with({"node_modules"}),
         true},
        {"a folder on the way that another group may write to ends the walk",
         [&] {
             (void)!::chown((base_ / "mono/apps").c_str(), ::geteuid(), 65534);
             ::chmod((base_ / "mono/apps").c_str(), 0775);
         },
         project, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root) continue;
        // Starts each case from a fresh tree, so that a mode, link or owner changed by the
        // previous one cannot leak into it.
        fs::remove_all(base_);
        SetUp();
        c.change();
        EXPECT_EQ(lookedUp(site()), c.expected);
    }
}

TEST_F(NodeModulesFoldersTest, WithoutAProjectEveryFolderIsHeldToTheRule) {
    // With no project root the css, site and apps folders are trusted but hold no node_modules, so
    // the first hit is the monorepo's.
    EXPECT_EQ(lookedUp(""), (std::vector<std::string>{"mono/node_modules", "node_modules"}));
    // The project's own folders are looked up whatever they are.
    ::chmod((base_ / "mono/apps/site").c_str(), 0777);
    // The walk passes css, then stops at site, which others may now write to, and never reaches
    // mono.
    EXPECT_EQ(lookedUp(""), std::vector<std::string>{});
    // The same mode does no harm when site is the project root: the checks start at its parent,
    // mono/apps.
    EXPECT_EQ(lookedUp(site()),
              (std::vector<std::string>{"mono/apps/site/css/node_modules", "mono/apps/site/node_modules",
                                        "mono/node_modules", "node_modules"}));
    // A folder outside the project is held to the rule too.
    EXPECT_EQ(lookedUp((base_ / "elsewhere").string()), std::vector<std::string>{});
}

}  // namespace
}  // namespace pelorin
