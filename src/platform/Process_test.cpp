#include "platform/Process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BuildPaths.h"
#include "platform/testing/Eventually.h"
#include "platform/testing/IgnoredSignals.h"
#include "platform/testing/ProcessTesting.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using pelorin::testing::endsSoon;
using pelorin::testing::shell;

// Each run is made twice: the child started directly, and started through
// the launcher that the application puts between itself and its tools.
class ProcessTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        Process::setChildLauncher(GetParam() ? std::string(PELORIN_BINARY_DIR "/bin/pelorin-child") : std::string());
    }
    void TearDown() override { Process::setChildLauncher({}); }
};

INSTANTIATE_TEST_SUITE_P(Started, ProcessTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ThroughTheLauncher" : "Directly";
                         });

TEST_P(ProcessTest, ArgumentsReachTheChildUntouched) {
    ProcessOptions o;
    o.executable = "printf";  // found through PATH
    o.arguments = {"%s|", "two words", "$HOME", "'quoted'", ";rm -rf", ""};
    ProcessResult r = Process::runSync(o);
    ASSERT_TRUE(r.launched) << r.launchError;
    EXPECT_EQ(r.terminationStatus, 0);
    EXPECT_EQ(r.standardOutput, "two words|$HOME|'quoted'|;rm -rf||");
}

