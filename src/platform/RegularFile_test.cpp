/*
 * Checks which paths RegularFile accepts, how the size cap works at its edge, and what a move
 * leaves behind. The fixture puts a ten-byte file, a folder, a named pipe and two links into a
 * temporary folder, and the tests read them through RegularFile, the digest function and
 * AtomicFile. A file is also made to grow between opening and reading, to reach the second check
 * of the cap.
 */
#include "platform/RegularFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/AtomicFile.h"
#include "platform/Hash.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using Kind = RegularFileError::Kind;

class RegularFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = temp_.path();
        std::ofstream(dir_ / "file.txt", std::ios::binary) << "0123456789";
        fs::create_directory(dir_ / "folder");
        // No process ever writes to this pipe, so a plain blocking open for reading would hang the
        // test.
        ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
        fs::create_symlink(dir_ / "file.txt", dir_ / "link");
        fs::create_symlink(dir_ / "pipe", dir_ / "link-to-pipe");
    }

    pelorin::testing::TempFolder temp_;
    fs::path dir_;
};

// Whatever is at the path, reading answers at once: a named pipe (with no
// writer) or a device is refused before anything waits on it.
TEST_F(RegularFileTest, OnlyRegularFilesWithinTheCapAreRead) {
    struct Case {
        fs::path path;
        std::uint64_t maxSize;
        bool followLinks;
        std::optional<std::string> contents;
        // Compared only when `contents` is empty; in the rows that succeed the value has no
        // effect.
        Kind kind;
    } cases[] = {
        {dir_ / "file.txt", RegularFile::noSizeLimit, true, "0123456789", Kind::unreadable},
        {dir_ / "file.txt", 10, true, "0123456789", Kind::unreadable},
        {dir_ / "file.txt", 9, true, std::nullopt, Kind::tooLarge},
        {dir_ / "link", RegularFile::noSizeLimit, true, "0123456789", Kind::unreadable},
        {dir_ / "link", RegularFile::noSizeLimit, false, std::nullopt, Kind::symbolicLink},
        {dir_ / "missing", RegularFile::noSizeLimit, true, std::nullopt, Kind::notFound},
        {dir_ / "folder", RegularFile::noSizeLimit, true, std::nullopt, Kind::notRegular},
        {dir_ / "pipe", RegularFile::noSizeLimit, true, std::nullopt, Kind::notRegular},
        {dir_ / "link-to-pipe", RegularFile::noSizeLimit, true, std::nullopt, Kind::notRegular},
        {"/dev/zero", RegularFile::noSizeLimit, true, std::nullopt, Kind::notRegular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string() + (c.followLinks ? "" : " (links refused)"));
        RegularFile::Options options;
        options.maxSize = c.maxSize;
        options.followLinks = c.followLinks;
        RegularFileError error;
        EXPECT_EQ(RegularFile::read(c.path, options, &error), c.contents);
        // The error is looked at only after a failure, since a successful read does not write to
        // it.
        if (!c.contents) {
            EXPECT_EQ(error.kind, c.kind);
            EXPECT_FALSE(error.description().empty());
        }
    }
}

TEST_F(RegularFileTest, DigestsAndWholeReadsRefuseWhatIsNotARegularFile) {
    for (const char* name : {"pipe", "link-to-pipe", "folder"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(sha256HexOfFile(dir_ / name).has_value());
        std::string error;
        EXPECT_FALSE(AtomicFile::read(dir_ / name, &error).has_value());
        // The reason has to survive into AtomicFile's message, so a failure for some other cause
        // does not pass.
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    }
    // The cap is inclusive for digests as well: 10 accepts the ten bytes and 9 refuses them.
    EXPECT_EQ(sha256HexOfFile(dir_ / "file.txt", 10), sha256Hex("0123456789"));
    EXPECT_FALSE(sha256HexOfFile(dir_ / "file.txt", 9).has_value());
}

TEST_F(RegularFileTest, AFileThatGrowsBeyondTheCapWhileItIsReadIsRefused) {
    RegularFile::Options options;
    // The cap lies between the two sizes: 10 bytes pass when the file is opened, and the 13 after
    // the append do not.
    options.maxSize = 12;
    RegularFile file = RegularFile::open(dir_ / "file.txt", options);
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.size(), 10u);
    // The temporary stream is closed at the end of the statement, so the three bytes are in the
    // file before it is read.
    std::ofstream(dir_ / "file.txt", std::ios::app) << "abc";
    RegularFileError error;
    EXPECT_FALSE(file.readAll(&error).has_value());
    EXPECT_EQ(error.kind, Kind::tooLarge);

    RegularFile moved = RegularFile::open(dir_ / "file.txt", RegularFile::Options{});
    RegularFile target = std::move(moved);
    EXPECT_FALSE(moved.isOpen());  // NOLINT(bugprone-use-after-move): the moved-from state is what is tested
    // The moved-to object still reads the whole file, now 13 bytes, because the default options
    // set no cap.
    EXPECT_EQ(target.readAll(), "0123456789abc");
}

}  // namespace
}  // namespace pelorin
