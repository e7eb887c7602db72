#include "platform/Process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <optional>
#include <mutex>
#include <thread>

#include "BuildPaths.h"
#include "platform/testing/IgnoredSignals.h"
#include "platform/testing/ProcessTesting.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using pelorin::testing::shell;

TEST(ProcessTest, ArgumentsReachTheChildUntouched) {
    ProcessOptions o;
    o.executable = "printf";  // found through PATH
    o.arguments = {"%s|", "two words", "$HOME", "'quoted'", ";rm -rf", ""};
    ProcessResult r = Process::runSync(o);
    ASSERT_TRUE(r.launched) << r.launchError;
    EXPECT_EQ(r.terminationStatus, 0);
    EXPECT_EQ(r.standardOutput, "two words|$HOME|'quoted'|;rm -rf||");
}

TEST(ProcessTest, ExitStatusesAndSignals) {
    struct Case {
        const char* script;
        int status;
        int signal;
    } cases[] = {
        {"exit 0", 0, 0},
        {"exit 3", 3, 0},
        {"exit 255", 255, 0},
        {"kill -KILL $$", 128 + SIGKILL, SIGKILL},
        {"kill -TERM $$", 128 + SIGTERM, SIGTERM},
    };
    for (const auto& c : cases) {
        ProcessResult r = Process::runSync(shell(c.script));
        ASSERT_TRUE(r.launched) << c.script;
        EXPECT_EQ(r.terminationStatus, c.status) << c.script;
        EXPECT_EQ(r.terminationSignal, c.signal) << c.script;
        EXPECT_EQ(r.succeeded(), c.status == 0) << c.script;
    }
}

TEST(ProcessTest, EnvironmentAndWorkingFolder) {
    std::string pattern = (fs::temp_directory_path() / "pelorin-proc-XXXXXX").string();
    fs::path dir = fs::canonical(::mkdtemp(pattern.data()));

    ProcessOptions o = shell("pwd; echo \"$ONLY_THIS\"; echo \"${HOME-unset}\"");
    o.environment = std::map<std::string, std::string>{{"ONLY_THIS", "value with spaces"},
                                                       {"PATH", "/usr/bin:/bin"}};
    o.workingDirectory = dir.string();
    ProcessResult r = Process::runSync(o);
    ASSERT_TRUE(r.launched) << r.launchError;
    EXPECT_EQ(r.standardOutput, dir.string() + "\nvalue with spaces\nunset\n");
    fs::remove_all(dir);
}

TEST(ProcessTest, StandardInputGivenOrDevNull) {
    ProcessOptions withInput;
    withInput.executable = "/bin/cat";
    withInput.standardInput = std::string("line one\nline two\0binary", 23);
    ProcessResult r = Process::runSync(withInput);
    EXPECT_EQ(r.standardOutput, *withInput.standardInput);

    // No input given: the child reads end of file at once instead of
    // waiting on our terminal.
    ProcessOptions none;
    none.executable = "/bin/cat";
    r = Process::runSync(none);
    EXPECT_EQ(r.terminationStatus, 0);
    EXPECT_EQ(r.standardOutput, "");

    // A child that never reads its input must not make us fail or block.
    ProcessOptions ignored = shell("exec 0<&-; echo done");
    ignored.standardInput = std::string(4 * 1024 * 1024, 'x');
    r = Process::runSync(ignored);
    EXPECT_EQ(r.standardOutput, "done\n");
    EXPECT_EQ(r.terminationStatus, 0);
}

TEST(ProcessTest, LargeOutputOnBothPipesDoesNotDeadlock) {
    // Each stream is far larger than a pipe buffer, and the child fills
    // standard output completely before it writes to standard error.
    ProcessResult r = Process::runSync(shell(
        "head -c 3000000 /dev/zero | tr '\\0' o; head -c 2000000 /dev/zero | tr '\\0' e >&2; "
        "head -c 1000000 /dev/zero | tr '\\0' O"));
    ASSERT_TRUE(r.launched);
    EXPECT_EQ(r.terminationStatus, 0);
    EXPECT_EQ(r.standardOutput.size(), 4000000u);
    EXPECT_EQ(r.standardError.size(), 2000000u);
    EXPECT_EQ(r.standardError.find_first_not_of('e'), std::string::npos);

    // Large input and large output at the same time.
    ProcessOptions cat;
    cat.executable = "/bin/cat";
    cat.standardInput = std::string(5 * 1024 * 1024, 'z');
    r = Process::runSync(cat);
    EXPECT_EQ(r.standardOutput.size(), cat.standardInput->size());
}

TEST(ProcessTest, LaunchFailuresAreReportedNotThrown) {
    ProcessOptions missing;
    missing.executable = "/nonexistent/tool";
    ProcessResult r = Process::runSync(missing);
    EXPECT_FALSE(r.launched);
    EXPECT_FALSE(r.launchError.empty());
    EXPECT_EQ(r.terminationStatus, -1);

    ProcessOptions notOnPath;
    notOnPath.executable = "pelorin-no-such-program";
    r = Process::runSync(notOnPath);
    EXPECT_FALSE(r.launched);
    EXPECT_NE(r.launchError.find("not found"), std::string::npos);

    ProcessOptions badFolder = shell("true");
    badFolder.workingDirectory = "/nonexistent/folder";
    r = Process::runSync(badFolder);
    EXPECT_FALSE(r.launched);
    EXPECT_NE(r.launchError.find("/nonexistent/folder"), std::string::npos);
}

