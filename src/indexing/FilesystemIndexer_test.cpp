/*
 * Runs the indexer over real folders: a test copies a fixture folder, often edits it on disk, runs
 * the index and compares the project's items, counts, icon or log lines with what it expects.
 * `item` and `file` look items up by absolute path, while skip rules and configuration entries use
 * names or project-relative paths. Several tests index twice, because a move, a deletion or a
 * newly skipped folder shows only against items that an earlier run made. The ItemCounts test at
 * the end touches no disk and checks which field a kind or category raises.
 */
#include "indexing/FilesystemIndexer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "indexing/IndexingLog.h"
#include "indexing/IndexingTestFixture.h"
#include "model/Entities.h"
#include "platform/store/PersistentStore.h"
#include "shared/Languages.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using FilesystemIndexer::ItemCounts;
using testing::IndexingTest;

// Adds nothing to the base class, which supplies the context, the scratch folder and the helpers;
// it only gives these tests their own suite name.
class FilesystemIndexerTest : public IndexingTest {};

// Maps a count that was never set to -1, so it cannot pass for a real zero. The values are placed
// by position and must stay in the field order of ItemCounts: total, folders, scripts, images,
// stylesheets, pages, other.
ItemCounts countsOf(LPProject* p) {
    return ItemCounts{p->countAllItems().value_or(-1), p->countFolders().value_or(-1),
                      p->countScripts().value_or(-1),  p->countImages().value_or(-1),
                      p->countStylesheets().value_or(-1), p->countPages().value_or(-1),
                      p->countOther().value_or(-1)};
}

