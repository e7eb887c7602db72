/*
 * Checks how the manual import links listed in a project's configuration are put back on its
 * files. The fixture builds one project with script files and a stylesheet; each test lays down
 * links by hand, runs syncManualImportLinks with a configuration, then compares the surviving
 * links and the logged messages. Links made with manual set to false stand for scanned ones, which
 * the sync must leave in place. Expected messages are built from root_, so they hold wherever the
 * fixture puts the project.
 */
#include "model/ManualLinksRestore.h"

#include "model/SyncerTestFixture.h"

namespace pelorin::testing {
namespace {

class ManualLinksTest : public SyncerTest {
protected:
    void SetUp() override {
        SyncerTest::SetUp();
        project = makeProject(false);
        app = addFile(project, "LPFileJS", "/js/app.js", LPFileTypeJavaScript);
        for (const char* name : {"new", "kept", "scanned", "old-manual", "empty", "untouched", "lib"}) {
            files[name] =
                addFile(project, "LPFileJS", std::string("/js/") + name + ".js", LPFileTypeJavaScript);
        }
        sheet = addFile(project, "LPFileSCSS", "/css/site.scss", LPFileTypeSCSS);
    }

    // Call order matters: the tests count on imports() listing links in the order they were made
    // here. Following is switched on for each link, so a sync that turns it off shows.
    LPImportLink* link(LPFile* base, LPFile* linked, std::int64_t type, bool manual) {
        LPImportLink* l = context().insert<LPImportLink>();
        l->setLinkedFile(linked);
        l->setType(type);
        l->setCreatedInApp(manual);
        l->setFollowForSyntaxChecking(true);
        l->setParentProject(project);
        l->setBaseFile(base);
        return l;
    }

    std::vector<LPFile*> importsOf(LPFile* base) {
        std::vector<LPFile*> result;
        // Deleted links are passed over, so the result holds just the surviving targets, in order,
        // ready to compare with a literal list.
        for (LPImportLink* l : base->imports()) {
            if (!l->isDeleted()) result.push_back(l->linkedFile());
        }
        return result;
    }

    LPProject* project = nullptr;
    LPFile* app = nullptr;
    LPFile* sheet = nullptr;
    std::map<std::string, LPFile*> files;
};

TEST_F(ManualLinksTest, TheFileDecidesTheManualLinksOfTheFilesItLists) {
    LPImportLink* scanned = link(app, files["scanned"], 2, false);
    LPImportLink* kept = link(app, files["kept"], 0, true);
    LPImportLink* oldManual = link(app, files["old-manual"], 0, true);
    LPImportLink* emptyManual = link(files["empty"], files["lib"], 1, true);
    LPImportLink* emptyScanned = link(files["empty"], files["new"], 2, false);
    LPImportLink* untouched = link(files["untouched"], files["lib"], 0, true);
    LPImportLink* sheetLink = link(sheet, files["lib"], 0, true);

    std::vector<LPFile*> released;
    const Dict configuration = fixture("manual-links.json");
    ManualLinksRestore::syncManualImportLinks(*project, &configuration,
                                              [&](LPFile& file) { released.push_back(&file); });

    // New at position 0, kept moved to the end (position 99 is clamped), the
    // scanned link left as it was, the unlisted manual link removed.
    EXPECT_EQ(importsOf(app), (std::vector<LPFile*>{files["new"], files["scanned"], files["kept"]}));
    // No link from app to new existed before the sync, so the sync made this one; its false for
    // following cannot come from link(), which sets true.
    LPImportLink* made = app->imports()[0];
    EXPECT_EQ(made->createdInApp(), std::optional<bool>(true));
    EXPECT_EQ(made->followForSyntaxChecking(), std::optional<bool>(false));
    EXPECT_EQ(made->type(), std::optional<std::int64_t>(0));
    EXPECT_EQ(made->parentProject(), project);
    // The same object is checked and its type went from 0 to 1: an entry for an existing manual
    // link updates that link instead of replacing it.
    EXPECT_EQ(kept->type(), std::optional<std::int64_t>(1));
    EXPECT_EQ(kept->followForSyntaxChecking(), std::optional<bool>(true));
    EXPECT_EQ(scanned->type(), std::optional<std::int64_t>(2));
    EXPECT_EQ(scanned->followForSyntaxChecking(), std::optional<bool>(true));
    EXPECT_TRUE(oldManual->isDeleted());
    // Two manual links were removed, yet only old-manual reaches the callback: lib lost its link
    // from empty but is still linked from untouched and the stylesheet.
    EXPECT_EQ(released, std::vector<LPFile*>{files["old-manual"]});

    // An empty list removes the manual links only; unlisted and non-script
    // base files keep theirs.
    EXPECT_TRUE(emptyManual->isDeleted());
    EXPECT_FALSE(emptyScanned->isDeleted());
    EXPECT_FALSE(untouched->isDeleted());
    EXPECT_FALSE(sheetLink->isDeleted());
    EXPECT_EQ(importsOf(sheet), std::vector<LPFile*>{files["lib"]});

    // A listed file the project lacks is logged and takes no place: scanned still ends up second,
    // although the missing entry asked for position 1.
    EXPECT_TRUE(logged("Failed to recreate a manual (drag-drop) import link between baseFile: " + root_.string() +
                       "/js/app.js and linkedFile: " + root_.string() + "/js/missing.js at position: 1"));
    EXPECT_TRUE(logged("\"/../elsewhere/x.js\""));
    EXPECT_TRUE(logged("linkDict for a manual import link was missing one or more key attributes for project at "
                       "path: " + root_.string()));
}

TEST_F(ManualLinksTest, PositionsAreClampedAndPathsCompareExactly) {
    link(app, files["scanned"], 2, false);
    link(app, files["lib"], 2, false);
    LPImportLink* kept = link(app, files["kept"], 0, true);
    // Fills in all four keys, so an entry made here can fail on its path but not on a missing
    // attribute.
    auto entry = [](const char* path, std::int64_t position) {
        return Value(Dict{{"type", 0}, {"linkedFileAbbreviatedPath", path}, {"followForSyntaxChecking", true},
                          {"position", position}});
    };
    const Dict configuration{{"manualImportLinks",
                              Value(Dict{{"/js/app.js", Value(Value::Array{entry("/js/kept.js", -3),
                                                                           entry("/js/NEW.js", 1)})}})}};
    ManualLinksRestore::syncManualImportLinks(*project, &configuration);
    // A negative position means the first place; "/js/NEW.js" is not
    // "/js/new.js" on this file system.
    EXPECT_EQ(importsOf(app), (std::vector<LPFile*>{files["kept"], files["scanned"], files["lib"]}));
    EXPECT_FALSE(kept->isDeleted());
    EXPECT_TRUE(logged("linkedFile: " + root_.string() + "/js/NEW.js"));
}

TEST_F(ManualLinksTest, NothingChangesWithoutAUsableTable) {
    LPImportLink* manual = link(app, files["kept"], 0, true);
    const Dict noKey{};
    const Dict notATable{{"manualImportLinks", Value(Dict{{"/js/app.js", Value("x")}})}};
    // The cast gives the braced list a single element type, which a bare nullptr beside Dict
    // pointers would not allow. The three cases share one link, so it has to survive each pass in
    // turn.
    for (const Dict* configuration : {static_cast<const Dict*>(nullptr), &noKey, &notATable}) {
        ManualLinksRestore::syncManualImportLinks(*project, configuration);
        EXPECT_FALSE(manual->isDeleted());
    }
    EXPECT_TRUE(logs_.empty());
}

}  // namespace
}  // namespace pelorin::testing
