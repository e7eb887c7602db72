/*
 * Tests creator links on model items alone: files are added with input and output paths, linking
 * is run over the root folder, and the resulting pointers are compared. Repeating the run after
 * outputs change shows that old links are replaced or cleared, not just added to.
 */
#include "indexing/CreatorLinks.h"

#include "indexing/IndexingTestFixture.h"
#include "model/Entities.h"

namespace pelorin {
namespace {

using testing::IndexingTest;
using Paths = std::vector<std::string>;

// Each test starts with an empty project on a folder of its own, and paths passed to the helpers
// are relative to that folder.
class CreatorLinksTest : public IndexingTest {
protected:
    void SetUp() override {
        IndexingTest::SetUp();
        root_ = path("p");
        std::filesystem::create_directories(root_);
        project_ = addProject(root_);
    }
    // Places the item directly under the root folder whatever its path says, because linking
    // follows the item tree and compares full paths. Without an output the file produces nothing.
    LPFile* add(const char* entity, std::int64_t type, const std::string& rel,
                const std::optional<std::string>& output = std::nullopt) {
        auto* f = static_cast<LPFile*>(context_->insertNewObject(entity));
        f->setFileType(fileTypeFromBits(type));
        f->setInputFullPath(root_ + rel);
        if (output) f->setOutputFullPath(root_ + *output);
        f->setParentProject(project_);
        f->setParentItem(project_->rootFolder());
        return f;
    }
    // The empty function means that the run cannot be cancelled.
    bool link() { return FilesystemIndexer::linkCreators(project_->rootFolder(), {}); }
    std::string root_;
    LPProject* project_ = nullptr;
};

TEST_F(CreatorLinksTest, ProducedPathsByKind) {
    struct Row {
        const char* entity;
        std::int64_t type;
        const char* output;
        Paths expected;
    };
    // The rows cover the three outcomes: output and map only, an added declaration file, and an
    // added WebP copy. A WebP output gets no second WebP entry.
    const Row rows[] = {
        {"LPFileSCSS", 0x4, "/css/main.css", {"/css/main.css", "/css/main.css.map"}},
        {"LPFileTS", 0x80, "/js/app.js", {"/js/app.js", "/js/app.js.map", "/js/app.d.ts"}},
        {"LPFilePNG", 0x8000, "/img/a.png", {"/img/a.png", "/img/a.png.map", "/img/a.webp"}},
        {"LPFileWEBP", 0x800000, "/img/b.webp", {"/img/b.webp", "/img/b.webp.map"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.output);
        LPFile* f = add(row.entity, row.type, "/src/x", std::string(row.output));
        Paths expected;
        for (const std::string& p : row.expected) expected.push_back(root_ + p);
        EXPECT_EQ(FilesystemIndexer::producedPaths(f, fileTypeFromBits(row.type)), expected);
    }
    // Without an output path there is nothing to derive the other paths from, so the list is
    // empty.
    EXPECT_TRUE(FilesystemIndexer::producedPaths(add("LPFileCSS", 0x10, "/a.css"), LPFileTypeCSS).empty());
}

TEST_F(CreatorLinksTest, OutputsPointToTheirSourcesAndFollowChanges) {
    LPFile* sass = add("LPFileSCSS", 0x4, "/src/main.scss", std::string("/css/main.css"));
    LPFile* css = add("LPFileCSS", 0x10, "/css/main.css", std::string("/css/main.css"));  // in place
    LPFile* map = add("LPFileOTHER", 0x2000, "/css/main.css.map");
    // Paths are compared exactly, so the capital M keeps this file from matching the map of
    // main.css.
    LPFile* upper = add("LPFileOTHER", 0x2000, "/css/Main.css.map");  // another file here
    LPFile* shadow = add("LPFileCSS", 0x10, "/css/main.css.map2");
    shadow->setIsShadowItem(true);
    ASSERT_TRUE(link());
    EXPECT_EQ(css->createdByFile(), sass);
    EXPECT_EQ(map->createdByFile(), sass);
    EXPECT_EQ(upper->createdByFile(), nullptr);
    EXPECT_EQ(sass->createdByFile(), nullptr);
    EXPECT_EQ(shadow->createdByFile(), nullptr);

    // The source now writes elsewhere; a second source takes over the map.
    sass->setOutputFullPath(root_ + "/out/main.css");
    // The map's old link no longer fits, as the Sass file now produces /out/main.css.map, and the
    // index offers this file instead.
    LPFile* other = add("LPFileLESS", 0x1, "/src/main.less", std::string("/css/main.css"));
    ASSERT_TRUE(link());
    EXPECT_EQ(map->createdByFile(), other);
    // Now nobody produces /css/main.css or its map, so both links have to be cleared with no
    // replacement.
    sass->setOutputFullPath(root_ + "/out/x.css");
    other->setOutputFullPath(root_ + "/out/y.css");
    ASSERT_TRUE(link());
    EXPECT_EQ(map->createdByFile(), nullptr);
    EXPECT_EQ(css->createdByFile(), nullptr);
}

TEST_F(CreatorLinksTest, CancellationStopsAtAFolder) {
    // The subfolder is needed because cancellation is asked about only on entering one; with files
    // alone the run would return true.
    auto* folder = context_->insert<LPFolder>();
    folder->setFileType(LPFileTypeFolder);
    folder->setParentItem(project_->rootFolder());
    EXPECT_FALSE(FilesystemIndexer::linkCreators(project_->rootFolder(), [] { return true; }));
}

}  // namespace
}  // namespace pelorin