TEST_F(FilesystemIndexerTest, PlainSiteIndexesEveryFileWithItsKindAndAction) {
    std::string root = copyFixture("plain");
    LPProject* project = addProject(root);
    ASSERT_TRUE(index(project));

    struct Row {
        const char* path;
        const char* entity;
        // Left empty where the test makes no claim about the output action.
        std::optional<std::int64_t> action;
    };
    const Row rows[] = {
        {"/index.html", "LPFileOTHER", {}},
        {"/about.md", "LPFileMARKDOWN", {}},
        {"/package.json", "LPFileJSON", 2},  // manifests are copied
        {"/.babelrc", "LPFileOTHER", 1},     // tool configurations are not processed
        {"/css/style.css", "LPFileCSS", 1},  // the CSS defaults ignore plain CSS
        {"/js/app.js", "LPFileJS", {}},
        {"/img/logo.png", "LPFilePNG", {}},
        {"/apple-touch-icon.png", "LPFilePNG", {}},
        {"/css", "LPFolder", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        LPFilesystemItem* it = item(root + row.path);
        ASSERT_NE(it, nullptr);
        EXPECT_EQ(it->entity().name(), row.entity);
        EXPECT_EQ(it->inputAbbreviatedPath(), row.path);
        EXPECT_EQ(it->parentProject(), project);
        if (row.action) {
            EXPECT_EQ(it->outputAction(), *row.action);
        }
        EXPECT_TRUE(it->alias().has_value());
        EXPECT_EQ(it->valid(), true);  // found on disk
    }
    EXPECT_EQ(project->rootFolder()->valid(), true);
    // JSON counts as other, when its item is made as when it is found again.
    EXPECT_EQ(countsOf(project), (ItemCounts{12, 3, 1, 3, 1, 1, 3}));
    EXPECT_EQ(project->iconImageName(), "/apple-touch-icon.png");
    // The total of 12 less the 3 folders leaves 9: ordinary new folders do not enter this list.
    EXPECT_EQ(project->itemsToProcessAfterRefreshing().size(), 9u);  // new files

    // A second run must set the counts afresh and not add to them, so the total stays 12 and does
    // not become 24.
    ASSERT_TRUE(index(project));
    EXPECT_EQ(countsOf(project), (ItemCounts{12, 3, 1, 3, 1, 1, 3}));
}

TEST_F(FilesystemIndexerTest, UserChosenIconIsKept) {
    std::string root = copyFixture("plain");
    LPProject* project = addProject(root);
    project->setIconImageName(std::string("brackets_blue"));
    // The fixture holds a touch icon that the run would otherwise choose, as the test before this
    // one shows. This flag is what keeps the name set above.
    project->setIconImageWasSetByUser(true);
    ASSERT_TRUE(index(project));
    EXPECT_EQ(project->iconImageName(), "brackets_blue");
}

TEST_F(FilesystemIndexerTest, ReindexingAnUnchangedProjectWritesNothing) {
    std::string root = copyFixture("plain");
    fs::path storeFile = scratch_ / "store.sqlite";
    std::shared_ptr<PersistentStore> store =
        PersistentStore::open(storeFile, projectObjectModel(), PersistentStore::Mode::Migrate);
    // Replaces the fixture's context with one backed by a file, since the test has to drop all
    // objects in memory and load them again.
    context_ = ObjectContext::makeMain(store);
    ASSERT_TRUE(context_);
    // The context was just replaced, so the groups of type 0 and 1 are put into the new one before
    // a project is added.
    for (int type : {0, 1}) context_->insert<LPGroup>()->setGroupType(type);
    LPProject* project = addProject(root);
    ASSERT_TRUE(index(project));
    // Runs again before the save, so that anything a repeated run still changes is stored too. The
    // check below then concerns only a run on reloaded, unchanged data.
    ASSERT_TRUE(index(project));
    std::string error;
    ASSERT_TRUE(context_->save(&error)) << error;

    // A fresh main context from the file, as after a restart.
    context_ = ObjectContext::makeMain(store);
    // The old pointer belongs to the context just replaced and must not be used again. Only one
    // project was saved, so the first one fetched is the right one.
    project = dynamic_cast<LPProject*>(context_->fetchAll("LPProject").front());
    ASSERT_TRUE(index(project));
    EXPECT_FALSE(context_->hasChanges());
}

TEST_F(FilesystemIndexerTest, MovedFileKeepsItsItemAndRenamedKindIsReplaced) {
    std::string root = copyFixture("plain");
    LPProject* project = addProject(root);
    ASSERT_TRUE(index(project));
    LPFile* style = file(root + "/css/style.css");
    LPFile* app = file(root + "/js/app.js");
    ASSERT_TRUE(style && app);
    // Taken before the move, so that the item found at the new path can be shown to be the same
    // object and not a new one with equal values.
    ObjectID styleID = style->objectID();
    // The first run listed these items as new. Without emptying the list, the later check that the
    // moved file is listed would pass even if the second run had not added it. The loop goes over
    // the result of toVector() because it removes from the list itself.
    for (LPFilesystemItem* i : project->itemsToProcessAfterRefreshing().toVector())
        project->removeItemsToProcessAfterRefreshingObject(i);

    // The first rename changes only the folder, so the item is kept and gets a new parent. The
    // second changes the kind from JS to TS, which is a different entity, so the old item is
    // deleted and another one made.
    fs::rename(root + "/css/style.css", root + "/js/style.css");
    fs::rename(root + "/js/app.js", root + "/js/app.ts");
    ASSERT_TRUE(index(project));

    LPFile* moved = file(root + "/js/style.css");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->objectID(), styleID);
    EXPECT_EQ(moved->parentItem(), item(root + "/js"));
    EXPECT_EQ(moved->inputAbbreviatedPath(), "/js/style.css");
    EXPECT_TRUE(project->itemsToProcessAfterRefreshing().contains(moved));
    EXPECT_EQ(file(root + "/css/style.css"), nullptr);

    LPFile* ts = file(root + "/js/app.ts");
    ASSERT_NE(ts, nullptr);
    EXPECT_EQ(ts->entity().name(), "LPFileTS");
    EXPECT_TRUE(app->isDeleted());
}

