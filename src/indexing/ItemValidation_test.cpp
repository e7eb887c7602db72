/*
 * These tests put real files and folders in a project folder, change the disk without telling the
 * model, then run validation and look at the returned disposition bits and the item's own fields.
 * track() makes the disk entry and its item together, with a bookmark taken while the file stands
 * at its first path, and check() validates against a snapshot read at that moment. The order
 * inside a test therefore matters: track, change the disk, check.
 */
#include "indexing/ItemValidation.h"

#include <filesystem>

#include "indexing/FilesystemSnapshot.h"
#include "indexing/IndexingTestFixture.h"
#include "model/Entities.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using FilesystemIndexer::Disposition;
using testing::IndexingTest;

class ItemValidationTest : public IndexingTest {
protected:
    void SetUp() override {
        IndexingTest::SetUp();
        root_ = path("project");
        // Both folders must exist before the tests run: "/src" is the folder check() validates by
        // default, and "/lib" receives moved files, since a rename does not create missing parent
        // folders.
        fs::create_directories(root_ + "/src");
        fs::create_directories(root_ + "/lib");
        project_ = addProject(root_);
    }
    // A file item of the entity for the file at the project-relative path.
    LPFilesystemItem* track(const std::string& entity, const std::string& rel, std::int64_t type) {
        std::string full = root_ + rel;
        // Type 0x10000 makes a folder, other types a one-byte file. A file that is already there
        // keeps its content.
        if (type == 0x10000) fs::create_directories(full);
        else if (!fs::exists(full)) write(full, "x");
        auto* it = static_cast<LPFilesystemItem*>(context_->insertNewObject(entity));
        it->setFileType(fileTypeFromBits(type));
        it->setInputFullPath(full);
        // Taken after the entry exists on disk; the rename tests depend on this bookmark to find
        // the file under its new name.
        it->setAlias(*bookmarkData(full));
        it->setParentProject(project_);
        return it;
    }
    // Validation as the indexer runs it: with a fresh reading of the tree.
    Disposition check(LPFilesystemItem* it, const std::string& folder = "/src") {
        std::optional<FilesystemSnapshot> snapshot = FilesystemSnapshot::read(root_, {}, {});
        return FilesystemIndexer::validate(it, root_, root_ + folder, &*snapshot);
    }
    std::string root_;
    LPProject* project_ = nullptr;
};

TEST_F(ItemValidationTest, RenamesKeepOrReplaceTheItemByKind) {
    struct Row {
        const char* entity;
        std::int64_t type;
        const char* from;
        const char* to;
        int expected;
    };
    // Each row has file names of its own, because the files of earlier rows stay on disk in the
    // shared project. An expected 0 means the item stays as it is.
    const Row rows[] = {
        {"LPFileSCSS", 0x4, "/src/a.scss", "/src/b.scss", 0},
        {"LPFileSCSS", 0x4, "/src/c.scss", "/src/c.less", Disposition::remove},
        {"LPFileOTHER", 0x2000, "/src/notes.txt", "/src/notes.TXT", 0},
        {"LPFileOTHER", 0x2000, "/src/n2.txt", "/src/n2.md", Disposition::remove},
        {"LPFileOTHER", 0x2000, "/src/n3.txt", "/src/n3.log", Disposition::remove},
        {"LPFileSCSS", 0x4, "/src/m.scss", "/lib/m.scss", Disposition::relocate},
        {"LPFileOTHER", 0x2000, "/src/x.txt", "/src/.DS_Store", Disposition::remove},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.to);
        LPFilesystemItem* it = track(row.entity, row.from, row.type);
        fs::rename(root_ + row.from, root_ + row.to);
        EXPECT_EQ(check(it).bits, row.expected);
        // The item's paths follow the file in every row, also in those where the answer is to
        // remove the item.
        EXPECT_EQ(it->inputFullPath(), root_ + row.to);
        EXPECT_EQ(it->inputAbbreviatedPath(), row.to);
        EXPECT_EQ(it->inputFilename(), fs::path(row.to).filename().string());
    }
}

TEST_F(ItemValidationTest, GoneUnbookmarkedAndOutsideItemsAreRemoved) {
    LPFilesystemItem* gone = track("LPFileCSS", "/src/gone.css", 0x10);
    fs::remove(root_ + "/src/gone.css");
    EXPECT_EQ(check(gone).bits, Disposition::remove);

    LPFilesystemItem* bare = track("LPFileCSS", "/src/bare.css", 0x10);
    bare->setAlias(std::nullopt);
    EXPECT_EQ(check(bare).bits, Disposition::remove);

    // The bookmark could still lead to this file, but it now lies beside the project folder
    // instead of in it, so the item goes.
    LPFilesystemItem* out = track("LPFileCSS", "/src/out.css", 0x10);
    fs::rename(root_ + "/src/out.css", path("out.css"));
    EXPECT_EQ(check(out).bits, Disposition::remove);

    LPFilesystemItem* folder = track("LPFolder", "/src/sub", 0x10000);
    fs::remove(root_ + "/src/sub");
    write(root_ + "/src/sub", "now a file");
    // Tests for the one bit and not for equality, so further bits may be set when a folder has
    // turned into a file.
    EXPECT_TRUE(check(folder).contains(Disposition::remove));

    // The counterpart to the cases above: an untouched file with its bookmark gives no bits.
    EXPECT_EQ(check(track("LPFileCSS", "/src/here.css", 0x10)).bits, 0);
}