TEST_P(ProcessTest, ExitStatusesAndSignals) {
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

TEST_P(ProcessTest, EnvironmentAndWorkingFolder) {
    const pelorin::testing::TempFolder dir;

    ProcessOptions o = shell("pwd; echo \"$ONLY_THIS\"; echo \"${HOME-unset}\"");
    o.environment = std::map<std::string, std::string>{{"ONLY_THIS", "value with spaces"},
                                                       {"PATH", "/usr/bin:/bin"}};
    o.workingDirectory = dir.string();
    ProcessResult r = Process::runSync(o);
    ASSERT_TRUE(r.launched) << r.launchError;
    EXPECT_EQ(r.standardOutput, dir.string() + "\nvalue with spaces\nunset\n");
}

TEST_P(ProcessTest, StandardInputGivenOrDevNull) {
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
    ignored.standardInput = std::string(std::size_t{4} * 1024 * 1024, 'x');
    r = Process::runSync(ignored);
    EXPECT_EQ(r.standardOutput, "done\n");
    EXPECT_EQ(r.terminationStatus, 0);
}

TEST_P(ProcessTest, LargeOutputOnBothPipesDoesNotDeadlock) {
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
    cat.standardInput = std::string(std::size_t{5} * 1024 * 1024, 'z');
    r = Process::runSync(cat);
    EXPECT_EQ(r.standardOutput.size(), cat.standardInput->size());
}

TEST_P(ProcessTest, LaunchFailuresAreReportedNotThrown) {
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

// A time limit ends the child with SIGTERM, and one that ignores SIGTERM
// with SIGKILL a second later; what it wrote is kept. A limit that passes
// before the child got as far as saying it is ready (a loaded machine) ends
// it all the same, but shows nothing of the rest: the run is made again
// with twice the limit.
TEST_P(ProcessTest, TimeoutStopsTheChild) {
    struct Case {
        const char* name;
        const char* script;
        int signal;
    } cases[] = {
        {"ends on SIGTERM", "echo ready; exec sleep 30", SIGTERM},
        {"ignores SIGTERM", "trap '' TERM; echo ready; while :; do sleep 0.05; done", SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool wasReady = false;
        for (auto limit = 200ms; !wasReady && limit <= 12800ms; limit *= 2) {
            SCOPED_TRACE(std::to_string(limit.count()) + " ms");
            ProcessOptions o = shell(c.script);
            o.timeout = limit;
            const auto begin = std::chrono::steady_clock::now();
            ProcessResult r = Process::runSync(o);
            EXPECT_LT(std::chrono::steady_clock::now() - begin, limit + 20s);
            EXPECT_TRUE(r.timedOut);
            EXPECT_EQ(r.terminationStatus, 128 + r.terminationSignal);
            wasReady = r.standardOutput == "ready\n";
            if (wasReady) EXPECT_EQ(r.terminationSignal, c.signal);
            else EXPECT_EQ(r.standardOutput, "");
        }
        EXPECT_TRUE(wasReady) << "the child was never ready within its time limit";
    }
}

// A child that started others and waits for them: stopping it stops them
// too, and the run ends at once instead of when the last of them exits.
TEST_P(ProcessTest, StoppingAChildStopsWhatItStarted) {
    struct Case {
        const char* name;
        bool byTimeLimit;
    } cases[] = {{"time limit", true}, {"every child signalled", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A time limit that passes before the child has printed what it
        // started (a slow start on a loaded machine) proves nothing: the
        // run is then made again with a longer one.
        const std::chrono::milliseconds limits[] = {300ms, 3s, 15s};
        bool printedInTime = false;
        for (std::size_t attempt = 0; !printedInTime && attempt < std::size(limits); ++attempt) {
            std::mutex m;
            std::condition_variable cv;
            std::string printed;
            std::optional<ProcessResult> result;
            ProcessOptions o = shell("sleep 120 & echo $!; wait");
            if (c.byTimeLimit) o.timeout = limits[attempt];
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
            const auto hasPrinted = [&] { return printed.find('\n') != std::string::npos; };
            ASSERT_TRUE(cv.wait_for(lock, pelorin::testing::eventuallyDeadline,
                                    [&] { return hasPrinted() || result.has_value(); }));
            if (!hasPrinted()) {
                ASSERT_TRUE(c.byTimeLimit) << "the child ended before it printed";
                EXPECT_TRUE(result->timedOut);
                continue;
            }
            printedInTime = true;
            const pid_t grandchild = static_cast<pid_t>(std::stol(printed));
            if (!c.byTimeLimit) {
                EXPECT_GE(Process::signalEveryChild(SIGTERM), 1u);
            }
            ASSERT_TRUE(
                cv.wait_for(lock, pelorin::testing::eventuallyDeadline, [&] { return result.has_value(); }));
            EXPECT_LT(std::chrono::steady_clock::now() - begin, 60s);
            EXPECT_EQ(result->timedOut, c.byTimeLimit);
            lock.unlock();
            EXPECT_TRUE(endsSoon(grandchild)) << "what the child started is still running";
        }
        EXPECT_TRUE(printedInTime) << "no time limit was long enough for the child to start";
    }
}

// A stop ends the child as a time limit does, SIGKILL after SIGTERM for one
// that ignores it, whether or not it still holds its output pipes; the
// result is cancelled, not timed out.
TEST_P(ProcessTest, StopEndsTheChildAsATimeLimitDoes) {
    struct Case {
        const char* name;
        const char* script;
        int signal;
    } cases[] = {
        {"ends on SIGTERM", "echo up; exec sleep 30", SIGTERM},
        {"ignores SIGTERM", "trap '' TERM; echo up; while :; do sleep 0.05; done", SIGKILL},
        {"closed its pipes", "trap '' TERM; echo up; exec >/dev/null 2>&1; while :; do sleep 0.05; done", SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> up{false};
        ProcessOptions o = shell(c.script);
        o.timeout = 60s;
        o.onStandardOutput = [&](const std::string&) { up = true; };
        Process process(o);
        std::thread stopper([&] {
            pelorin::testing::eventually([&] { return up.load(); }, pelorin::testing::eventuallyDeadline, 5ms);
            process.stop();
        });
        const auto begin = std::chrono::steady_clock::now();
        ProcessResult r = process.run();
        stopper.join();
        EXPECT_LT(std::chrono::steady_clock::now() - begin, 30s);
        EXPECT_TRUE(r.cancelled);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.terminationSignal, c.signal);
    }

    Process never(shell("echo started"));
    never.stop();
    ProcessResult r = never.run();
    EXPECT_FALSE(r.launched);
    EXPECT_TRUE(r.cancelled);
}

// What a result keeps of a stream within its bound: the head and tail, cut
// where characters begin, and a line saying how many bytes were left out.
TEST_P(ProcessTest, KeepsTheHeadAndTailOfAStreamWithinItsBound) {
    const std::string e = "\xc3\xa9";  // two bytes
    struct Case {
        const char* name;
        std::string written;
        OutputBound bound;
        std::string kept;
        std::uint64_t leftOut;
    } cases[] = {
        {"everything", std::string(100000, 'x'), {}, std::string(100000, 'x'), 0},
        {"within the bound", "abcdef", {3, 3}, "abcdef", 0},
        {"past it", "abcdefghij", {3, 3}, "abc" + KeptOutput::leftOutLine(4) + "hij", 4},
        {"head only", "abcdefghij", {4, 0}, "abcd" + KeptOutput::leftOutLine(6), 6},
        {"mid-character cuts", e + e + e + e + e, {3, 3}, e + KeptOutput::leftOutLine(6) + e, 6},
        {"a long stream", std::string(300000, 'y'), {10, 70000},
         std::string(10, 'y') + KeptOutput::leftOutLine(229990) + std::string(70000, 'y'), 229990},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool onError : {false, true}) {
            ProcessOptions o;
            o.executable = "/bin/sh";
            o.arguments = {"-c", onError ? "cat >&2" : "cat"};
            o.standardInput = c.written;
            (onError ? o.standardErrorBound : o.standardOutputBound) = c.bound;
            ProcessResult r = Process::runSync(o);
            EXPECT_EQ(onError ? r.standardError : r.standardOutput, c.kept);
            EXPECT_EQ(onError ? r.standardErrorLeftOut : r.standardOutputLeftOut, c.leftOut);
        }
    }
}

// Terminated as soon as it is started (through the launcher, while the
// launcher itself still starts) or once it is at work, the child ends by
// the signal sent.
TEST_P(ProcessTest, TerminateFromAnotherThread) {
    for (const bool atWork : {false, true}) {
        SCOPED_TRACE(atWork ? "at work" : "as it starts");
        std::atomic<bool> up{false};
        ProcessOptions o = shell("echo up; exec sleep 30");
        o.onStandardOutput = [&](const std::string&) { up = true; };
        Process process(o);
        std::thread killer([&] {
            pelorin::testing::eventually([&] { return process.pid() != 0 && (!atWork || up.load()); },
                                         pelorin::testing::eventuallyDeadline, 1ms);
            process.terminate();
        });
        const auto begin = std::chrono::steady_clock::now();
        ProcessResult r = process.run();
        killer.join();
        EXPECT_LT(std::chrono::steady_clock::now() - begin, 20s);
        EXPECT_TRUE(r.cancelled);
        EXPECT_EQ(r.terminationStatus, 128 + SIGTERM);
        EXPECT_EQ(r.terminationSignal, SIGTERM);
        EXPECT_EQ(process.pid(), 0);
    }
}

TEST_P(ProcessTest, DescendantHoldingThePipesDoesNotHoldUpTheResult) {
    auto begin = std::chrono::steady_clock::now();
    ProcessResult r = Process::runSync(shell("sleep 30 & echo parent done"));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 20s);
    EXPECT_EQ(r.terminationStatus, 0);
    EXPECT_EQ(r.standardOutput, "parent done\n");
}

TEST_P(ProcessTest, StreamingCallbacksSeeEveryChunkInOrder) {
    std::string seen;
    ProcessOptions o = shell("echo a; sleep 0.05; echo b >&2; sleep 0.05; echo c");
    o.onStandardOutput = [&](const std::string& chunk) { seen += "out:" + chunk; };
    o.onStandardError = [&](const std::string& chunk) { seen += "err:" + chunk; };
    o.keepStreamedOutput = false;
    ProcessResult r = Process::runSync(o);
    EXPECT_EQ(seen, "out:a\nerr:b\nout:c\n");
    EXPECT_EQ(r.standardOutput, "");
}

TEST_P(ProcessTest, AsyncRunCompletesOnAnotherThread) {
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

// A run in the background whose standard output can be waited on.
class BackgroundRun {
public:
    explicit BackgroundRun(ProcessOptions options) {
        options.onStandardOutput = [this](const std::string& chunk) {
            std::lock_guard lock(mutex_);
            printed_ += chunk;
            changed_.notify_all();
        };
        process_ = Process::runAsync(std::move(options), [this](ProcessResult r) {
            std::lock_guard lock(mutex_);
            result_ = std::move(r);
            changed_.notify_all();
        });
    }
    ~BackgroundRun() {
        process_->terminate(SIGKILL);
        waitForEnd();
    }
    // The first `count` lines printed, each a process id.
    std::vector<pid_t> printedIds(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 60s, [&] {
            return static_cast<std::size_t>(std::count(printed_.begin(), printed_.end(), '\n')) >= count ||
                   result_.has_value();
        });
        std::vector<pid_t> ids;
        std::istringstream lines(printed_);
        for (std::string line; ids.size() < count && std::getline(lines, line);)
            ids.push_back(static_cast<pid_t>(std::stol(line)));
        return ids;
    }
    bool waitForEnd() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 60s, [&] { return result_.has_value(); });
    }
    Process& process() { return *process_; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string printed_;
    std::optional<ProcessResult> result_;
    std::shared_ptr<Process> process_;
};

// What a process holds open: the targets of its descriptors, by number.
std::map<int, std::string> openDescriptors(pid_t pid) {
    std::map<int, std::string> open;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
        open[std::stoi(entry.path().filename().string())] = fs::read_symlink(entry.path(), ec).string();
    return open;
}

// The child holds its three standard streams and nothing else: not what
// this process opened without close-on-exec (as some libraries open their
// sockets), nor what the launcher keeps for itself. The launcher in turn
// holds none of the child's pipes, so that they close with the child's side.
TEST_P(ProcessTest, AChildHoldsOnlyItsStandardStreams) {
    const int inherited = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(inherited, 0);
    BackgroundRun run(shell("echo $$; exec sleep 1000"));
    const std::vector<pid_t> ids = run.printedIds(1);
    ::close(inherited);
    ASSERT_EQ(ids.size(), 1u);
    // The program may still be starting (its loader and locale open files
    // for a moment); what it inherited stays open.
    std::map<int, std::string> open;
    testing::eventually([&] {
        open = openDescriptors(ids[0]);
        return open.size() <= 3u;
    }, std::chrono::seconds(10));
    std::string held;
    for (const auto& [fd, target] : open) held += " " + std::to_string(fd) + "=" + target;
    EXPECT_EQ(open.size(), 3u) << held;
    for (int stream : {0, 1, 2}) EXPECT_TRUE(open.count(stream)) << stream;
    EXPECT_EQ(open[0], "/dev/null");
    EXPECT_EQ(open[1].rfind("pipe:", 0), 0u) << open[1];
    EXPECT_EQ(open[2].rfind("pipe:", 0), 0u) << open[2];
    if (GetParam()) {
        const pid_t launcher = run.process().pid();
        ASSERT_NE(launcher, ids[0]);
        for (const auto& [fd, target] : openDescriptors(launcher)) {
            EXPECT_EQ(target.find("pipe:"), std::string::npos) << fd << " " << target;
            EXPECT_EQ(target.find("socket:"), std::string::npos) << fd << " " << target;
        }
    }
}

// A child handed an open folder gets it as descriptor 3 and, when asked,
// starts in it: names it writes relative to its working folder land in the
// folder opened, though a link leading elsewhere stands at its path by then.
TEST_P(ProcessTest, AChildStartsInAnOpenedFolderWhateverStandsAtItsPath) {
    const pelorin::testing::TempFolder dir;
    fs::create_directories(dir.path() / "out");
    fs::create_directories(dir.path() / "elsewhere");
    const int opened = ::open((dir.path() / "out").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(opened, 0);
    fs::rename(dir.path() / "out", dir.path() / "moved");
    fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "out");

    ProcessOptions o = shell(
        "echo one > relative.txt; echo two > /proc/self/fd/3/through-3.txt; "
        "ls /proc/self/fd | sort -n | tr '\\n' ' '");
    o.workingDirectory = (dir.path() / "out").string();
    o.folderDescriptor = opened;
    o.startInFolderDescriptor = true;
    ProcessResult r = Process::runSync(o);
    ::close(opened);
    ASSERT_TRUE(r.launched) << r.launchError;
    EXPECT_EQ(r.terminationStatus, 0) << r.standardError;
    const auto text = [](const fs::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(text(dir.path() / "moved/relative.txt"), "one\n");
    EXPECT_EQ(text(dir.path() / "moved/through-3.txt"), "two\n");
    EXPECT_TRUE(fs::is_empty(dir.path() / "elsewhere"));
    // Its standard streams, the folder, and the one `ls` opened to list them.
    EXPECT_EQ(r.standardOutput, "0 1 2 3 4 ");
}

// The launcher supervises what it started: when the process that started
// it ends, killed outright, it ends the program and what the program
// started in turn, which the kernel would otherwise leave running. The
// program also ends when the launcher itself is killed.
TEST(ProcessLauncherTest, WhenItsStarterIsKilledTheProgramAndWhatItStartedEnd) {
    const std::string launcher = PELORIN_BINARY_DIR "/bin/pelorin-child";
    struct Case {
        const char* name;
        const char* program;  // prints the ids to wait for, one a line
        std::size_t ids;
        bool killTheLauncher;  // the first id; else the starter
    } cases[] = {
        {"the program", "echo $$; exec sleep 1000", 1, false},
        {"a background child", "sleep 1000 & echo $!; echo $$; wait", 2, false},
        {"a child's child", "sh -c 'sleep 1000 & echo $!; wait' & echo $$; wait", 2, false},
        {"the launcher killed", "echo $PPID; echo $$; exec sleep 1000", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A shell stands for the application: it starts the launcher as its
        // child and is then killed.
        ProcessOptions starter = shell("\"$0\" $$ /bin/sh sh -c \"$1\" & wait");
        starter.arguments.push_back(launcher);
        starter.arguments.push_back(c.program);
        BackgroundRun run(starter);
        const std::vector<pid_t> ids = run.printedIds(c.ids);
        ASSERT_EQ(ids.size(), c.ids);
        // That process alone, not its process group.
        ASSERT_EQ(::kill(c.killTheLauncher ? ids[0] : run.process().pid(), SIGKILL), 0);
        for (pid_t id : ids) EXPECT_TRUE(endsSoon(id)) << id << " outlived the process that started it";
    }
}

// What a test started and left at work ends before the test's folders go,
// what the tool started in turn included; what ran before the test stays.
TEST(ProcessTestingTest, EndingWhatATestStartedLeavesEarlierProcessesAlone) {
    namespace t = pelorin::testing;
    auto earlier = Process::runAsync(shell("exec sleep 60"), [](const ProcessResult&) {});
    ASSERT_TRUE(t::eventually([&] { return earlier->pid() != 0; }));
    const std::vector<pid_t> before = t::descendantsOf(::getpid());

    const t::TempFolder folder;
    const std::string late = (folder / "late").string();
    auto tool =
        Process::runAsync(shell("sleep 60 & wait; touch '" + late + "'"), [](const ProcessResult&) {});
    std::vector<pid_t> started;
    ASSERT_TRUE(t::eventually([&] { return (started = t::startedSince(before)).size() == 2; }))
        << started.size() << " processes started";

    EXPECT_TRUE(t::endProcesses(started));
    for (pid_t pid : started) EXPECT_TRUE(t::hasEnded(pid)) << pid << " still runs";
    EXPECT_FALSE(t::hasEnded(earlier->pid())) << "a process of before the test was ended";
    earlier->terminate(SIGKILL);
}

TEST(ProcessLauncherTest, TheLauncherGivesToolsTheDefaultSIGPIPE) {
    // Started straight from a process that ignores SIGPIPE, without spawn
    // attributes that would reset it.
    pelorin::testing::IgnoringSIGPIPE likeTheApplication;
    const pelorin::testing::TempFolder folder("pelorin-child-signals");
    const fs::path record = folder / "signals";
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
}

TEST(ProcessPathTest, FindExecutable) {
    EXPECT_EQ(Process::findExecutable("sh", "/nonexistent:/bin"), "/bin/sh");
    EXPECT_EQ(Process::findExecutable("sh", "/nonexistent"), "");
    EXPECT_EQ(Process::findExecutable("./local/tool", ""), "./local/tool");
    EXPECT_EQ(Process::findExecutable("", "/bin"), "");
}

}  // namespace
}  // namespace pelorin