TEST_F(FilesystemIndexerTest, SkippedForbiddenAndLinkedFoldersAreNotWalked) {
    std::string root = copyFixture("skipped");
    fs::create_directories(root + "/.git/objects");
    write(root + "/.git/HEAD", "ref: refs/heads/main\n");
    write(root + "/src/.DS_Store", "x");
    write(root + "/.sass-cache/0a1b/site.scss", "a {}");
    write(root + "/config.pelorin3", "{}");
    // Temporary files of our atomic writes, and a name that only looks alike.
    write(root + "/.config.pelorin3.tmp-abcdefghij", "{");
    write(root + "/src/.site.css.tmp-0123456789", "a {");
    // Differs from the name above only by the missing leading dot, so it counts as an ordinary
    // file and gets an item.
    write(root + "/src/site.css.tmp-0123456789", "a {");
    fs::create_directory_symlink(root + "/src", root + "/linked-src");
    // This link points back at the project root, so a walk that followed it would never end.
    fs::create_directory_symlink(root, root + "/src/loop");
    fs::create_directories(root + "/src/dist");
    write(root + "/src/dist/d.css", "d {}");

    std::vector<std::string> lines;
    setIndexingLogSink([&](const std::string& line) { lines.push_back(line); });
    LPProject* project = addProject(root);
    // Covers the parsing of the setting: names are trimmed and lower-cased, and the blank entry
    // between the commas is dropped. The active build folder follows as "/build", a
    // project-relative path and not a bare name.
    project->settings()->setSkippedFoldersString(std::string(" Vendor , ,node_modules "));
    project->settings()->setBuildFolderActive(true);
    project->settings()->setBuildFolderName(std::string("build"));
    EXPECT_EQ(FilesystemIndexer::skippedFolderNames(project, root),
              (std::vector<std::string>{"vendor", "node_modules", "/build"}));
    ASSERT_TRUE(index(project));
    setIndexingLogSink({});

    EXPECT_EQ(item(root + "/.git"), nullptr);
    EXPECT_EQ(item(root + "/src/.DS_Store"), nullptr);
    EXPECT_EQ(item(root + "/.sass-cache"), nullptr);
    EXPECT_EQ(item(root + "/.sass-cache/0a1b/site.scss"), nullptr);
    EXPECT_EQ(item(root + "/config.pelorin3"), nullptr);
    EXPECT_EQ(item(root + "/.config.pelorin3.tmp-abcdefghij"), nullptr);
    EXPECT_EQ(item(root + "/src/.site.css.tmp-0123456789"), nullptr);
    EXPECT_NE(item(root + "/src/site.css.tmp-0123456789"), nullptr);
    EXPECT_EQ(item(root + "/linked-src"), nullptr);
    EXPECT_EQ(item(root + "/linked-src/site.css"), nullptr);
    EXPECT_NE(file(root + "/src/site.css"), nullptr);
    EXPECT_NE(file(root + "/src/dist/d.css"), nullptr);  // "/build" names only the top folder

    auto* vendor = dynamic_cast<LPFolder*>(item(root + "/Vendor"));
    auto* build = dynamic_cast<LPFolder*>(item(root + "/build"));
    ASSERT_TRUE(vendor && build);
    // A skipped folder still gets an item of its own, but nothing below it does.
    EXPECT_EQ(vendor->shouldIndex(), false);
    EXPECT_EQ(vendor->outputAction(), 1);
    EXPECT_EQ(build->shouldIndex(), false);
    EXPECT_EQ(item(root + "/Vendor/deep"), nullptr);
    EXPECT_EQ(item(root + "/build/out.css"), nullptr);
    // Unlike an ordinary new folder, a new skipped folder is listed for processing.
    EXPECT_TRUE(project->itemsToProcessAfterRefreshing().contains(vendor));
    // Skipped folders count; src, dist, Vendor and build; the two links are only logged.
    EXPECT_EQ(project->countFolders(), 4);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("Symlink found at: ", 0) == 0; }),
              2);
}

TEST_F(FilesystemIndexerTest, SkippedFolderActionFollowsEntryThenUserThenName) {
    std::string root = copyFixture("skipped");
    fs::create_directories(root + "/node_modules/pkg");
    write(root + "/node_modules/pkg/index.js", "1");
    LPProject* project = addProject(root);
    ASSERT_TRUE(index(project));
    // With no configuration entry and no user choice the folder's name decides: node_modules gets
    // 2, whereas Vendor in the test above gets 1.
    EXPECT_EQ(item(root + "/node_modules")->outputAction(), 2);
    EXPECT_EQ(dynamic_cast<LPFolder*>(item(root + "/node_modules"))->shouldIndex(), false);

    // A folder that becomes skipped loses its children at the end of the run.
    LPFilesystemItem* src = item(root + "/src");
    ASSERT_FALSE(src->childItems().empty());
    LPFilesystemItem* site = item(root + "/src/site.css");
    // Action 0 differs from the 1 and 2 that the name rule gave in these tests, so finding 0 after
    // the run shows that the user's choice was kept.
    src->setOutputAction(0);
    src->setOutputFlags(1);  // chosen by the user
    project->settings()->setSkippedFoldersString(std::string("src, node_modules"));
    ASSERT_TRUE(index(project));
    EXPECT_TRUE(site->isDeleted());
    EXPECT_TRUE(src->childItems().empty());
    EXPECT_EQ(src->outputAction(), 0);

    // The key is the project-relative path and "oA" holds the output action. The user's 0 is still
    // set on the folder, so a result of 2 shows that the entry outranks it.
    Value::Dictionary files{{"/src", Value(Value::Dictionary{{"oA", Value(2)}})}};
    Value::Dictionary config{{"files", Value(files)}};
    // Called directly in order to pass a configuration; the empty function means that the run has
    // no cancel check.
    ASSERT_TRUE(FilesystemIndexer::syncToFilesystem(project, &config, {}));
    EXPECT_EQ(src->outputAction(), 2);
}

