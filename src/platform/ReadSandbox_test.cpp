// The rules a tool of the build is started with: the launcher keeps the
// program to them, whatever path, "..", or link the program names.
#include "platform/ReadSandbox.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "BuildPaths.h"
#include "platform/Process.h"
#include "platform/ToolNamespaces.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// Each path holds a character that a careless encoding could split or change: a space, a percent
// sign, a newline. The literal text "%0A" has to come back as those three characters and not as a
// newline. Comparing whole rule sets also shows that no path moves from one list to another.
TEST(ToolRulesTest, TheVariableCarriesEveryPathWhole) {
    ToolRules rules;
    rules.readable = {"/a b/c", "/with%25percent%", "/new\nline"};
    rules.writable = {"/w", "/%0A"};
    rules.readOnly = {"/w/.git", "/w/%"};
    rules.hidden = {"/run/user/1000"};
    EXPECT_EQ(ToolRules::decoded(rules.encoded()), rules);
    EXPECT_EQ(ToolRules::decoded(""), ToolRules{});
}

// A project with a link inside that leads out, beside a folder outside it.
class ToolRulesLauncherTest : public ::testing::Test {
protected:
    // A skip here returns before anything is set up, and GoogleTest then leaves out the test body
    // but still runs TearDown.
    void SetUp() override {
        if (!ReadSandbox::available()) GTEST_SKIP() << "the kernel keeps no Landlock rules";
        Process::setChildLauncher(PELORIN_BINARY_DIR "/bin/pelorin-child");
        fs::create_directories(root_ / "project/css");
        fs::create_directories(root_ / "library");
        fs::create_directories(root_ / "outside");
        std::ofstream(root_ / "project/css/own.txt") << "own\n";
        std::ofstream(root_ / "library/shared.txt") << "shared\n";
        std::ofstream(root_ / "outside/secret.txt") << "secret\n";
        // Both links lie inside the writable project but lead to `outside`, which no rule names:
        // one is a link to a file, the other to a folder.
        fs::create_symlink(root_ / "outside/secret.txt", root_ / "project/leak.txt");
        fs::create_symlink(root_ / "outside", root_ / "project/out");
    }
    // The launcher is set through a static call, so it would outlast this fixture and reach later
    // tests in the same process.
    void TearDown() override { Process::setChildLauncher({}); }

    // `landlockVersion`, when given, is the highest version of the
    // kernel's rules the launcher uses.
    ProcessResult run(const std::string& script, std::vector<std::string> readOnly = {},
                      const std::string& landlockVersion = {}) const {
        // Runs the script in a shell started through the launcher, with `library` readable and
        // `project` writable. `outside` is in neither list, so reaching it has to fail.
        ToolRules rules;
        rules.readable = {(root_ / "library").string()};
        rules.writable = {(root_ / "project").string()};
        rules.readOnly = std::move(readOnly);
        ProcessOptions o;
        o.executable = "/bin/sh";
        o.arguments = {"-c", script};
        // The scripts name their files relative to this folder: ".." is the project and "../.." is
        // the temporary root.
        o.workingDirectory = (root_ / "project/css").string();
        o.environment = std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"},
                                                           {ToolRules::kVariable, rules.encoded()}};
        if (!landlockVersion.empty()) (*o.environment)["PELORIN_TOOL_LANDLOCK_ABI"] = landlockVersion;
        return Process::runSync(o);
    }

    const pelorin::testing::TempFolder root_{"pelorin-tool-rules"};
};

