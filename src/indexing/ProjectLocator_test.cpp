/*
 * Exercises the ProjectLocator functions against real folders made under the fixture's path() and
 * projects inserted into its context_. One table-driven test feeds a list of located projects to
 * evaluateAdd and checks the verdict for each kind of overlap. The other tests rename, replace or
 * delete folders and then call locate, whose answer depends on the bookmark bytes kept in the root
 * folder's alias. Where a folder is found again, adopt writes the new place back to the project,
 * and markMissing is the counterpart for one that is gone. The steps within a test build on each
 * other, so their order matters.
 */
#include "indexing/ProjectLocator.h"

#include <cstdlib>
#include <filesystem>

#include "indexing/IndexingLog.h"
#include "indexing/IndexingTestFixture.h"
#include "model/Bookmark.h"
#include "model/Entities.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using ProjectLocator::AddOutcome;
using ProjectLocator::LocatedProject;
using testing::IndexingTest;

// Adds helpers to the indexing fixture for tests whose projects need a folder that really exists.
class ProjectLocatorTest : public IndexingTest {
protected:
    LPProject* made(const std::string& rel, bool framework = false) {
        // The folder must exist before the project is added, since the tests rely on a bookmark
        // taken from it.
        fs::create_directories(path(rel));
        LPProject* p = addProject(path(rel), framework);
        // The display name is the last path component, so "work/site" becomes "site", the name
        // quoted in the expected messages.
        p->setDisplayValue(lastPathComponent(rel));
        return p;
    }
};

TEST_F(ProjectLocatorTest, JudgingAFolderBeingAdded) {
    LPProject* site = made("work/site");
    LPProject* kit = made("work/kit", true);
    LPProject* a = made("many/a");
    LPProject* b = made("many/b");
    LPProject* f1 = made("frames/f1", true);
    LPProject* f2 = made("frames/f2", true);
    // The list is taken once and reused for every row, so no row can influence the next:
    // evaluateAdd only judges and adds nothing.
    std::vector<LocatedProject> all = ProjectLocator::existingProjects(*context_);
    ASSERT_EQ(all.size(), 6u);

    // One folder to judge and the whole outcome expected for it; rows that are not refused expect
    // empty texts.
    struct Row {
        const char* folder;
        bool framework;
        AddOutcome::Kind kind;
        std::vector<LPProject*> projects;
        const char* message;
        const char* details;
        bool help;
    };
    // The rows cover the same folder, a folder inside a project or framework, a folder around
    // some, and one apart from all. "work" holds both the project "site" and the framework "kit":
    // the framework decides, so the answer is a refusal and not a question about replacing "site".
    // "many" as a framework names only "a", although "b" lies in it too. "elsewhere" and the "sub"
    // folders are never created, so a verdict may not depend on the folder existing.
    const Row rows[] = {
        {"work/site", true, AddOutcome::Kind::selectExisting, {}, "", "", false},
        {"work/kit/sub", false, AddOutcome::Kind::refuse, {}, "Cannot Add \"sub\" as a Project",
         "This folder is part of the framework \"kit.\" You may not add part of a framework folder as a project. "
         "To update the contents of the framework folder, click the refresh button.",
         false},
        {"work/site/sub", true, AddOutcome::Kind::refuse, {}, "Cannot Add \"sub\" as a Framework",
         "This folder is part of the project \"site.\" Framework folders must be separate from all projects.", false},
        {"many", false, AddOutcome::Kind::askBeforeReplacing, {a, b}, "", "", false},
        {"frames", true, AddOutcome::Kind::add, {f1, f2}, "", "", false},
        {"work", false, AddOutcome::Kind::refuse, {}, "Cannot Add \"work\" as a Project",
         "This folder contains the framework \"kit.\" You may not add a project that contains a framework folder.",
         true},
        {"many", true, AddOutcome::Kind::refuse, {}, "Cannot Add \"many\" as a Framework",
         "This folder contains the project \"a\". You may not add a framework that contains a project folder.", false},
        {"elsewhere", false, AddOutcome::Kind::add, {}, "", "", false},
    };
    for (const Row& row : rows) {
        // Names the row's folder in a failure, as the expectations are the same lines for every
        // row.
        SCOPED_TRACE(row.folder);
        AddOutcome o = ProjectLocator::evaluateAdd(path(row.folder), row.framework, all);
        EXPECT_EQ(o.kind, row.kind);
        EXPECT_EQ(o.projects, row.projects);
        EXPECT_EQ(o.message, row.message);
        EXPECT_EQ(o.details, row.details);
        EXPECT_EQ(o.offeringHelp, row.help);
    }
    // The table cannot hold this check, because selectExisting reports its project in `existing`
    // and leaves `projects` empty.
    EXPECT_EQ(ProjectLocator::evaluateAdd(path("work/site"), false, all).existing, site);
    // Containment reaches any depth: "work/kit/x/y" is two levels below the framework.
    EXPECT_EQ(ProjectLocator::container(nullptr, path("work/kit/x/y"), all), kit);
    // A project whose folder equals the given one counts as contained, not just those below it.
    EXPECT_EQ(ProjectLocator::projectsContained(nullptr, path("work/site"), all), std::vector<LPProject*>{site});

    auto [message, details] = ProjectLocator::nestedProjectWarning(path("many"), {a, b});
    EXPECT_EQ(message, "Add \"many\" as a Project?");
    EXPECT_EQ(details, "The following projects are subfolders of \"many\" and will be removed if you continue: \"a\", \"b\"");
}

