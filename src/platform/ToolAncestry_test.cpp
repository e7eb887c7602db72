/*
 * Starts real processes and checks what ToolAncestry::of says of each: a shell run through the
 * launcher, a background child of that shell, a process whose subshell parent has ended, and a
 * shell started directly by the test. The scripts write their pids to files in a temporary folder,
 * and the test waits for those files before it asks about any pid. The processes must stay alive
 * until the last case has run, so they sleep and are killed only at the end.
 */
#include "platform/ToolAncestry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "BuildPaths.h"
#include "platform/testing/Eventually.h"
#include "platform/testing/TempFolder.h"

extern char** environ;

namespace pelorin {
namespace {

const std::string kLauncher = PELORIN_BINARY_DIR "/bin/pelorin-child";

// Gives 0 when the program could not be started, so callers must check the pid before they signal
// it: kill() with 0 reaches the test's own process group. The arguments are taken by value because
// posix_spawn wants writable, null-terminated pointers, which stay valid while this copy lives.
pid_t spawn(std::vector<std::string> argv) {
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, pointers.data(), environ) != 0) return 0;
    return pid;
}

// The pid a script wrote to the file, once it is there whole.
pid_t writtenPid(const std::filesystem::path& file) {
    pid_t pid = 0;
    testing::eventually([&] {
        std::ifstream in(file);
        std::string line;
        // A line that ends at the end of the file may be half written: "123" of "12345" would
        // parse as another process's pid.
        if (!std::getline(in, line) || in.eof()) return false;  // the line feed ends it
        pid = static_cast<pid_t>(std::stol(line));
        return true;
    });
    return pid;
}

void end(pid_t pid, bool group) {
    ::kill(group ? -pid : pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// Tools started through the launcher, and what they start, are the
// application's, however far down and even once their parent is gone;
// what the application started itself is its own when it says so.
TEST(ToolAncestryTest, ProcessesAreToldByWhereTheyComeFrom) {
    const testing::TempFolder folder("pelorin-ancestry");
    const std::string f = folder.path().string();
    const pid_t launcher = spawn({kLauncher, std::to_string(::getpid()), "/bin/sh", "sh", "-c",
                                  "echo $$ > '" + f + "/shell'; sleep 60 & echo $! > '" + f +
                                      "/child'; (sleep 60 & echo $! > '" + f + "/orphan'); wait"});
    ASSERT_GT(launcher, 0);
    const pid_t direct = spawn({"/bin/sh", "-c", "echo $$ > '" + f + "/direct'; sleep 60 & wait"});
    ASSERT_GT(direct, 0);
    const pid_t shell = writtenPid(folder.path() / "shell");
    const pid_t child = writtenPid(folder.path() / "child");
    const pid_t orphan = writtenPid(folder.path() / "orphan");
    ASSERT_EQ(writtenPid(folder.path() / "direct"), direct);
    // The orphan's parent, the subshell, has ended by now.
    ASSERT_TRUE(testing::eventually([&] {
        std::ifstream stat("/proc/" + std::to_string(orphan) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        // An entry that could not be read gives empty text, which passes the first search; the
        // second one asks for a sleeping process and so refuses it.
        return text.find(") S " + std::to_string(shell) + " ") == std::string::npos &&
               text.find(") S ") != std::string::npos;
    }));

    // Waited for at once, since a process that ended but was not reaped still has its entry in
    // /proc.
    pid_t ended = spawn({"/bin/true"});
    int status = 0;
    ::waitpid(ended, &status, 0);

    using K = ToolAncestry::Kind;
    struct Case {
        const char* name;
        pid_t pid;
        pid_t application;
        K kind;
        pid_t found;
    };
    const pid_t self = ::getpid();
    // The directly started shell appears twice: with no application named it is outside, and with
    // this test's pid as the application it is that application's own child.
    for (const Case& c : std::vector<Case>{
             {"the launcher", launcher, 0, K::tool, launcher},
             {"the tool", shell, 0, K::tool, launcher},
             {"what the tool started", child, 0, K::tool, launcher},
             {"left by its parent in the launcher's group", orphan, 0, K::tool, launcher},
             {"started without the launcher", direct, 0, K::outside, 0},
             {"the application's own child", direct, self, K::own, direct},
             {"the application itself", self, self, K::outside, 0},
             {"ended", ended, 0, K::unreadable, ended},
             {"no pid", 0, self, K::unreadable, 0},
         }) {
        SCOPED_TRACE(c.name);
        const ToolAncestry found = ToolAncestry::of(c.pid, -1, kLauncher, c.application);
        EXPECT_EQ(found.kind, c.kind) << found.description();
        EXPECT_EQ(found.found, c.found) << found.description();
        EXPECT_EQ(found.refused(), c.kind != K::outside);
    }

    // This shell was given no process group of its own, so it is ended by its pid alone.
    end(direct, false);
    end(launcher, true);
    ::kill(orphan, SIGKILL);
}

}  // namespace
}  // namespace pelorin
