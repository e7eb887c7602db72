/*
 * Runs the path and folder-size helpers against real files, folders and links built in a temporary
 * folder for each test. The cases centre on symbolic links, hidden files and folders that cannot
 * be listed.
 */
#include "shared/FileManagerHelpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

class FileManagerHelpersTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = temp_.path();
    }
    // Creates missing parent folders first, so a test can name a deep path directly; those folders
    // then count as items in the totals.
    void write(const fs::path& p, std::size_t size) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << std::string(size, 'x');
    }
    pelorin::testing::TempFolder temp_;
    fs::path dir_;
};

TEST_F(FileManagerHelpersTest, DirectoryFlag) {
    write(dir_ / "file.txt", 3);
    fs::create_directory(dir_ / "folder");
    fs::create_directory_symlink(dir_ / "folder", dir_ / "link-to-folder");
    fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");

    struct Case {
        const char* name;
        std::optional<bool> flag;
    } cases[] = {
        {"file.txt", false}, {"folder", true}, {"link-to-folder", true},
        {"dangling", false}, {"absent", std::nullopt},
    };
    for (const auto& c : cases) {
        std::string p = (dir_ / c.name).string();
        EXPECT_EQ(directoryFlag(p), c.flag) << c.name;
    }
    EXPECT_EQ(directoryFlag(""), std::nullopt);
}

TEST_F(FileManagerHelpersTest, SizesAndFileCount) {
    fs::create_directory(dir_ / "empty");
    EXPECT_EQ(sizesAndFileCount(dir_ / "empty"), (DirectorySizes{0, 0, 0}));

    write(dir_ / "tree" / "sub" / "a.bin", 5000);
    DirectorySizes one = sizesAndFileCount(dir_ / "tree");
    EXPECT_EQ(one.fileCount, 2u);  // the subfolder and the file
    EXPECT_EQ(one.rawSize, 5000u);
    // Only a lower bound, because the space taken by 5,000 bytes depends on the file system's
    // block size.
    EXPECT_GE(one.allocatedSize, 4096u);

    write(dir_ / "tree" / ".hidden", 10);
    fs::create_symlink(dir_ / "tree" / "sub" / "a.bin", dir_ / "tree" / "link");
    DirectorySizes more = sizesAndFileCount(dir_ / "tree");
    // The four are sub, a.bin, .hidden and link; the link counts as an item though it is not
    // followed.
    EXPECT_EQ(more.fileCount, 4u);
    EXPECT_EQ(more.rawSize, 5010u);  // the link adds no size
}

TEST_F(FileManagerHelpersTest, MissingFolderThrows) {
    EXPECT_THROW(sizesAndFileCount(dir_ / "absent"), fs::filesystem_error);
    // The path exists but cannot be opened as a folder, so the error comes from creating the
    // iterator.
    write(dir_ / "plain-file", 1);
    EXPECT_THROW(sizesAndFileCount(dir_ / "plain-file"), fs::filesystem_error);
}

TEST_F(FileManagerHelpersTest, UnreadableFolderThrows) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not apply to root";
    // The outer folder lists normally and only descending into inner fails, which tests an error
    // in the middle of the walk rather than at its start.
    write(dir_ / "locked" / "inner" / "x", 1);
    ::chmod((dir_ / "locked" / "inner").c_str(), 0);
    EXPECT_THROW(sizesAndFileCount(dir_ / "locked"), fs::filesystem_error);
}

}  // namespace
}  // namespace pelorin
