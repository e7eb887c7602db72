/*
 * Tests the notes from outside the crashing process and then the listing on its own. In the first
 * test a forked child installs the handlers and raises a signal, while the parent checks how it
 * ended, what the note says and who may read it. The second test writes files with chosen names,
 * so it needs no crash.
 */
#include "platform/CrashNote.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A child process installs the notes and dies of `signal`: it must still
// die of that signal, leaving one note that only its user can read.
TEST(CrashNote, ACrashLeavesANoteAndTheProcessEndsAsItWouldHave) {
    struct Case {
        int signal;
        const char* named;
    };
    for (const Case c : {Case{SIGSEGV, "SIGSEGV"}, Case{SIGABRT, "SIGABRT"}, Case{SIGFPE, "SIGFPE"}}) {
        // A new folder for each signal, so that the count of one note below cannot include an
        // earlier case.
        testing::TempFolder folder("crash-note");
        const fs::path notes = folder / "CrashReports";
        // The signal has to kill a process other than the test runner. Installing works once per
        // process, so each child also starts with nothing installed.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CrashNote::install(notes, "Pelorin 9.9 (build 99)");
            ::raise(c.signal);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // If the raise had returned, the child would have left through _exit(0) and this would
        // fail.
        ASSERT_TRUE(WIFSIGNALED(status)) << c.named;
        EXPECT_EQ(WTERMSIG(status), c.signal) << c.named;
        const auto found = CrashNote::notes(notes);
        ASSERT_EQ(found.size(), 1u) << c.named;
        const std::string text = readAll(found[0]);
        EXPECT_EQ(text.rfind("Pelorin 9.9 (build 99)\n", 0), 0u) << text;
        EXPECT_NE(text.find(std::string("Signal: ") + c.named), std::string::npos) << text;
        // The moment in words, the same as the C library's reading of it.
        std::smatch crashed;
        ASSERT_TRUE(std::regex_search(text, crashed, std::regex("Crashed: (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d) UTC\\n")))
            << text;
        // The handler uses one clock reading for both the file name and the "Crashed" line, so the
        // two can be compared exactly, without a tolerance.
        const std::time_t at = std::stoll(found[0].filename().string().substr(6));
        std::tm utc{};
        gmtime_r(&at, &utc);
        char expected[32];
        std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M:%S", &utc);
        EXPECT_EQ(crashed[1].str(), expected);
        EXPECT_NE(text.find("Stack of the thread that crashed:"), std::string::npos);
        struct stat info {};
        ASSERT_EQ(::stat(found[0].c_str(), &info), 0);
        // The mask removes the file type bits and leaves the permissions.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(notes.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}

// The files are written out of order, so directory order is unlikely to pass for sorting.
// "crash-notes.txt" has the right start and ending but no number.
TEST(CrashNote, NotesAreListedNewestFirstAndOnlyTheirOwnFiles) {
    testing::TempFolder folder("crash-notes");
    folder.write("crash-100-7.txt", "a");
    folder.write("crash-300-8.txt", "b");
    folder.write("crash-200-9.txt", "c");
    folder.write("crash-notes.txt", "not a note");
    folder.write("other.txt", "x");
    EXPECT_EQ(CrashNote::notes(folder),
              (std::vector<fs::path>{folder / "crash-300-8.txt", folder / "crash-200-9.txt",
                                     folder / "crash-100-7.txt"}));
    // The limit equals the time of one note, which must still be listed.
    EXPECT_EQ(CrashNote::notesSince(folder, 200),
              (std::vector<fs::path>{folder / "crash-300-8.txt", folder / "crash-200-9.txt"}));
    // A missing folder gives an empty list, not an exception.
    EXPECT_TRUE(CrashNote::notes(folder / "missing").empty());
}

}  // namespace
}  // namespace pelorin