TEST_F(FilesystemIndexerTest, FileMovedIntoSkippedFolderIsDeleted) {
    std::string root = copyFixture("skipped");
    LPProject* project = addProject(root);
    project->settings()->setSkippedFoldersString(std::string("vendor"));
    ASSERT_TRUE(index(project));
    LPFile* site = file(root + "/src/site.css");
    ASSERT_NE(site, nullptr);
    // The setting says "vendor" and the folder is "Vendor", so the match ignores case. The file
    // still exists, but its new place is not walked, so its item is deleted and not re-homed.
    fs::rename(root + "/src/site.css", root + "/Vendor/site.css");
    ASSERT_TRUE(index(project));
    EXPECT_TRUE(site->isDeleted());
}

TEST_F(FilesystemIndexerTest, EmptiedRootKeepsOnlyTheRootFolder) {
    std::string root = copyFixture("plain");
    LPProject* project = addProject(root);
    ASSERT_TRUE(index(project));
    for (const auto& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
    // The root folder itself still exists, so the run succeeds; a missing root makes it fail, as a
    // later test shows.
    ASSERT_TRUE(index(project));
    // All zeros means that the counts were really written, as unset ones would read -1, and that
    // the root folder is not counted.
    EXPECT_EQ(countsOf(project), ItemCounts{});
    ASSERT_EQ(project->memberItems().size(), 1u);
    EXPECT_EQ(project->memberItems()[0], project->rootFolder());
}

TEST_F(FilesystemIndexerTest, FrameworkTakesOnlyItsKindsAndIgnoresThem) {
    std::string root = copyFixture("partials");
    write(root + "/README.md", "# r");
    // The second argument makes this project a framework. The Markdown and JSON files then get no
    // item, and the SCSS file gets one with action 1.
    LPProject* framework = addProject(root, true);
    ASSERT_TRUE(index(framework));
    EXPECT_EQ(item(root + "/README.md"), nullptr);
    EXPECT_EQ(item(root + "/package.json"), nullptr);
    LPFile* main = file(root + "/scss/main.scss");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->outputAction(), 1);
}

TEST_F(FilesystemIndexerTest, CancelledWalkReportsFailure) {
    std::string root = copyFixture("plain");
    LPProject* project = addProject(root);
    int polls = 0;
    // The first two polls answer false and the third answers true, so the run is stopped after it
    // has begun and not at its start.
    EXPECT_FALSE(FilesystemIndexer::syncToFilesystem(project, nullptr, [&] { return ++polls > 2; }));
}

TEST_F(FilesystemIndexerTest, UnreadableRootFailsTheWalkWithItsMessage) {
    std::string root = copyFixture("plain");
    LPProject* project = addProject(root);
    // Removed only after the project was added, so the run meets a project whose folder is gone.
    fs::remove_all(root);
    std::vector<std::string> lines;
    setIndexingLogSink([&](const std::string& line) { lines.push_back(line); });
    EXPECT_FALSE(index(project));
    setIndexingLogSink({});
    // Stops the test here if lines are missing, since the checks below index into the vector. The
    // read error must come first and the message about the whole walk second.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Could not read the contents of " + root + ": ", 0), 0u);
    EXPECT_EQ(lines[1], "An error occurred while establishing current child items in this project: " + root);
}

TEST(ItemCounts, CountsByTypeAndCategory) {
    // Every kind of the table, each once: five stylesheets, four scripts,
    // five pages, five images; JSON, other files, folders, HTML and the
    // kinds that are no item count as other.
    ItemCounts c;
    // count() raises neither the total nor the folders field: both stay 0 although the table
    // includes folders, which land in other.
    for (const FileTypeRow& row : fileTypeRows()) c.count(row.type);
    EXPECT_EQ(c, (ItemCounts{0, 0, 4, 5, 5, 5, 7}));
    ItemCounts some;
    // Eleven types give 2 + 2 + 2 + 2 + 3 = 11, so each raises exactly one field.
    for (std::int64_t t : {0x1, 0x10, 0x20, 0x40000, 0x100, 0x1000, 0x4000, 0x800000, 0x80000, 0x2000, 0x1000000})
        some.count(fileTypeFromBits(t));
    EXPECT_EQ(some, (ItemCounts{0, 0, 2, 2, 2, 2, 3}));
    ItemCounts d;
    // Categories 1 to 5 raise one field each; 0, -1 and 9 lie outside the range and change
    // nothing, so other stays at 1.
    for (int cat : {0, 1, 2, 3, 4, 5, -1, 9}) d.countCategory(cat);
    EXPECT_EQ(d, (ItemCounts{0, 0, 1, 1, 1, 1, 1}));
}

}  // namespace
}  // namespace pelorin
