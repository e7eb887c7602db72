/*
 * Runs the folder operations against a real temporary tree holding links that lead inside and
 * outside the project folder. Each test runs twice, once with openat2 enabled and once with the
 * component walk forced, and must see the same results and error codes. One test covers which
 * paths open; the other swaps an opened folder for a link and checks where the writes land.
 */
#include "platform/BeneathFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so comparisons with non-empty text also
// prove that the file exists.
std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The parameter says whether openat2 may be used. SetUp builds `project` with `a/b`, a plain
// `file`, the link `out` to the sibling folder `outside`, and the link `in` to its own `a`.
class BeneathFolderTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        BeneathFolder::setUsesOpenat2ForTesting(GetParam());
        root_ = folder_.path() / "project";
        outside_ = folder_.path() / "outside";
        fs::create_directories(root_ / "a/b");
        // Gives `out/b` a real folder behind the link, so its refusal is due to the link and not
        // to a missing name.
        fs::create_directories(outside_ / "b");
        std::ofstream(root_ / "file") << "x";
        fs::create_directory_symlink(outside_, root_ / "out");
        fs::create_directory_symlink(root_ / "a", root_ / "in");
    }
    // The setting is process-wide and would otherwise carry over into later tests.
    void TearDown() override { BeneathFolder::setUsesOpenat2ForTesting(true); }
    pelorin::testing::TempFolder folder_{"pelorin-beneath"};
    fs::path root_;
    fs::path outside_;
};

// Below the top folder every link is refused, also one leading inside, and
// so are "..", absolute names and a file on the way; missing folders are
// made only when asked, and never through a link.
TEST_P(BeneathFolderTest, OpensFoldersBelowTheTopWithoutFollowingAnyLink) {
    std::error_code error;
    const std::optional<BeneathFolder> top = BeneathFolder::open(root_.string(), error);
    ASSERT_TRUE(top) << error.message();
    struct Case {
        const char* relative;
        bool create;
        std::errc refused;  // std::errc() when it opens
    };
    // The order matters little, as only `a/new/deeper` makes anything. `file/x` asks for creation
    // to show that a file on the way is reported, not replaced.
    const Case cases[] = {
        {"", false, std::errc()},
        {"a/b", false, std::errc()},
        {"./a//b/", false, std::errc()},
        {"a/new/deeper", true, std::errc()},
        {"a/missing", false, std::errc::no_such_file_or_directory},
        {"out", false, std::errc::too_many_symbolic_link_levels},
        {"out/b", false, std::errc::too_many_symbolic_link_levels},
        {"out/made", true, std::errc::too_many_symbolic_link_levels},
        {"in/b", false, std::errc::too_many_symbolic_link_levels},
        {"a/../a", false, std::errc::cross_device_link},
        {"..", false, std::errc::cross_device_link},
        {"/etc", false, std::errc::cross_device_link},
        {"file/x", true, std::errc::not_a_directory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        const std::optional<BeneathFolder> opened =
            BeneathFolder::openBelow(*top, c.relative, c.create, error);
        if (c.refused == std::errc()) {
            EXPECT_TRUE(opened) << error.message();
        } else {
            EXPECT_FALSE(opened);
            // Both ways of opening must report the same code, which holds because a failed openat2
            // call is repeated by the walk.
            EXPECT_EQ(error, std::make_error_code(c.refused)) << error.message();
        }
    }
    EXPECT_TRUE(fs::is_directory(root_ / "a/new/deeper"));
    // `out/made` asked for creation through the link, so a folder here would mean that the link
    // was followed.
    EXPECT_FALSE(fs::exists(outside_ / "made"));
}

// A folder opened before it was swapped for a link keeps receiving the
// writes and renames, the link's target none; a link at a file's name is
// replaced, never written through.
TEST_P(BeneathFolderTest, WritesGoToTheFolderOpenedWhateverStandsAtItsNameLater) {
    std::error_code error;
    const std::optional<BeneathFolder> top = BeneathFolder::open(root_.string(), error);
    ASSERT_TRUE(top);
    std::string name;
    // Opened before the swap below: `b` holds a descriptor of the folder itself, not of its path.
    const std::optional<BeneathFolder> b = BeneathFolder::openParentOf(
        *top, root_.string(), (root_ / "a/b/out.css").string(), false, name, error);
    ASSERT_TRUE(b) << error.message();
    EXPECT_EQ(name, "out.css");
    fs::rename(root_ / "a/b", root_ / "a/b-moved");
    // From here the path `a/b` leads outside, while the opened folder is now named `a/b-moved`.
    fs::create_directory_symlink(outside_ / "b", root_ / "a/b");
    std::ofstream(outside_ / "victim") << "mine";
    fs::create_symlink(outside_ / "victim", root_ / "a/b-moved/linked.css");

    EXPECT_TRUE(b->writeFile("staged", "new", error)) << error.message();
    // Source and target are the same opened folder, so neither name is looked up through the path
    // `a/b`.
    EXPECT_TRUE(b->renameTo("staged", *b, "out.css", error)) << error.message();
    EXPECT_TRUE(b->writeFile("linked.css", "css", error)) << error.message();
    EXPECT_EQ(readText(root_ / "a/b-moved/out.css"), "new");
    EXPECT_EQ(readText(root_ / "a/b-moved/linked.css"), "css");
    // The rename put a regular file in the link's place; `victim` keeping its text below shows
    // that nothing went through the link.
    EXPECT_FALSE(fs::is_symlink(root_ / "a/b-moved/linked.css"));
    EXPECT_EQ(readText(outside_ / "victim"), "mine");
    // Any write that resolved `a/b` by path again would have left a file here.
    EXPECT_TRUE(fs::is_empty(outside_ / "b"));
    // A link is never read through either.
    fs::create_symlink(outside_ / "victim", root_ / "a/b-moved/reads");
    EXPECT_FALSE(b->readFile("reads"));

    // Outside the top folder, nothing is opened.
    EXPECT_FALSE(
        BeneathFolder::openParentOf(*top, root_.string(), (outside_ / "x.css").string(), true, name, error));
    // Creation was allowed in this call, yet a path outside the top is refused before any folder
    // is opened.
    EXPECT_EQ(error, std::errc::cross_device_link);
}

// On a kernel without openat2 the first variant falls back to the walk as well, so both still pass
// there.
INSTANTIATE_TEST_SUITE_P(Resolution, BeneathFolderTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Openat2") : std::string("ComponentWalk");
                         });

}  // namespace
}  // namespace pelorin