TEST_F(ItemValidationTest, AnItemFoundOnDiskIsValidAndOneFoundMissingIsNot) {
    LPFilesystemItem* here = track("LPFileCSS", "/src/here.css", 0x10);
    LPFilesystemItem* gone = track("LPFileCSS", "/src/gone.css", 0x10);
    LPFilesystemItem* bare = track("LPFileCSS", "/src/bare.css", 0x10);
    // Set to true first, so that the false expected below can come only from check().
    gone->setValid(true);
    bare->setValid(true);
    bare->setAlias(std::nullopt);
    fs::remove(root_ + "/src/gone.css");
    for (LPFilesystemItem* it : {here, gone, bare}) check(it);
    EXPECT_EQ(here->valid(), true);
    EXPECT_EQ(gone->valid(), false);
    EXPECT_EQ(bare->valid(), false);
}

TEST_F(ItemValidationTest, ShadowFilesAreAlwaysRelocatedWhileTheyExist) {
    write(path("shared/_x.scss"), "$x: 1;");
    auto* shadow = context_->insert<LPFileSCSS>();
    shadow->setFileType(LPFileTypeSCSS);
    shadow->setIsShadowItem(true);
    shadow->setInputFullPath(path("shared/_x.scss"));
    shadow->setAlias(*bookmarkData(path("shared/_x.scss")));
    // The shadow's file lies outside the project folder, yet it is relocated and not removed as
    // long as it exists.
    EXPECT_EQ(check(shadow, "/").bits, Disposition::relocate);
    fs::remove(path("shared/_x.scss"));
    EXPECT_EQ(check(shadow, "/").bits, Disposition::remove);
}

TEST_F(ItemValidationTest, NodeModulesBitFollowsThePath) {
    LPFilesystemItem* it = track("LPFileJS", "/src/a.js", 0x40);
    // A bit set beforehand shows that validation changes one bit and keeps the others: 0x10
    // becomes 0x14 inside the folder, and 0x10 again once the file is back in "/src". The folder's
    // mixed case shows that the name is matched without regard to case.
    it->setAttributeFlags(0x10);
    fs::create_directories(root_ + "/Node_Modules/pkg");
    fs::rename(root_ + "/src/a.js", root_ + "/Node_Modules/pkg/a.js");
    check(it);
    EXPECT_EQ(it->attributeFlags(), 0x14);
    fs::rename(root_ + "/Node_Modules/pkg/a.js", root_ + "/src/a.js");
    check(it);
    EXPECT_EQ(it->attributeFlags(), 0x10);
}

TEST_F(ItemValidationTest, ImageSizesComeFromTheOutputWhenItExists) {
    auto* png = static_cast<LPFilePNG*>(track("LPFilePNG", "/src/a.png", 0x8000));
    write(root_ + "/src/a.png", std::string(10, 'p'));
    png->setOutputFullPath(root_ + "/lib/a.png");
    // No output exists yet, so the size is that of the 10-byte input and the WebP size is 0.
    check(png);
    EXPECT_EQ(png->currentSize(), 10);
    EXPECT_EQ(png->webpCurrentSize(), 0);
    write(root_ + "/lib/a.png", std::string(7, 'o'));
    // The WebP size is read from the file beside the output with the same stem, here 3 bytes
    // against the output's 7.
    write(root_ + "/lib/a.webp", std::string(3, 'w'));
    check(png);
    EXPECT_EQ(png->currentSize(), 7);
    EXPECT_EQ(png->webpCurrentSize(), 3);

    auto* webp = static_cast<LPFileWEBP*>(track("LPFileWEBP", "/src/b.webp", 0x800000));
    write(root_ + "/src/b.webp", std::string(5, 'w'));
    check(webp);
    EXPECT_EQ(webp->currentSize(), 5);
}

TEST_F(ItemValidationTest, ReplacedFileStaysAndItsBookmarkIsRefreshed) {
    LPFilesystemItem* it = track("LPFileCSS", "/src/saved.css", 0x10);
    Bytes before = *it->alias();
    // An editor's safe save: a new file (new inode) under the same name.
    write(root_ + "/src/saved.css.tmp", "new");
    fs::rename(root_ + "/src/saved.css.tmp", root_ + "/src/saved.css");
    // The item stays because a file still stands at its path, although the bookmark was made for
    // the file that was replaced.
    EXPECT_EQ(check(it).bits, 0);
    EXPECT_NE(*it->alias(), before);
    Bytes after = *it->alias();
    EXPECT_EQ(check(it).bits, 0);
    EXPECT_EQ(*it->alias(), after);  // not stale any more: unchanged
}

}  // namespace
}  // namespace pelorin
