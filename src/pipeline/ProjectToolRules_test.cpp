/*
 * Checks which paths a project's tools may read, write or only read, and how narrowing a run's
 * environment shrinks that set. The fixture builds a small project on disk, because rules take in
 * only paths that exist. Each test then makes rules with `of`; the narrowing test also carries
 * them through an environment map in encoded form, narrows a copy and decodes the result to
 * compare its lists.
 */
#include "pipeline/ProjectToolRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// Compares whole path strings without resolving links or dots, so the expected path must be
// spelled exactly as the rules spell it.
bool holds(const std::vector<std::string>& paths, const fs::path& path) {
    return std::find(paths.begin(), paths.end(), path.string()) != paths.end();
}

// A project with version control, its settings file and an editor's
// settings at its top, and an output folder of its own.
class ProjectToolRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The rules hold real paths, so the root is resolved too; otherwise a temporary folder
        // reached through a link would make each comparison with `holds` fail.
        root_ = fs::canonical(folder_.path());
        fs::create_directories(root_ / "proj/.git/hooks");
        fs::create_directories(root_ / "proj/.vscode");
        fs::create_directories(root_ / "proj/build");
        fs::create_directories(root_ / "scratch");
        std::ofstream(root_ / "proj/config.pelorin3") << "settings\n";
        std::ofstream(root_ / "proj/.envrc") << "";
        std::ofstream(root_ / "proj/index.pug") << "p page\n";
    }

    ToolRules rulesOf(const std::map<std::string, std::string>& environment) const {
        // `at` throws when the variable is missing, so a lost rule set fails the test instead of
        // being decoded as an empty one.
        return ToolRules::decoded(environment.at(ToolRules::kVariable));
    }

    const pelorin::testing::TempFolder folder_{"pelorin-project-tool-rules"};
    fs::path root_;
};

TEST_F(ProjectToolRulesTest, AProjectsToolsReadItAndKeepItsVersionControlAndSettingsAsTheyAre) {
    const ToolRules rules = ProjectToolRules::of({}, (root_ / "proj").string(), {}, root_ / "scratch");
    EXPECT_TRUE(holds(rules.readable, root_ / "proj"));
    EXPECT_TRUE(holds(rules.writable, root_ / "proj"));
    for (const char* kept : {".git", ".vscode", ".envrc", "config.pelorin3"})
        EXPECT_TRUE(holds(rules.readOnly, root_ / "proj" / kept)) << kept;
    // An ordinary source file stays changeable; only the version control and settings entries are
    // held back.
    EXPECT_FALSE(holds(rules.readOnly, root_ / "proj/index.pug"));
}

// A run's tool writes only into its outputs' folders and its own scratch
// folder, which is its home too; it still reads its project, and what names
// the desktop or the session is gone from its environment.
TEST_F(ProjectToolRulesTest, ARunsToolIsNarrowedToItsOutputsAndItsOwnScratchFolder) {
    std::map<std::string, std::string> environment{{"HOME", "/home/someone"},
                                                   {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1/bus"},
                                                   {"XDG_RUNTIME_DIR", "/run/user/1"},
                                                   {"DISPLAY", ":0"},
                                                   {"SSH_AUTH_SOCK", "/tmp/agent"},
                                                   {"XDG_DATA_HOME", "/home/someone/.local/share"},
                                                   {"PATH", "/usr/bin"}};
    // The encoded rules are put in directly instead of through `give`, which leaves the
    // environment without rules where the kernel keeps none.
    environment[ToolRules::kVariable] =
        ProjectToolRules::of({}, (root_ / "proj").string(), {}, root_ / "scratch").encoded();
    fs::create_directories(root_ / "scratch/run");

    // `narrow` changes the map in place, so each case works on its own copy of the full
    // environment.
    std::map<std::string, std::string> beside = environment;
    ProjectToolRules::narrow(beside, {(root_ / "proj").string()}, root_ / "scratch/run");
    const ToolRules besideRules = rulesOf(beside);
    // The whole list is compared, order included: the asked folder first, then the scratch folder.
    EXPECT_EQ(besideRules.writable,
              (std::vector<std::string>{(root_ / "proj").string(), (root_ / "scratch/run").string()}));
    // The asked folder is the project itself, so what must be kept in it is still read-only after
    // narrowing.
    EXPECT_TRUE(holds(besideRules.readOnly, root_ / "proj/.git"));
    EXPECT_TRUE(holds(besideRules.readOnly, root_ / "proj/config.pelorin3"));
    EXPECT_EQ(beside["HOME"], (root_ / "scratch/run").string());
    EXPECT_EQ(beside["TMPDIR"], (root_ / "scratch/run").string());
    for (const char* name :
         {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "DISPLAY", "SSH_AUTH_SOCK", "XDG_DATA_HOME"})
        EXPECT_FALSE(beside.contains(name)) << name;
    EXPECT_EQ(beside["PATH"], "/usr/bin");

    // A folder missing, or a link leading out, is no place to write.
    fs::create_directories(root_ / "outside");
    fs::create_directory_symlink(root_ / "outside", root_ / "proj/out");
    std::map<std::string, std::string> below = environment;
    // Of the four folders asked for, only build remains: missing does not exist, out is a link
    // whose real path is outside the project, and outside was not writable to begin with.
    ProjectToolRules::narrow(below,
                             {(root_ / "proj/build").string(), (root_ / "proj/missing").string(),
                              (root_ / "proj/out").string(), (root_ / "outside").string()},
                             root_ / "scratch/run");
    const ToolRules belowRules = rulesOf(below);
    EXPECT_EQ(belowRules.writable,
              (std::vector<std::string>{(root_ / "proj/build").string(), (root_ / "scratch/run").string()}));
    // build holds no version control or settings entries, and the project's top, which does, is no
    // longer writable.
    EXPECT_TRUE(belowRules.readOnly.empty());
    EXPECT_TRUE(holds(belowRules.readable, root_ / "proj"));
    // Only this run's own folder is writable, not the parent that other runs would share.
    EXPECT_FALSE(holds(belowRules.writable, root_ / "scratch"));

    // A program started without rules is left as it is.
    std::map<std::string, std::string> plain{{"DISPLAY", ":0"}};
    ProjectToolRules::narrow(plain, {(root_ / "proj").string()}, root_ / "scratch/run");
    // Neither HOME nor TMPDIR is added, and DISPLAY stays, since there are no rules to narrow.
    EXPECT_EQ(plain, (std::map<std::string, std::string>{{"DISPLAY", ":0"}}));
}

}  // namespace
}  // namespace pelorin
