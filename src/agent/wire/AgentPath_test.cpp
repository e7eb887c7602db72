/*
 * Checks how paths sent by an agent are normalized and where the agent socket lies. The fixture
 * builds a real folder and a symbolic link to it, so that several spellings of one folder can be
 * compared with a single expected text. The socket test changes an environment variable for its
 * duration and puts it back.
 */
#include "agent/wire/AgentPath.h"
#include "agent/wire/AgentSocketPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

class AgentPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected texts are built from this path as it stands, so they hold only if no part
        // of it is itself a symbolic link.
        root_ = temp_.path();
        fs::create_directories(root_ / "real" / "site");
        fs::create_directory_symlink(root_ / "real", root_ / "link");
    }
    pelorin::testing::TempFolder temp_;
    fs::path root_;
};

TEST_F(AgentPathTest, OneFolderNamedInDifferentWaysGivesOneText) {
    const std::string expected = (root_ / "real" / "site").string();
    for (const std::string& input : {(root_ / "link" / "site").string(), (root_ / "real" / "x" / ".." / "site").string(),
                                     (root_ / "real" / "site").string() + "/", (root_ / "real" / "." / "site").string(),
                                     root_.string() + "//real//site"}) {
        SCOPED_TRACE(input);
        EXPECT_EQ(AgentPath::normalized(input), expected);
    }
    // A path that does not exist is still normalised.
    EXPECT_EQ(AgentPath::normalized((root_ / "link" / "missing" / "a.scss").string()),
              (root_ / "real" / "missing" / "a.scss").string());
}

TEST_F(AgentPathTest, TildeAndRelativePaths) {
    const char* home = std::getenv("HOME");
    // Stops here when HOME is unset, because building a std::string from a null pointer is
    // undefined.
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(AgentPath::normalized("~/pelorin-no-such-folder/x"), std::string(home) + "/pelorin-no-such-folder/x");
    // With no leading "/", the text is tidied but not joined to any folder.
    EXPECT_EQ(AgentPath::normalized("a/./b/"), "a/b");
}

// The system reads a path only up to a NUL, which would name another file:
// such a path is never resolved as its first part, so it matches no project.
TEST_F(AgentPathTest, APathHoldingANulIsNotCutThere) {
    const std::string site = (root_ / "real" / "site").string();
    // The explicit lengths keep the NUL, which would otherwise end the literal. The last input
    // also shows that the NUL check comes before "~" is expanded.
    for (const std::string& input : {site + std::string("\0zzz", 4), (root_ / "link" / "site").string() + std::string("\0", 1),
                                     std::string("\0", 1) + site, std::string("~/x\0", 4)}) {
        SCOPED_TRACE(input);
        EXPECT_FALSE(AgentPath::isUsable(input));
        EXPECT_EQ(AgentPath::normalized(input), input);
    }
    EXPECT_TRUE(AgentPath::isUsable(site));
}

TEST(AgentSocketPathTest, LivesInTheDataFolder) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the text that getenv pointed to.
    std::string previous = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
    EXPECT_EQ(AgentSocketPath::directory(), "/tmp/xdg-data/com.mirrowdale.Pelorin3");
    EXPECT_EQ(AgentSocketPath::standard(), "/tmp/xdg-data/com.mirrowdale.Pelorin3/agent.sock");
    // Asking for the socket path must not create its folder.
    EXPECT_FALSE(fs::exists("/tmp/xdg-data/com.mirrowdale.Pelorin3"));
    if (saved) ::setenv("XDG_DATA_HOME", previous.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
}

} // namespace
} // namespace pelorin
