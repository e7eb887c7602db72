/*
 * Tests the launcher with real processes: shell scripts stand in for the terminals and the user's
 * shell, and record how they were started. The fixture puts programs, records and a project with
 * an awkward name under one test folder. A test launches, waits for the record to appear and
 * compares it with what was expected. Other tests cover descriptors, signals, file modes, sweeping
 * and the error texts.
 */
#include "agent/tooling/AgentSessionLauncher.h"
#include "agent/tooling/AgentSessionLauncherError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "agent/tooling/ToolingTestFolder.h"
#include "platform/Process.h"
#include "platform/testing/Eventually.h"
#include "platform/testing/IgnoredSignals.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Contains;
using ::testing::MatchesRegex;
using ::testing::Not;

namespace pelorin {
namespace {

// Splits at newlines without an extra empty entry for a closing one: "a\n" gives one line,
// "a\n\nb" gives three, and empty text gives none.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Terminals and shells that write down where they were started and with
// what: the working folder on the first line, then one argument a line.
class AgentSessionLauncherTest : public ::testing::Test {
  protected:
    // The project name holds a quote, spaces and a dollar sign, so a quoting mistake in the script
    // or in the arguments changes the recorded folder. Every known terminal gets a recorder under
    // its own program name.
    void SetUp() override {
        bin_ = folder_.root() / "bin";
        records_ = folder_.root() / "records";
        fs::create_directories(records_);
        project_ = folder_.root() / "it's a $project";
        fs::create_directories(project_);
        for (const TerminalApp& t : TerminalApp::known()) makeRecorder(bin_ / t.program);
    }

    // The record is written under a temporary name and then moved, so a test that sees the file
    // sees all of it. It is named after the program, which is how recorded() finds it.
    void makeRecorder(const fs::path& program) const {
        const std::string out = (records_ / program.filename()).string();
        ToolingTestFolder::write(program,
                                 "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                                     out + ".tmp' && mv '" + out + ".tmp' '" + out + "'\n",
                                 0755);
    }

    // The recorder's lines once it has run.
    std::vector<std::string> recorded(const std::string& program) const {
        const fs::path file = records_ / program;
        // launch() returns without waiting for the terminal, so the record may turn up later.
        testing::eventually([&] { return fs::exists(file); });
        return lines(ToolingTestFolder::read(file));
    }

    // The directory does not exist yet, so the first script written has to create it and its
    // parent.
    AgentSessionLauncher launcher() const {
        return AgentSessionLauncher(folder_.root() / "data/AgentSessions");
    }

