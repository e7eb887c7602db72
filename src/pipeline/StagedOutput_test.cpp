#include "pipeline/StagedOutput.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// A process id that no process holds now: a child that has ended.
pid_t endedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// An application killed in the middle of a compile leaves its staged files
// beside the output; the next compile of that output clears them away, and
// nothing else.
TEST(StagedOutputTest, StagedFilesLeftByAnEndedProcessGoWhenTheOutputIsStagedAgain) {
    pelorin::testing::TempFolder tempFolder("pelorin-staged-output");
    const fs::path& folder = tempFolder.path();
    const std::string dead = std::to_string(endedProcess());
    const std::string alive = std::to_string(::getppid());
    const std::string self = std::to_string(::getpid());
    struct Entry {
        std::string name;
        bool stays;
    };
    const std::vector<Entry> entries = {
        {".main.css." + dead + "-3.pelorin-tmp", false},
        {".main.css." + dead + "-3.pelorin-tmp.map", false},
        {".main.css." + dead + "-4.pelorin-tmp.css", false},  // staged keeping the output's extension
        {".main.css." + dead + "-4.pelorin-tmp.css.map", false},
        {".main.css.x." + dead + "-4.pelorin-tmp", true},  // "main.css.x"'s
        {".main.css." + alive + "-3.pelorin-tmp", true},      // a running process's
        {".main.css." + self + "-999999.pelorin-tmp", true},  // this process's own
        {".other.css." + dead + "-3.pelorin-tmp", true},      // another output's
        {".main.css." + dead + "-3.css", true},               // another kind of staging
        {".main.css.notes", true},
        {"main.css", true},
    };
    for (const Entry& e : entries) std::ofstream(folder / e.name) << "x";
    {
        StagedOutput staged((folder / "main.css").string());
        for (const Entry& e : entries) EXPECT_EQ(fs::exists(folder / e.name), e.stays) << e.name;
    }
}

std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Putting the output in place replaces whatever was at its name (an earlier
// output keeps its mode; a link is replaced, not followed) and leaves no
// staged file and no earlier output beside it.
TEST(StagedOutputTest, PuttingTheOutputInPlaceReplacesWhatWasThereAndLeavesNothingBeside) {
    enum class Before { nothing, output, link };
    const struct {
        const char* name;
        Before before;
    } cases[] = {
        {"no output yet", Before::nothing}, {"an earlier output", Before::output}, {"a link", Before::link}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pelorin::testing::TempFolder tempFolder("pelorin-staged-output");
        const fs::path folder = tempFolder.path() / "out";
        fs::create_directory(folder);
        const fs::path output = folder / "main.css";
        const fs::path elsewhere = tempFolder.path() / "elsewhere.css";
        std::ofstream(elsewhere) << "not ours";
        if (c.before == Before::output) {
            std::ofstream(output) << "old";
            std::ofstream(output.string() + ".map") << "{\"old\":1}";
            fs::permissions(output, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        } else if (c.before == Before::link) {
            fs::create_symlink(elsewhere, output);
        }

        StagedOutput staged(output.string(), ".pelorin-tmp.css");
        std::ofstream(staged.stagedPath()) << "a{b:c}\n/*# sourceMappingURL=main.css.map */";
        std::ofstream(staged.stagedMapPath()) << "{\"version\":3,\"file\":\"main.css\"}";
        ASSERT_EQ(staged.install(), std::nullopt);

        EXPECT_FALSE(fs::is_symlink(output));
        EXPECT_EQ(contentsOf(output), "a{b:c}\n/*# sourceMappingURL=main.css.map */");
        EXPECT_EQ(contentsOf(output.string() + ".map"), "{\"version\":3,\"file\":\"main.css\"}");
        EXPECT_EQ(contentsOf(elsewhere), "not ours");
        if (c.before == Before::output) {
            EXPECT_EQ(fs::status(output).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        }
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"main.css", "main.css.map"}));
    }
}

// The output's link to its map names the staged map as the tool wrote it,
// percent-encoded or as it is, blanks and all: once in place, it names the
// output's map.
TEST(StagedOutputTest, TheLinkToTheStagedMapNamesTheOutputsMapOnceInPlace) {
    struct Case {
        const char* output;
        const char* ending;  // what the link ends with
        const char* link;    // the link put in place
    };
    const Case cases[] = {
        {"main.css", " */", "main.css.map"},
        {"my sheet.css", " */", "my sheet.css.map"},
        {"my sheet.css", "*/", "my sheet.css.map"},
        {"my sheet.css", "\n", "my sheet.css.map"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.output) + "|" + c.ending);
        pelorin::testing::TempFolder folder("staged-link");
        const fs::path output = folder.path() / c.output;
        StagedOutput staged(output.string(), ".pelorin-tmp.css");
        const std::string stagedMap = fs::path(staged.stagedMapPath()).filename().string();
        std::ofstream(staged.stagedPath()) << "a{b:c}\n/*# sourceMappingURL=" << stagedMap << c.ending;
        std::ofstream(staged.stagedMapPath()) << "{\"version\":3}";
        ASSERT_EQ(staged.install(), std::nullopt);
        std::ifstream in(output);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(text, std::string("a{b:c}\n/*# sourceMappingURL=") + c.link + c.ending);
        EXPECT_TRUE(fs::exists(output.string() + ".map"));
    }
}

// The output's folder swapped for a link leading out of the project while
// the output is staged: the staged files and the output go nowhere through
// the link, and what stands outside stays as it was; a link planted at the
// output's own name is replaced, not written through.
TEST(StagedOutputTest, AFolderSwappedForALinkWhileStagedReceivesNothingThroughIt) {
    pelorin::testing::TempFolder tempFolder("pelorin-staged-swap");
    const fs::path root = tempFolder.path() / "project";
    const fs::path outside = tempFolder.path() / "outside";
    fs::create_directories(root / "css");
    fs::create_directories(outside);
    const auto read = [](const fs::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto outsideNames = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(outside))
            names.push_back(entry.path().filename().string());
        return names;
    };
    const std::string output = (root / "css/r.css").string();
    {
        StagedOutput staged(output, ".pelorin-tmp.css", root.string());
        ASSERT_TRUE(staged.writeStaged("body{}\n", false));
        ASSERT_TRUE(staged.writeStaged("{\"file\":\"x\"}", true));
        fs::rename(root / "css", root / "css-moved");
        fs::create_directory_symlink(outside, root / "css");
        const std::optional<std::string> refused = staged.install();
        ASSERT_TRUE(refused);
        EXPECT_NE(refused->find("was replaced"), std::string::npos) << *refused;
    }
    EXPECT_TRUE(outsideNames().empty()) << ::testing::PrintToString(outsideNames());
    EXPECT_TRUE(fs::is_empty(root / "css-moved"));

    // Put back, with a link at the output's name: the output replaces it.
    fs::remove(root / "css");
    fs::rename(root / "css-moved", root / "css");
    std::ofstream(outside / "victim.css") << "mine";
    fs::create_symlink(outside / "victim.css", output);
    {
        StagedOutput staged(output, ".pelorin-tmp.css", root.string());
        ASSERT_TRUE(staged.writeStaged("body{}\n", false));
        EXPECT_FALSE(staged.install());
    }
    EXPECT_FALSE(fs::is_symlink(output));
    EXPECT_EQ(read(output), "body{}\n");
    EXPECT_EQ(read(outside / "victim.css"), "mine");
}

}  // namespace
}  // namespace pelorin