TEST_F(ProjectLocatorTest, FolderMovedWithinItsParentIsFollowed) {
    LPProject* p = made("parent/old");
    // A copy of the bookmark bytes, so that later comparisons show whether the stored ones were
    // rewritten.
    Bytes before = *p->rootFolder()->alias();
    fs::rename(path("parent/old"), path("parent/new"));

    // Listing the folders does not refresh the bookmark; locating does.
    std::vector<LocatedProject> all = ProjectLocator::existingProjects(*context_);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].path, path("parent/new"));
    EXPECT_EQ(*p->rootFolder()->alias(), before);

    ProjectLocator::Location where = ProjectLocator::locate(p);
    // Asserted, not expected, because the next line dereferences presentPath.
    ASSERT_FALSE(where.isMissing());
    EXPECT_EQ(*where.presentPath, path("parent/new"));
    EXPECT_NE(*p->rootFolder()->alias(), before);
    ProjectLocator::adopt(*where.presentPath, p);
    EXPECT_EQ(p->displayValue(), "new");
    EXPECT_EQ(p->rootFolder()->inputFullPath(), path("parent/new"));

    // From here on adopt may still move the project but must leave its name alone: the folder
    // becomes "newer" while the name stays "new".
    p->setDisplayValueWasSetByUser(true);
    fs::rename(path("parent/new"), path("parent/newer"));
    ProjectLocator::adopt(*ProjectLocator::locate(p).presentPath, p);
    EXPECT_EQ(p->displayValue(), "new");
}

// A folder the watcher saw go to another parent (or deeper, or higher) is
// found by its inode there; a folder in its place at the old path is not
// taken for it.
TEST_F(ProjectLocatorTest, FolderSeenMovingAnywhereOnItsDeviceIsFollowed) {
    LPProject* p = made("one/site");
    fs::create_directories(path("two/deeper"));
    fs::rename(path("one/site"), path("two/deeper/site"));
    // Made after the rename, while the moved folder still holds its inode, so this one is bound to
    // have another.
    fs::create_directories(path("one/site"));  // another folder now at the old path
    EXPECT_FALSE(ProjectLocator::isInPlace(p));
    // Plays the watcher's part by reporting the new place; without it locate has only the old
    // parent to search.
    Bookmark::noteLocation(path("two/deeper/site"));

    ProjectLocator::Location where = ProjectLocator::locate(p);
    ASSERT_FALSE(where.isMissing());
    EXPECT_EQ(*where.presentPath, path("two/deeper/site"));
    ProjectLocator::adopt(*where.presentPath, p);
    EXPECT_TRUE(ProjectLocator::isInPlace(p));
    // isInPlace must look at the disk each time: it turns false as soon as the adopted folder is
    // gone.
    fs::remove_all(path("two/deeper/site"));
    EXPECT_FALSE(ProjectLocator::isInPlace(p));
}