// Each script's exit status tells whether its access was permitted, and the files on disk are
// checked afterwards.
TEST_F(ToolRulesLauncherTest, TheProgramReadsAndWritesOnlyWhereItsRulesSay) {
    struct Case {
        const char* what;
        const char* script;
        bool allowed;
    };
    // The system file is expected to be readable although no rule here names it. The shell
    // replaces "$$" with its own process ID, which keeps the stray name in /tmp apart from other
    // files. The joined commands end with status 0 only if each part succeeds.
    const std::vector<Case> cases{
        {"a file of the project", "cat own.txt", true},
        {"a readable folder", "cat ../../library/shared.txt", true},
        {"the system", "cat /etc/ld.so.cache >/dev/null", true},
        {"a file above the project", "cat ../../outside/secret.txt", false},
        {"a link leading out", "cat ../leak.txt", false},
        {"a folder swapped for a link leading out", "cat ../out/secret.txt", false},
        {"a file in the project, written", "echo new > made.txt && mkdir -p sub && mv made.txt sub/", true},
        {"a readable folder, written", "echo x > ../../library/new.txt", false},
        {"through a link leading out, written", "echo x > ../out/new.txt", false},
        {"the temporary folder, written", "echo x > /tmp/pelorin-tool-rules-stray-$$", false},
        {"another process's entry", "cat /proc/1/environ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessResult result = run(c.script);
        // A program that never started must not count as a refused access, so the launch is
        // checked before the status.
        ASSERT_TRUE(result.launched) << result.launchError;
        EXPECT_EQ(result.terminationStatus == 0, c.allowed) << result.standardError;
    }
    // A refused write must also leave nothing behind, which the exit status alone would not show.
    EXPECT_FALSE(fs::exists(root_ / "library/new.txt"));
    EXPECT_FALSE(fs::exists(root_ / "outside/new.txt"));
    EXPECT_TRUE(fs::exists(root_ / "project/css/sub/made.txt"));
}

// Version control's folder and the project's settings file inside the
// folder the program may write stay as they are, with the kernel's rules
// of any version.
TEST_F(ToolRulesLauncherTest, WhatIsKeptAsItIsInAWritableFolderStaysReadOnly) {
    // The kept paths lie inside the writable folder, and a Landlock rule cannot take back what a
    // rule on a parent folder grants. The test therefore runs only where the namespaces can be
    // made.
    if (!ToolNamespaces::available()) GTEST_SKIP() << "no user and mount namespaces can be made here";
    fs::create_directories(root_ / "project/.git/hooks");
    std::ofstream(root_ / "project/.git/config") << "[core]\n";
    std::ofstream(root_ / "project/config.pelorin3") << "settings\n";
    // One kept path is a folder and the other a single file, so both kinds are covered.
    const std::vector<std::string> kept{(root_ / "project/.git").string(),
                                        (root_ / "project/config.pelorin3").string()};
    struct Case {
        const char* what;
        const char* script;
        bool allowed;
    };
    // The refused scripts create, append, rename, replace and remove. In the replacing one,
    // writing `new` in the working folder is permitted, so the `mv` is the step that has to fail.
    // The last case shows that the folder around the kept paths can still be written.
    const std::vector<Case> cases{
        {"a hook made", "echo x > ../.git/hooks/post-checkout", false},
        {"version control's settings rewritten", "echo x >> ../.git/config", false},
        {"version control's folder moved away", "mv ../.git ../old", false},
        {"the settings file replaced", "echo x > new && mv new ../config.pelorin3", false},
        {"the settings file removed", "rm ../config.pelorin3", false},
        {"an output beside them", "echo x > ../page.html", true},
    };
    // The empty string leaves the version variable unset, and "3" sets it. Both passes use the
    // same folder, which works because the refused scripts must leave the kept files as they were.
    for (const char* version : {"", "3"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " " + version);
            const ProcessResult result = run(c.script, kept, version);
            ASSERT_TRUE(result.launched) << result.launchError;
            EXPECT_EQ(result.terminationStatus == 0, c.allowed) << result.standardError;
        }
    }
    // An iterator over an empty folder equals the end iterator, so this holds only if no hook was
    // made.
    EXPECT_EQ(fs::directory_iterator(root_ / "project/.git/hooks"), fs::directory_iterator());
    EXPECT_TRUE(fs::exists(root_ / "project/.git/config"));
    std::ifstream settings(root_ / "project/config.pelorin3");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(settings), {}), "settings\n");
}

// A process the program leaves behind, even one in a session of its own,
// ends with the program.
TEST_F(ToolRulesLauncherTest, NothingTheProgramStartsOutlivesIt) {
    // The process ID makes the argument unique to this run: process 4321 gives "3600.4321", a
    // sleep of about an hour that can be found by its text.
    const std::string sleep = "3600." + std::to_string(::getpid());
    // `setsid` takes the sleep out of the shell's session, the redirections keep it from holding
    // the shell's output open, and `&` lets the shell end at once.
    const ProcessResult result = run("setsid sleep " + sleep + " </dev/null >/dev/null 2>&1 & echo started");
    ASSERT_TRUE(result.succeeded()) << result.standardError;
    std::error_code ec;
    // Entries that are not processes have no `cmdline` inside and give an empty line. The
    // arguments there are separated by zero bytes, which std::string keeps, so the search covers
    // all of them.
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::ifstream in(entry.path() / "cmdline");
        std::string line(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(line.find(sleep), std::string::npos) << entry.path();
    }
}

TEST_F(ToolRulesLauncherTest, TheRulesDoNotReachTheProgramsEnvironment) {
    // Without a colon, `${NAME-none}` gives "none" only when the variable is unset. One that was
    // merely emptied would print an empty line and fail the test.
    const ProcessResult result = run("echo \"${PELORIN_TOOL_RULES-none}\"");
    EXPECT_EQ(result.standardOutput, "none\n") << result.standardError;
}

// A warm tool the application supervises itself: the launcher becomes it.
TEST_F(ToolRulesLauncherTest, StartedToBecomeTheProgramItKeepsItToTheRulesToo) {
    ToolRules rules;
    rules.writable = {(root_ / "project").string()};
    const std::string launcher = PELORIN_BINARY_DIR "/bin/pelorin-child";
    ProcessOptions o;
    // The launcher is the executable itself here, so the one SetUp registered is taken away first.
    Process::setChildLauncher({});
    o.executable = launcher;
    // After "--exec" come the file to run and then its argument list, beginning with the name
    // "sh". The `!` turns the refused read into a success, so the script reaches `echo $$` only if
    // the inside read works and the outside one fails.
    o.arguments = {"--exec", "/bin/sh", "sh", "-c",
                   "cat ../../project/css/own.txt && ! cat ../../outside/secret.txt 2>/dev/null && echo $$"};
    o.workingDirectory = (root_ / "project/css").string();
    o.environment = std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"},
                                                       {ToolRules::kVariable, rules.encoded()}};
    const ProcessResult result = Process::runSync(o);
    ASSERT_TRUE(result.succeeded()) << result.standardError;
    // The shell prints its own process ID. It equals the ID of the started launcher only if the
    // launcher was replaced by the shell; a child process would print another number.
    EXPECT_EQ(result.standardOutput, "own\n" + std::to_string(result.pid) + "\n");
}

}  // namespace
}  // namespace pelorin
