#include "platform/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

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

// A write that replaces only what its caller read: the file as read is
// replaced; anything else found at the path (changed, made or removed since)
// is left exactly as it is, and nothing of the write is left beside it. The
// last check sees the file the write replaced, after the new one took its
// place, so a change landing between a check and the rename cannot be lost.
TEST_F(AtomicFileTest, AWriteThatReplacesOnlyWhatWasReadKeepsEveryOtherFile) {
    struct Case {
        const char* what;
        std::optional<std::string> atPath;    // what the path holds when the write comes
        std::optional<std::string> expected;  // what the caller read there
        bool written;
    };
    const Case cases[] = {
        {"the file as read", "read", "read", true},
        {"a file changed since", "changed by hand", "read", false},
        {"no file, and none read", std::nullopt, std::nullopt, true},
        {"a file removed since", std::nullopt, "read", false},
        {"a file made since", "made by hand", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const fs::path file = dir_ / "config.json";
        if (c.atPath) {
            ASSERT_TRUE(AtomicFile::write(file, *c.atPath));
        }
        std::optional<std::string> seenAtPath;
        AtomicFile::Options options;
        options.replacesOnly = [&](const std::optional<fs::path>& replaced) {
            if (fs::exists(file)) seenAtPath = contents(file);
            const std::optional<std::string> found = replaced ? AtomicFile::read(*replaced) : std::nullopt;
            return found == c.expected;
        };
        std::string error;
        bool refused = true;
        EXPECT_EQ(AtomicFile::write(file, "new", options, &error, &refused), c.written) << error;
        EXPECT_EQ(refused, !c.written);
        if (c.written) {
            EXPECT_EQ(contents(file), "new");
        } else if (c.atPath) {
            EXPECT_EQ(contents(file), *c.atPath);
            EXPECT_NE(error.find("changed while it was being written"), std::string::npos) << error;
        } else {
            EXPECT_FALSE(fs::exists(file));
        }
        // Asked last once the new file stood at the path, when it replaced
        // a file.
        if (c.atPath && c.written) {
            EXPECT_EQ(seenAtPath, std::optional<std::string>("new"));
        }
        EXPECT_EQ(entries(), c.written || c.atPath ? std::vector<std::string>{"config.json"}
                                                   : std::vector<std::string>{});
    }
}

// An edit that lands right after the file was found as read (before the
// new file takes its place) is found in what the write replaced, and put
// back whole.
TEST_F(AtomicFileTest, AnEditLandingDuringAWriteThatReplacesOnlyWhatWasReadIsPutBack) {
    const fs::path file = dir_ / "config.json";
    ASSERT_TRUE(AtomicFile::write(file, "read"));
    int asked = 0;
    AtomicFile::Options options;
    options.replacesOnly = [&](const std::optional<fs::path>& replaced) {
        const std::optional<std::string> found = replaced ? AtomicFile::read(*replaced) : std::nullopt;
        if (++asked == 1) {
            std::ofstream(file, std::ios::binary | std::ios::trunc) << "edited meanwhile";
        }
        return found == std::optional<std::string>("read");
    };
    bool refused = false;
    EXPECT_FALSE(AtomicFile::write(file, "new", options, nullptr, &refused));
    EXPECT_TRUE(refused);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(contents(file), "edited meanwhile");
    EXPECT_EQ(entries(), std::vector<std::string>{"config.json"});
}

}  // namespace
}  // namespace pelorin
