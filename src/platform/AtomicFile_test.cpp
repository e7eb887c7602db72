#include "platform/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = temp_.path();
    }

    std::string contents(const fs::path& p) { return AtomicFile::read(p).value_or("<unreadable>"); }
    unsigned modeOf(const fs::path& p) {
        struct stat st;
        return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }
    // Everything in the folder: a failed write must leave no temporary behind.
    std::vector<std::string> entries() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    pelorin::testing::TempFolder temp_;
    fs::path dir_;
};

TEST_F(AtomicFileTest, WritesNewFileAndReplacesExisting) {
    fs::path file = dir_ / "settings.plist";
    std::string error;
    ASSERT_TRUE(AtomicFile::write(file, "first", &error)) << error;
    EXPECT_EQ(contents(file), "first");
    ASSERT_TRUE(AtomicFile::write(file, std::string("sec\0ond", 7), &error)) << error;
    EXPECT_EQ(contents(file), std::string("sec\0ond", 7));
    ASSERT_TRUE(AtomicFile::write(file, "", &error)) << error;
    EXPECT_EQ(contents(file), "");
    EXPECT_EQ(entries(), std::vector<std::string>{"settings.plist"});
}

TEST_F(AtomicFileTest, KeepsTheModeOfAnExistingFile) {
    fs::path file = dir_ / "private.json";
    ASSERT_TRUE(AtomicFile::write(file, "a"));
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    ASSERT_TRUE(AtomicFile::write(file, "b"));
    EXPECT_EQ(modeOf(file), 0600u);

    ASSERT_EQ(::chmod(file.c_str(), 0755), 0);
    ASSERT_TRUE(AtomicFile::write(file, "c"));
    EXPECT_EQ(modeOf(file), 0755u);
}

TEST_F(AtomicFileTest, NewFileModeIsHonoured) {
    fs::path file = dir_ / "socket-token";
    AtomicFile::Options options;
    options.newFileMode = 0600;
    ASSERT_TRUE(AtomicFile::write(file, "x", options));
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST_F(AtomicFileTest, InterruptedWriteLeavesTheOldFile) {
    fs::path file = dir_ / "project.pelorin";
    ASSERT_TRUE(AtomicFile::write(file, "old contents"));

    AtomicFile::Options options;
    bool called = false;
    options.beforeRename = [&] {
        called = true;
        return false;  // the process "dies" before the rename
    };
    std::string error;
    EXPECT_FALSE(AtomicFile::write(file, "new contents that never land", options, &error));
    EXPECT_TRUE(called);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(contents(file), "old contents");
    EXPECT_EQ(entries(), std::vector<std::string>{"project.pelorin"});
}

TEST_F(AtomicFileTest, SymlinkAtDestinationIsReplacedNotWrittenThrough) {
    fs::path target = dir_ / "elsewhere.txt";
    ASSERT_TRUE(AtomicFile::write(target, "precious"));
    fs::path link = dir_ / "output.css";
    fs::create_symlink(target, link);

    ASSERT_TRUE(AtomicFile::write(link, "body{}"));
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(contents(link), "body{}");
    EXPECT_EQ(contents(target), "precious");
}

TEST_F(AtomicFileTest, FailuresReportAndLeaveNothingBehind) {
    std::string error;
    EXPECT_FALSE(AtomicFile::write(dir_ / "missing" / "file.txt", "x", &error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;

    fs::create_directory(dir_ / "a-folder");
    error.clear();
    EXPECT_FALSE(AtomicFile::write(dir_ / "a-folder", "x", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(dir_ / "a-folder"));
    EXPECT_EQ(entries(), std::vector<std::string>{"a-folder"});

    EXPECT_FALSE(AtomicFile::read(dir_ / "nothing-here", &error).has_value());
    EXPECT_FALSE(AtomicFile::read(dir_ / "a-folder", &error).has_value());
}

// Readers of a folder recognise the writer's temporary files by name, so
// that they can pass over them; other names are not taken for ours.
TEST_F(AtomicFileTest, TemporaryFilesAreRecognisedByName) {
    fs::path file = dir_ / "config.pelorin3";
    std::string seen;
    AtomicFile::Options options;
    options.beforeRename = [&] {
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename() != "config.pelorin3") seen = e.path().filename();
        return true;
    };
    ASSERT_TRUE(AtomicFile::write(file, "{}", options));
    EXPECT_TRUE(AtomicFile::isTemporaryFileName(seen)) << seen;
    EXPECT_TRUE(AtomicFile::isTemporaryFileNameFor(seen, "config.pelorin3")) << seen;
    EXPECT_FALSE(AtomicFile::isTemporaryFileNameFor(seen, ".config.pelorin3")) << seen;

    struct Case {
        const char* name;
        bool ours;
    } cases[] = {
        {".config.pelorin3.tmp-0a1b2c3d4e", true},
        {"..config.pelorin3.tmp-abcdefghij", true},
        {".main.css.tmp-abcdefghij", true},
        {"config.pelorin3.tmp-abcdefghij", false},   // no leading dot
        {".config.pelorin3.tmp-abcdefghi", false},   // a letter short
        {".config.pelorin3.tmp-abcdefghijk", false}, // a letter over
        {".config.pelorin3.tmp-ABCDEFGHIJ", false},
        {".config.pelorin3.tmp-abcde-ghij", false},
        {".tmp-abcdefghij", false},
        {"notes.tmp", false},
    };
    for (const Case& c : cases) EXPECT_EQ(AtomicFile::isTemporaryFileName(c.name), c.ours) << c.name;
}

TEST_F(AtomicFileTest, CreatesParentFoldersWhenAsked) {
    AtomicFile::Options options;
    options.createParentDirectories = true;
    fs::path file = dir_ / "css" / "deep" / "main.css";
    ASSERT_TRUE(AtomicFile::write(file, "a{}", options));
    EXPECT_EQ(contents(file), "a{}");
}

TEST_F(AtomicFileTest, LargeContentsRoundTrip) {
    std::string big(8 * 1024 * 1024 + 13, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + 7);
    fs::path file = dir_ / "big.bin";
    ASSERT_TRUE(AtomicFile::write(file, big));
    EXPECT_TRUE(contents(file) == big);
}

}  // namespace
}  // namespace pelorin