TEST(ProcessTest, TimeoutStopsTheChild) {
    ProcessOptions o = shell("echo started; exec sleep 30");
    o.timeout = 300ms;
    auto begin = std::chrono::steady_clock::now();
    ProcessResult r = Process::runSync(o);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 20s);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.terminationStatus, 128 + SIGTERM);
    EXPECT_EQ(r.standardOutput, "started\n");

    // A child that ignores SIGTERM is killed.
    ProcessOptions stubborn = shell("trap '' TERM; echo ready; while :; do sleep 0.05; done");
    stubborn.timeout = 200ms;
    r = Process::runSync(stubborn);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.terminationSignal, SIGKILL);
}

// Whether the process has ended (gone, or a zombie nobody reaped yet),
// waiting a little for it.
bool endsSoon(pid_t pid) {
    for (int i = 0; i < 250; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        const std::size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// A child that started others and waits for them: stopping it stops them
// too, and the run ends at once instead of when the last of them exits.
TEST(ProcessTest, StoppingAChildStopsWhatItStarted) {
    struct Case {
        const char* name;
        bool byTimeLimit;
    } cases[] = {{"time limit", true}, {"every child signalled", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex m;
        std::condition_variable cv;
        std::string printed;
        std::optional<ProcessResult> result;
        ProcessOptions o = shell("sleep 30 & echo $!; wait");
        if (c.byTimeLimit) o.timeout = 300ms;
        o.onStandardOutput = [&](const std::string& chunk) {
            std::lock_guard lock(m);
            printed += chunk;
            cv.notify_all();
        };
        const auto begin = std::chrono::steady_clock::now();
        auto handle = Process::runAsync(o, [&](ProcessResult r) {
            std::lock_guard lock(m);
            result = std::move(r);
            cv.notify_all();
        });
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, 20s, [&] { return printed.find('\n') != std::string::npos; }));
        const pid_t grandchild = static_cast<pid_t>(std::stol(printed));
        if (!c.byTimeLimit) {
            EXPECT_GE(Process::signalEveryChild(SIGTERM), 1u);
        }
        ASSERT_TRUE(cv.wait_for(lock, 20s, [&] { return result.has_value(); }));
        EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s);
        EXPECT_EQ(result->timedOut, c.byTimeLimit);
        lock.unlock();
        EXPECT_TRUE(endsSoon(grandchild)) << "what the child started is still running";
    }
}

TEST(ProcessTest, TerminateFromAnotherThread) {
    Process process(shell("echo up; exec sleep 30"));
    std::thread killer([&] {
        while (process.pid() == 0) std::this_thread::sleep_for(5ms);
        std::this_thread::sleep_for(50ms);
        process.terminate();
    });
    ProcessResult r = process.run();
    killer.join();
    EXPECT_TRUE(r.cancelled);
    EXPECT_NE(r.terminationStatus, 0);
    EXPECT_EQ(r.terminationSignal, SIGTERM);
    EXPECT_EQ(process.pid(), 0);
}

TEST(ProcessTest, DescendantHoldingThePipesDoesNotHoldUpTheResult) {
    auto begin = std::chrono::steady_clock::now();
    ProcessResult r = Process::runSync(shell("sleep 30 & echo parent done"));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 20s);
    EXPECT_EQ(r.terminationStatus, 0);
    EXPECT_EQ(r.standardOutput, "parent done\n");
}

TEST(ProcessTest, StreamingCallbacksSeeEveryChunkInOrder) {
    std::string seen;
    ProcessOptions o = shell("echo a; sleep 0.05; echo b >&2; sleep 0.05; echo c");
    o.onStandardOutput = [&](const std::string& chunk) { seen += "out:" + chunk; };
    o.onStandardError = [&](const std::string& chunk) { seen += "err:" + chunk; };
    o.keepStreamedOutput = false;
    ProcessResult r = Process::runSync(o);
    EXPECT_EQ(seen, "out:a\nerr:b\nout:c\n");
    EXPECT_EQ(r.standardOutput, "");
}

TEST(ProcessTest, AsyncRunCompletesOnAnotherThread) {
    std::mutex m;
    std::condition_variable cv;
    std::optional<ProcessResult> result;
    std::thread::id completionThread;
    auto handle = Process::runAsync(shell("echo async; exit 7"), [&](ProcessResult r) {
        std::lock_guard lock(m);
        completionThread = std::this_thread::get_id();
        result = std::move(r);
        cv.notify_all();
    });
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, 20s, [&] { return result.has_value(); }));
    EXPECT_NE(completionThread, std::this_thread::get_id());
    EXPECT_EQ(result->standardOutput, "async\n");
    EXPECT_EQ(result->terminationStatus, 7);
}

TEST(ProcessTest, TheLauncherGivesToolsTheDefaultSIGPIPE) {
    // Started straight from a process that ignores SIGPIPE, without spawn
    // attributes that would reset it.
    pelorin::testing::IgnoringSIGPIPE likeTheApplication;
    const fs::path record = fs::temp_directory_path() / ("pelorin-child-signals-" + std::to_string(::getpid()));
    std::string launcher = std::string(PELORIN_BINARY_DIR) + "/bin/pelorin-child";
    std::string parent = std::to_string(::getpid());
    std::string program = "/bin/sh", name = "sh", dashC = "-c";
    std::string script = pelorin::testing::recordIgnoredSignals(record.string());
    char* argv[] = {launcher.data(), parent.data(), program.data(), name.data(), dashC.data(), script.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, launcher.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(pelorin::testing::recordShowsSIGPIPEIgnored(record.string()));
    fs::remove(record);
}

TEST(ProcessTest, FindExecutable) {
    EXPECT_EQ(Process::findExecutable("sh", "/nonexistent:/bin"), "/bin/sh");
    EXPECT_EQ(Process::findExecutable("sh", "/nonexistent"), "");
    EXPECT_EQ(Process::findExecutable("./local/tool", ""), "./local/tool");
    EXPECT_EQ(Process::findExecutable("", "/bin"), "");
}

}  // namespace
}  // namespace pelorin