// A deleted folder's inode is soon given to a new one: a new folder beside
// where the project was is not the project renamed, and adding it adds it.
TEST_F(ProjectLocatorTest, ANewFolderGivenADeletedProjectsInodeIsNotTheProject) {
    LPProject* p = made("parent/site");
    // Decoded before the folder is deleted, as the inode and birth time to compare with come from
    // here.
    const std::optional<Bookmark> old = Bookmark::decode(*p->rootFolder()->alias());
    ASSERT_TRUE(old);
    // A birth of 0 means none was recorded, and the inode alone could not tell the two folders
    // apart.
    if (old->birth == 0) GTEST_SKIP() << "this file system keeps no birth times";
    fs::remove_all(path("parent/site"));
    std::string reused;
    // Inode reuse is up to the file system, so up to 200 folders are tried. One with another inode
    // is removed again, which leaves at most the matching folder under "parent".
    for (int i = 0; i < 200 && reused.empty(); ++i) {
        const std::string candidate = path("parent/new-" + std::to_string(i));
        fs::create_directories(candidate);
        if (Bookmark::forPath(candidate)->inode == old->inode) reused = candidate;
        else fs::remove(candidate);
    }
    if (reused.empty()) GTEST_SKIP() << "the file system gave the inode to no new folder";

    // Same inode, different birth time: the bookmark must not accept the folder.
    EXPECT_FALSE(old->isAt(reused));
    EXPECT_TRUE(ProjectLocator::locate(p).isMissing());
    AddOutcome outcome = ProjectLocator::evaluateAdd(reused, false, ProjectLocator::existingProjects(*context_));
    EXPECT_EQ(outcome.kind, AddOutcome::Kind::add);
}

TEST_F(ProjectLocatorTest, TrashedMovedAwayAndUnbookmarkedFoldersAreMissing) {
    std::string dataHome = path("data");
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    std::string savedValue = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);

    LPProject* trashed = made("data/Trash/files/p");  // resolves, but lies in the Trash
    EXPECT_TRUE(ProjectLocator::locate(trashed).isMissing());

    LPProject* gone = made("a/p");
    fs::create_directories(path("b"));
    fs::rename(path("a/p"), path("b/p"));  // another parent, unseen: not looked for
    // The empty sink swallows what locate logs for a folder it cannot find; it is reset right
    // afterwards so that later messages are not lost.
    setIndexingLogSink([](const std::string&) {});
    EXPECT_TRUE(ProjectLocator::locate(gone).isMissing());
    setIndexingLogSink({});

    LPProject* bare = made("c/p");
    // Without a bookmark locate has nothing to resolve, even though the folder "c/p" still exists.
    // existingProjects, in contrast, goes on listing the project under its stored path.
    bare->rootFolder()->setAlias(std::nullopt);
    EXPECT_TRUE(ProjectLocator::locate(bare).isMissing());
    bool listed = false;
    for (const LocatedProject& l : ProjectLocator::existingProjects(*context_))
        if (l.project == bare) listed = l.path == path("c/p");
    EXPECT_TRUE(listed);

    // A missing project keeps its root folder, marked invalid, and nothing
    // else.
    LPFolder* css = context_->insert<LPFolder>();
    css->setParentProject(gone);
    css->setParentItem(gone->rootFolder());
    // The file sits inside the css folder, so markMissing is tested on members at two depths.
    LPFile* file = context_->insert<LPFile>();
    file->setParentProject(gone);
    file->setParentItem(css);
    context_->processPendingChanges();
    ProjectLocator::markMissing(gone);
    EXPECT_EQ(gone->rootFolder()->valid(), false);
    EXPECT_TRUE(css->isDeleted());
    EXPECT_TRUE(file->isDeleted());
    // No further processing of changes is asked for, so the members must already be gone from the
    // relation when markMissing returns.
    EXPECT_EQ(gone->memberItems().toVector(), std::vector<LPFilesystemItem*>{gone->rootFolder()});
    EXPECT_FALSE(gone->rootFolder()->isDeleted());

    // The variable belongs to the whole process, so it must be put back for the tests that follow;
    // one that was unset is unset again, not left empty.
    if (saved) ::setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace pelorin