    ToolingTestFolder folder_;
    fs::path bin_;
    fs::path records_;
    fs::path project_;
};

TEST_F(AgentSessionLauncherTest, StartsEachTerminalInTheProjectFolderWithTheScriptAsItsOwnArgument) {
    const std::string f = project_.string();
    // What each terminal must receive between its program name and the script path. The last two
    // take no folder argument and rely on the working folder they are started in.
    const std::map<TerminalApp::Kind, std::vector<std::string>> expectedBeforeScript{
        {TerminalApp::Kind::gnomeTerminal, {"--working-directory=" + f, "--"}},
        {TerminalApp::Kind::konsole, {"--workdir", f, "-e"}},
        {TerminalApp::Kind::kitty, {"--directory", f}},
        {TerminalApp::Kind::alacritty, {"--working-directory", f, "-e"}},
        {TerminalApp::Kind::wezterm, {"start", "--cwd", f, "--"}},
        {TerminalApp::Kind::xterm, {"-e"}},
        {TerminalApp::Kind::systemDefault, {"-e"}},
    };
    const std::vector<InstalledTerminal> terminals = TerminalApp::installed(bin_.string());
    // Ensures that the loop below covers all known terminals, as each has a recorder in bin_.
    ASSERT_EQ(terminals.size(), TerminalApp::known().size());
    for (const InstalledTerminal& t : terminals) {
        SCOPED_TRACE(t.terminal.program);
        launcher().launch("claude", f, t);
        std::vector<std::string> got = recorded(t.terminal.program);
        // At least the working folder and the script path, so that taking off both ends below is
        // valid.
        ASSERT_GE(got.size(), 2u);
        EXPECT_EQ(got.front(), f) << "working folder";
        const std::string script = got.back();
        got.erase(got.begin());
        got.pop_back();
        EXPECT_EQ(got, expectedBeforeScript.at(t.terminal.kind));
        EXPECT_EQ(fs::path(script).parent_path(), folder_.root() / "data/AgentSessions");
        EXPECT_THAT(fs::path(script).filename().string(), MatchesRegex("claude-[0-9A-F]{8}\\.command"));
        EXPECT_EQ(ToolingTestFolder::read(script), AgentSessionLauncher::scriptText("claude", f));
        struct stat st {};
        ::stat(script.c_str(), &st);
        // Exactly 0700, whatever the umask of the test run.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}

// The terminal holds nothing of the application's, not even what it opened
// without close-on-exec (as the servers' accepted connections are).
TEST_F(AgentSessionLauncherTest, TheTerminalGetsNoneOfTheApplicationsDescriptors) {
    // Opened without SOCK_CLOEXEC on purpose: a plain fork and exec would pass it on.
    const int inherited = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(inherited, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(inherited, &st), 0);
    // The text that a /proc descriptor link shows for a socket, with its inode number, so this
    // very socket can be recognised.
    const std::string socket = "socket:[" + std::to_string(st.st_ino) + "]";
    const fs::path program = bin_ / "descriptors";
    const std::string out = (records_ / "descriptors").string();
    // Lists the descriptors of the shell itself: $$ remains its process id while readlink runs as
    // a child.
    ToolingTestFolder::write(program,
                             "#!/bin/sh\nfor f in /proc/$$/fd/*; do readlink \"$f\"; done > '" + out +
                                 ".tmp'; mv '" + out + ".tmp' '" + out + "'\n",
                             0755);
    launcher().launch("claude", project_.string(), InstalledTerminal{TerminalApp::known().front(), program.string()});
    const std::vector<std::string> held = recorded("descriptors");
    ::close(inherited);
    // An empty record would pass the next check without proving anything.
    ASSERT_FALSE(held.empty());
    EXPECT_THAT(held, Not(Contains(socket)));
}

TEST_F(AgentSessionLauncherTest, TheScriptRunsTheAgentThroughTheUsersShellInTheFolder) {
    const std::string text = AgentSessionLauncher::scriptText("claude --resume", project_.string());
    // The quote in the folder name appears as '\'' while the dollar sign stays literal inside the
    // single quotes.
    EXPECT_THAT(
        lines(text),
        ElementsAre("#!/bin/sh", "#",
                    "#  Written by Pelorin to start a coding agent in a project folder. Safe to delete.", "#",
                    "", "cd '" + folder_.root().string() + "/it'\\''s a $project' || exit 1", "",
                    "exec \"${SHELL:-/bin/sh}\" -l -i -c 'claude --resume'"));
    EXPECT_FALSE(text.ends_with("\n"));

    const fs::path script = launcher().writeScript("claude --resume", project_.string());
    makeRecorder(bin_ / "user-shell");
    // The empty value exercises the fallback to /bin/sh, which covers a SHELL that is set but
    // empty.
    for (const char* shell : {"user-shell", ""}) {
        SCOPED_TRACE(shell);
        ProcessOptions o;
        o.executable = script.string();
        o.environment = Process::currentEnvironment();
        (*o.environment)["SHELL"] = *shell ? (bin_ / shell).string() : "";
        ProcessResult r = Process::runSync(o);
        if (*shell) {
            // No working folder was given to the process, so the project path comes from the
            // script's own cd. The command arrives as one argument, space included.
            EXPECT_THAT(recorded("user-shell"),
                        ElementsAre(project_.string(), "-l", "-i", "-c", "claude --resume"));
        } else {
            // Without $SHELL: /bin/sh runs the command (there is no such
            // program here, so it says so and fails).
            EXPECT_NE(r.terminationStatus, 0);
            EXPECT_THAT(r.standardError, ::testing::HasSubstr("claude"));
        }
    }
}

TEST_F(AgentSessionLauncherTest, AFolderThatIsNotThereFailsAndWritesNothing) {
    // A path that exists but is no directory has to fail like a missing one.
    ToolingTestFolder::write(folder_.root() / "plain-file", "x");
    const InstalledTerminal terminal = TerminalApp::installed(bin_.string()).front();
    for (const fs::path& folder : {folder_.root() / "missing", folder_.root() / "plain-file"}) {
        try {
            launcher().launch("claude", folder.string(), terminal);
            ADD_FAILURE() << "no failure for " << folder;
        } catch (const AgentSessionLauncherError& e) {
            EXPECT_EQ(e.which(), AgentSessionLauncherError::Case::folderUnreachable);
            EXPECT_EQ(std::string(e.what()),
                      "Pelorin could not open a terminal because this project's folder is not where Pelorin "
                      "expects "
                      "it: " +
                          folder.string());
        }
    }
    // The folder check comes before anything is written, so not even the session directory is
    // created.
    EXPECT_FALSE(fs::exists(folder_.root() / "data/AgentSessions"));
}

TEST_F(AgentSessionLauncherTest, ATerminalThatCannotStartIsReported) {
    // A known terminal whose program path does not exist. The fork works and exec fails, so the
    // error has to travel back through the pipe.
    InstalledTerminal missing{TerminalApp::known().front(), (folder_.root() / "no-such-terminal").string()};
    try {
        launcher().launch("claude", project_.string(), missing);
        ADD_FAILURE() << "no failure";
    } catch (const AgentSessionLauncherError& e) {
        EXPECT_EQ(e.which(), AgentSessionLauncherError::Case::terminalNotStarted);
    }
}

TEST_F(AgentSessionLauncherTest, TheTerminalStartsWithTheDefaultSIGPIPE) {
    // Ignored signals survive fork and exec, so without the reset in the launcher the terminal
    // would inherit this.
    pelorin::testing::IgnoringSIGPIPE likeTheApplication;
    const fs::path record = records_ / "signals";
    const fs::path terminal = bin_ / "signal-recorder";
    ToolingTestFolder::write(
        terminal, "#!/bin/sh\n" + pelorin::testing::recordIgnoredSignals(record.string()) + "\n", 0755);
    launcher().launch("claude", project_.string(), InstalledTerminal{TerminalApp::known().front(), terminal.string()});
    // Called for its waiting alone; the record is read by the check below.
    recorded("signals");
    EXPECT_FALSE(pelorin::testing::recordShowsSIGPIPEIgnored(record.string()));
}

TEST_F(AgentSessionLauncherTest, ScriptsAreNeverOverwrittenAndOldOnesAreSwept) {
    const fs::path sessions = folder_.root() / "data/AgentSessions";
    fs::create_directories(sessions);
    // Wider than allowed, to show further down that an existing directory is narrowed to 0700.
    fs::permissions(sessions, fs::perms(0755), fs::perm_options::replace);
    const auto now = fs::file_time_type::clock::now();
    // The ages 61 and 59 lie on either side of the one-hour limit. The last two rows are old
    // enough but lack the exact ending ".command", which is matched by case.
    struct Old {
        const char* name;
        std::chrono::minutes age;
        bool kept;
    } old[] = {
        {"claude-AAAAAAAA.command", std::chrono::minutes(61), false},
        {"claude-BBBBBBBB.command", std::chrono::minutes(59), true},
        {"claude-CCCCCCCC.COMMAND", std::chrono::minutes(120), true},
        {"notes.txt", std::chrono::minutes(120), true},
    };
    for (const Old& o : old) {
        ToolingTestFolder::write(sessions / o.name, "x");
        fs::last_write_time(sessions / o.name, now - o.age);
    }
    // Same command and folder twice: the random part of the name keeps the scripts apart.
    const fs::path first = launcher().writeScript("codex", project_.string());
    const fs::path second = launcher().writeScript("codex", project_.string());
    EXPECT_NE(first, second);
    // Creating a file that exists must throw and, as the next check shows, leave its content
    // alone.
    EXPECT_THROW(AgentSessionLauncher::create(first, "again"), AgentSessionLauncherError);
    EXPECT_EQ(ToolingTestFolder::read(first), AgentSessionLauncher::scriptText("codex", project_.string()));

    // writeScript() does not sweep, so the old files are still there until this launch.
    launcher().launch("codex", project_.string(), TerminalApp::installed(bin_.string()).front());
    for (const Old& o : old) EXPECT_EQ(fs::exists(sessions / o.name), o.kept) << o.name;
    EXPECT_EQ(fs::status(sessions).permissions() & fs::perms::all, fs::perms(0700));
    // Waits for the detached recorder, so that it has delivered its record before the fixture is
    // torn down.
    recorded(TerminalApp::known().front().program);
}

// What each failure to start a session tells the user; paths and reasons
// are put in as they are, braces and all.
TEST(AgentSessionLauncherErrorText, EveryCase) {
    using E = AgentSessionLauncherError;
    // The path "/p/{1}" looks like a placeholder and has to come through unchanged, not be
    // replaced by the reason.
    const struct {
        E error;
        E::Case which;
        const char* message;
    } cases[] = {
        {E::folderUnreachable("/p/{1}"), E::Case::folderUnreachable,
         "Pelorin could not open a terminal because this project's folder is not where Pelorin expects it: /p/{1}"},
        {E::directoryUnavailable("/s", "denied"), E::Case::directoryUnavailable,
         "Pelorin could not create the folder it keeps agent sessions in (/s): denied"},
        {E::scriptNotWritten("/s/a.sh", "disk full"), E::Case::scriptNotWritten,
         "Pelorin could not write the file that starts the agent (/s/a.sh): disk full"},
        {E::terminalNotStarted("xterm", "not found"), E::Case::terminalNotStarted,
         "Pelorin could not start the terminal xterm: not found"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.which(), c.which);
        EXPECT_STREQ(c.error.what(), c.message);
    }
}

}  // namespace
}  // namespace pelorin
