/*
 * Exercises bookmarks against real files in temporary folders: identity across renames, the noted
 * places, and the two byte forms. The decoding tests edit encoded bytes at fixed offsets, so a
 * change of the layout has to be followed here.
 */
#include "model/Bookmark.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace pelorin {
namespace {

namespace fs = std::filesystem;

TEST(BookmarkTest, RecordsWhereAnItemIsAndRoundTrips) {
    pelorin::testing::TempFolder tempFolder("pelorin-bookmark");
    const fs::path& dir = tempFolder.path();
    std::ofstream(dir / "f.txt") << "x";
    // The link points at f.txt, yet its bookmark must describe the link itself; following it would
    // report a file.
    fs::create_symlink(dir / "f.txt", dir / "link");
    struct Case {
        fs::path path;
        Bookmark::Kind kind;
    };
    for (const Case& c : {Case{dir, Bookmark::Kind::Folder}, Case{dir / "f.txt", Bookmark::Kind::File},
                          Case{dir / "link", Bookmark::Kind::SymbolicLink}}) {
        SCOPED_TRACE(c.path);
        auto b = Bookmark::forPath(c.path.string());
        ASSERT_TRUE(b);
        EXPECT_EQ(b->kind, c.kind);
        EXPECT_NE(b->inode, 0u);
        EXPECT_EQ(b->path, c.path.string());
        // Compares every field, the birth included, whether or not the file system keeps one.
        EXPECT_EQ(Bookmark::decode(b->encode()), b);
    }
    // The inode stays with the file when it is renamed.
    auto before = Bookmark::forPath((dir / "f.txt").string());
    fs::rename(dir / "f.txt", dir / "g.txt");
    EXPECT_EQ(Bookmark::forPath((dir / "g.txt").string())->inode, before->inode);
    EXPECT_FALSE(Bookmark::forPath((dir / "f.txt").string()));
}

// Where an item was seen to go is the answer only while the item there is
// still the same one.
TEST(BookmarkTest, NotedLocationsAnswerOnlyForTheSameItem) {
    pelorin::testing::TempFolder tempFolder("pelorin-bookmark-noted");
    const fs::path& dir = tempFolder.path();
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    std::ofstream(dir / "a/f.txt") << "x";
    auto f = Bookmark::forPath((dir / "a/f.txt").string());
    auto folder = Bookmark::forPath((dir / "a").string());
    ASSERT_TRUE(f && folder);
    // Making a bookmark does not note a place; only noteLocation does.
    EXPECT_FALSE(Bookmark::notedLocation(f->device, f->inode));

    fs::rename(dir / "a/f.txt", dir / "b/f.txt");
    Bookmark::noteLocation((dir / "b/f.txt").string());
    // Noting a path with no item must change nothing, so the place noted just before still
    // answers.
    Bookmark::noteLocation((dir / "nothing-here").string());
    EXPECT_EQ(Bookmark::notedLocation(f->device, f->inode), (dir / "b/f.txt").string());
    EXPECT_TRUE(f->isAt((dir / "b/f.txt").string()));
    EXPECT_FALSE(f->isAt((dir / "a/f.txt").string()));
    EXPECT_FALSE(folder->isAt((dir / "b/f.txt").string()));

    // Moved on unseen: the old note no longer answers.
    fs::rename(dir / "b/f.txt", dir / "a/g.txt");
    // The table still holds b/f.txt, but nothing is there now, and the check on the disk turns the
    // note down.
    EXPECT_FALSE(Bookmark::notedLocation(f->device, f->inode));
    // Another item at the noted path is not the bookmarked one.
    Bookmark::noteLocation((dir / "a/g.txt").string());
    fs::remove(dir / "a/g.txt");
    std::ofstream(dir / "a/g.txt") << "y";
    // The file system may give the freed inode to the new file at once. notedLocation compares
    // device and inode only and would then answer, so the expectation holds only when the numbers
    // differ.
    if (Bookmark::forPath((dir / "a/g.txt").string())->inode != f->inode) {
        EXPECT_FALSE(Bookmark::notedLocation(f->device, f->inode));
    }
}

TEST(BookmarkTest, DecodeRejectsWhatIsNotABookmark) {
    // The path ends in a two-byte UTF-8 character, so its length is counted in bytes: five here.
    Bookmark b{7, 9, Bookmark::Kind::File, "/a/\xC3\xBC"};
    Bytes good = b.encode();
    Bytes badMagic = good;
    badMagic[0] = 'X';
    Bytes badVersion = good;
    // Byte 4 is the version, and 3 is neither of the two forms that are read.
    badVersion[4] = 3;
    Bytes badKind = good;
    // The kind follows magic (4), version (1), device (8) and inode (8), hence byte 21; its
    // highest valid value is 3.
    badKind[21] = 9;
    // One byte short or one too many: the stored path length no longer agrees with what follows
    // the header.
    Bytes truncated(good.begin(), good.end() - 1);
    Bytes trailing = good;
    trailing.push_back(0);
    for (const Bytes& bytes : {Bytes{}, badMagic, badVersion, badKind, truncated, trailing})
        EXPECT_FALSE(Bookmark::decode(bytes));
    EXPECT_EQ(Bookmark::decode(good), b);
}

// Stores written before bookmarks kept a birth hold the first form: it is
// still read, with the birth unknown.
TEST(BookmarkTest, TheFormWithoutABirthIsStillRead) {
    Bookmark b{7, 9, Bookmark::Kind::Folder, "/site", 1234};
    Bytes v2 = b.encode();
    // The first 22 bytes, up to and including the kind, are the same in both forms. Bytes 22 to 29
    // hold the birth and are left out; the path length and path follow from byte 30.
    Bytes v1(v2.begin(), v2.begin() + 22);
    v1[4] = 1;
    v1.insert(v1.end(), v2.begin() + 30, v2.end());
    std::optional<Bookmark> read = Bookmark::decode(v1);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->path, "/site");
    EXPECT_EQ(read->inode, 9u);
    EXPECT_EQ(read->birth, 0u);
    EXPECT_EQ(Bookmark::decode(v2), b);
}

}  // namespace
}  // namespace pelorin
