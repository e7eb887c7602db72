/*
 * Runs real programs, mostly short /bin/sh scripts, through ToolRunner and checks what comes back:
 * exit status, signal and output bytes, or the kind and text of the Failure thrown. Many tests
 * call runBlocking, which returns or throws right in the test. The tests of run() start the task
 * with callbacks that fill local variables, then turn the main loop until one is filled, because
 * the callbacks arrive through that loop. The fixture's temporary folder also holds marker files,
 * by which a test can tell whether a program ran. Upper time bounds are far above the expected
 * time but below what a hang would take, so a busy machine does not fail them.
 */
#include "pipeline/ToolRunner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "pipeline/BundledTools.h"
#include "pipeline/NodeWorkerPool.h"
#include "platform/BeneathFolder.h"
#include "platform/KeptOutput.h"
#include "platform/WorkerPool.h"
#include "platform/testing/HeldPool.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The script needs a PATH of its own, since the program inherits nothing from the test's
// environment and the scripts call head, tr and sleep by bare name. Fields not set here keep the
// request's defaults: text output, /dev/null as input and the standard time limit.
ToolRunner::Request shell(const std::string& script) {
    ToolRunner::Request r;
    r.executablePath = "/bin/sh";
    r.arguments = {"-c", script};
    r.environment = {{"PATH", "/usr/bin:/bin"}};
    return r;
}

// GoogleTest builds a new fixture object for each test, and TearDown removes the folder, so a
// marker left by one test is not found by the next.
class ToolRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = tempFolder_.path();
    }
    void TearDown() override { tempFolder_.remove(); }
    pelorin::testing::TempFolder tempFolder_{"pelorin-toolrunner"};
    fs::path root;
};

// --- exit status and signals ---

TEST_F(ToolRunnerTest, ReportsExitStatusAndTheSignalThatEndedTheProgram) {
    // `status` is what the runner reports, not the raw wait status: for a program ended by a
    // signal it is 128 plus that signal.
    struct Case {
        const char* script;
        int status;
        int signal;
    };
    // `$$` is the shell's own process id, so the last three scripts end the shell itself: TERM
    // gives 143, KILL 137 and SEGV 139. `exit 255` guards the opposite mistake: a status above 128
    // that the program chose must still report signal 0, not 127.
    for (const Case& c : {Case{"exit 0", 0, 0}, Case{"exit 3", 3, 0}, Case{"exit 255", 255, 0},
                          Case{"kill -TERM $$", 128 + 15, 15}, Case{"kill -KILL $$", 128 + 9, 9},
                          Case{"kill -SEGV $$", 128 + 11, 11}}) {
        SCOPED_TRACE(c.script);
        ToolRunner::Result r = ToolRunner::runBlocking(shell(c.script));
        EXPECT_EQ(r.terminationStatus, c.status);
        EXPECT_EQ(r.terminationSignal, c.signal);
    }
}

// --- both pipes ---

TEST_F(ToolRunnerTest, DrainsBothPipesAtOnceWithoutStalling) {
    // Megabytes on each pipe, written at the same time: far beyond what a
    // pipe buffers, so a runner that read one pipe after the other would hang.
    // The output is a product (kept whole), the errors text (kept at both
    // ends).
    const auto started = Clock::now();
    const std::size_t half = ToolRunner::keptTextHalf;
    // Both ends of the text are kept, 2 * 4194304 = 8388608 bytes, so of these 10388608 bytes
    // exactly 2000000 must be counted as left out.
    const std::size_t errors = 2 * half + 2000000;
    // The error writer runs in the background while the other writes to standard output, so the
    // pipes fill together. `wait` keeps the shell alive until the background writer is done;
    // without it the shell could exit first and the run would depend on the watchdog. Different
    // letters show if bytes land in the wrong stream.
    ToolRunner::Request request = shell("head -c " + std::to_string(errors) +
                                        " /dev/zero | tr '\\0' e >&2 & head -c 2000000 /dev/zero | tr '\\0' o; wait");
    // This governs standard output alone; standard error is still treated as text and cut in the
    // middle.
    request.standardOutputUse = ToolRunner::StandardOutputUse::product;
    ToolRunner::Result r = ToolRunner::runBlocking(request);
    EXPECT_EQ(r.terminationStatus, 0);
    ASSERT_EQ(r.standardOutput.size(), 2000000u);
    EXPECT_EQ(r.standardOutput.find_first_not_of('o'), std::string::npos);
    EXPECT_EQ(r.standardError, std::string(half, 'e') + KeptOutput::leftOutLine(errors - 2 * half) +
                                   std::string(half, 'e'));
    EXPECT_LT(Clock::now() - started, 20s);
}

TEST_F(ToolRunnerTest, KeepsBytesThatAreNotTextAndTrimsOnlyText) {
    // The two streams give no trimmed text for different reasons: standard output holds the bytes
    // FF 00 FE, which are not valid UTF-8, and standard error is valid text made of white space
    // alone. The raw bytes must survive in both, so the expected string is built with an explicit
    // length that carries it past the NUL.
    ToolRunner::Result r = ToolRunner::runBlocking(shell("printf '\\377\\000\\376'; printf '  \\n\\t ' >&2"));
    EXPECT_EQ(r.standardOutput, std::string("\xff\0\xfe", 3));
    EXPECT_EQ(r.trimmedStandardOutput(), std::nullopt);
    EXPECT_EQ(r.standardError, "  \n\t ");
    EXPECT_EQ(r.trimmedStandardError(), std::nullopt);

    // The third way to have no trimmed text: a program that writes nothing at all.
    ToolRunner::Result quiet = ToolRunner::runBlocking(shell("true"));
    EXPECT_TRUE(quiet.standardOutput.empty());
    EXPECT_EQ(quiet.trimmedStandardOutput(), std::nullopt);
    EXPECT_EQ(quiet.trimmedStandardError(), std::nullopt);
}

// --- environment, working folder, descriptors ---

TEST_F(ToolRunnerTest, GivesTheProgramExactlyTheEnvironmentOfTheRequest) {
    ToolRunner::Request r;
    // env is started directly because a shell may add variables of its own, such as PWD, and hide
    // whether the runner passed on exactly the request's map.
    r.executablePath = "/usr/bin/env";
    // The expected output is in key order, the order in which std::map is walked, so EMPTY comes
    // before SPACED. A variable with an empty value must arrive as set, not be dropped.
    r.environment = {{"ALPHA", "1"}, {"SPACED", "a b"}, {"EMPTY", ""}};
    EXPECT_EQ(ToolRunner::runBlocking(r).standardOutput, "ALPHA=1\nEMPTY=\nSPACED=a b\n");

    // An empty map means an empty environment; it must not fall back to the application's own.
    r.environment.clear();
    EXPECT_EQ(ToolRunner::runBlocking(r).standardOutput, "");
}

TEST_F(ToolRunnerTest, RunsInTheWorkingFolderOfTheRequestOrOurs) {
    ToolRunner::Request r = shell("pwd");
    // With no PWD in its environment the shell asks the system for its folder and gets a path with
    // links resolved, so the comparison needs a `root` that has no symbolic link in it.
    r.workingDirectory = root.string();
    EXPECT_EQ(ToolRunner::runBlocking(r).trimmedStandardOutput(), root.string());
    r.workingDirectory.reset();
    EXPECT_EQ(ToolRunner::runBlocking(r).trimmedStandardOutput(), fs::current_path().string());
}

TEST_F(ToolRunnerTest, TheProgramInheritsOnlyItsStandardStreams) {
    // A descriptor some library opened without close-on-exec.
    int fd = ::open("/dev/null", O_RDONLY);
    // A number below 3 would name a standard stream, which the program has open in any case, and
    // the check would say nothing about inheritance.
    ASSERT_GE(fd, 3);
    // The descriptor has to stay open in the test until the run is over; closed earlier, it would
    // be missing from the program whatever the runner did. The `[` test is built into the shell,
    // so /proc/self is the started program itself.
    ToolRunner::Result r = ToolRunner::runBlocking(
        shell("if [ -e /proc/self/fd/" + std::to_string(fd) + " ]; then echo open; else echo closed; fi"));
    ::close(fd);
    EXPECT_EQ(r.trimmedStandardOutput(), "closed");
}

// --- standard input ---

TEST_F(ToolRunnerTest, WritesTheGivenInputAndOtherwiseGivesDevNull) {
    ToolRunner::Request r;
    r.executablePath = "/bin/cat";
    // The length is 9 bytes up to the line break, 1 for the NUL and 6 for \"binary\", 16 in all.
    // Without it the string would end at the NUL, and input cut there would go unnoticed.
    r.standardInput = std::string("line one\n\0binary", 16);
    EXPECT_EQ(ToolRunner::runBlocking(r).standardOutput, std::string("line one\n\0binary", 16));

    // Present but empty: the program reads the end of its input at once.
    r.standardInput = std::string();
    // cat ends only when its input does, so a pipe whose writing end stayed open would hold this
    // run until its time limit.
    EXPECT_EQ(ToolRunner::runBlocking(r).standardOutput, "");

    // Absent: the program's input is /dev/null, never our own.
    ToolRunner::Request absent = shell("readlink /proc/self/fd/0; cat");
    // readlink shares the shell's standard input and prints what it points to. The cat after it
    // adds nothing because /dev/null ends at once; on an inherited terminal it would wait for
    // typing.
    EXPECT_EQ(ToolRunner::runBlocking(absent).standardOutput, "/dev/null\n");
}

// cat stops reading once its output pipe is full. A runner that wrote the whole input before it
// read any output would therefore lock up with it: 3000000 bytes are far more than the two pipes
// hold, so writing and reading must go on side by side.
TEST_F(ToolRunnerTest, LargeInputToAProgramThatWritesAsItReads) {
    ToolRunner::Request r;
    r.executablePath = "/bin/cat";
    r.standardInput = std::string(3000000, 'x');
    r.standardOutputUse = ToolRunner::StandardOutputUse::product;
    ToolRunner::Result result = ToolRunner::runBlocking(r);
    EXPECT_EQ(result.standardOutput.size(), 3000000u);
}

TEST_F(ToolRunnerTest, AProgramThatIgnoresItsInputDoesNotFailTheRun) {
    // `exec 0<&-` closes the shell's input, which leaves the pipe without a reader. Writing to
    // such a pipe raises SIGPIPE, which by default ends the writing process, or gives EPIPE; the
    // runner must take this as the end of the writing, not as a failed run.
    ToolRunner::Request r = shell("exec 0<&-; echo done");
    // More than a pipe buffers, so the write cannot finish unnoticed before the program closes its
    // end.
    r.standardInput = std::string(1000000, 'x');
    ToolRunner::Result result = ToolRunner::runBlocking(r);
    EXPECT_EQ(result.terminationStatus, 0);
    EXPECT_EQ(result.standardOutput, "done\n");
}

// --- time limit ---

TEST_F(ToolRunnerTest, StopsAProgramThatRunsPastItsTimeLimit) {
    // `exec` puts sleep in the shell's place, so the signal reaches the sleeping process itself
    // and no child is left holding the pipes. The line echoed first is what the partial result
    // must contain.
    ToolRunner::Request r = shell("echo started; exec sleep 30");
    r.timeLimit = 300ms;
    const auto started = Clock::now();
    try {
        ToolRunner::runBlocking(r);
        FAIL() << "a hung program must not give a result";
    } catch (const ToolRunner::Failure& failure) {
        EXPECT_EQ(failure.kind(), ToolRunner::Failure::Kind::timedOut);
        EXPECT_EQ(failure.errorDescription(),
                  "Pelorin stopped the tool \"sh\" because it was still running after 0.3 seconds, its time limit. "
                  "A tool that runs this long is most likely stuck: check the file and its settings, then try again.");
        EXPECT_EQ(failure.partialResult().standardOutput, "started\n");
        // Signal 15 shows that SIGTERM was enough: sleep does not catch it, so the SIGKILL that
        // would follow a second later is not needed.
        EXPECT_EQ(failure.partialResult().terminationSignal, 15);
    }
    // Well under the 30 seconds of the sleep, so the run was ended and not waited out.
    EXPECT_LT(Clock::now() - started, 5s);
}

TEST_F(ToolRunnerTest, EveryRequestHasATimeLimitUnlessItSaysOtherwise) {
    ToolRunner::Request r;
    // The field is filled by standardTimeLimit(), so a different value in
    // $PELORIN_TOOL_TIME_LIMIT_MS in the test's environment makes this check fail.
    EXPECT_EQ(r.timeLimit, ToolRunner::defaultTimeLimit);
    EXPECT_EQ(ToolRunner::defaultTimeLimit, std::chrono::minutes(10));
    // A program that ends in time is not touched.
    r = shell("sleep 0.2; echo ok");
    r.timeLimit = 5s;
    EXPECT_EQ(ToolRunner::runBlocking(r).standardOutput, "ok\n");
}

// --- what is kept of the output ---

// Text keeps its head and tail and says how much was left out between; a
// product is kept whole, or the run fails rather than give a part of it.
TEST_F(ToolRunnerTest, KeepsTextWithinBoundsAndAProductWholeOrNotAtAll) {
    const std::size_t half = ToolRunner::keptTextHalf;
    // 3 * 4194304 + 17 = 12582929 bytes; less the 8388608 kept, the line in the middle must say
    // 4194321. The odd 17 shows that the count is exact to the byte.
    const std::size_t big = 3 * half + 17;
    using Use = ToolRunner::StandardOutputUse;
    struct Case {
        const char* name;
        const char* redirect;  // where the bytes go
        Use use;
        std::size_t bytes;
        bool cut;
    };
    // The first case is exactly 2 * half bytes, the longest text that is kept without a cut. The
    // fourth shows that calling standard output a product does not lift the bound on standard
    // error, and the fifth that the same size passes whole as a product.
    for (const Case& c : {Case{"short text", "", Use::text, 2 * half, false},
                          Case{"long text", "", Use::text, big, true},
                          Case{"long errors", ">&2", Use::text, big, true},
                          Case{"long errors of a product", ">&2", Use::product, big, true},
                          Case{"a product", "", Use::product, big, false}}) {
        SCOPED_TRACE(c.name);
        ToolRunner::Request r = shell("head -c " + std::to_string(c.bytes) + " /dev/zero | tr '\\0' x " + c.redirect);
        r.standardOutputUse = c.use;
        const ToolRunner::Result result = ToolRunner::runBlocking(r);
        // An empty `redirect` starts with its closing NUL, which is false, so the bytes are looked
        // for in standard output.
        const std::string& kept = c.redirect[0] ? result.standardError : result.standardOutput;
        if (!c.cut) {
            EXPECT_EQ(kept, std::string(c.bytes, 'x'));
            continue;
        }
        // Spelled out here, while the test of both pipes takes the line from
        // KeptOutput::leftOutLine, so a change of the wording shows up in this test.
        const std::string line =
            "\n\n[... " + std::to_string(c.bytes - 2 * half) + " bytes of this output were left out here ...]\n\n";
        EXPECT_EQ(kept, std::string(half, 'x') + line + std::string(half, 'x'));
    }

    // One byte over the limit, 134217729 in all, is the smallest product that must be refused.
    ToolRunner::Request tooLarge =
        shell("head -c " + std::to_string(ToolRunner::productOutputLimit + 1) + " /dev/zero");
    tooLarge.standardOutputUse = Use::product;
    try {
        ToolRunner::runBlocking(tooLarge);
        FAIL() << "a product cut short must not be given";
    } catch (const ToolRunner::Failure& failure) {
        EXPECT_EQ(failure.kind(), ToolRunner::Failure::Kind::outputTooLarge);
        EXPECT_EQ(failure.errorDescription(),
                  "The tool \"sh\" wrote more than 128 MB to its standard output, more than Pelorin takes from a "
                  "tool, so its output was not used.");
    }
}

// --- stopping a run ---

// A stop ends the program (one that ignores SIGTERM too) and fails the run;
// a stop requested before the run starts nothing.
TEST_F(ToolRunnerTest, AStopEndsTheProgramAndFailsTheRun) {
    const fs::path started = root / "started";
    // The first round stops a running program, the second asks for the stop before run() is
    // called. Both must fail with the same kind; the marker file tells them apart.
    for (bool before : {false, true}) {
        SCOPED_TRACE(before ? "stopped before" : "stopped while running");
        // The first round leaves the marker behind, and the second one needs it gone to show that
        // nothing was started.
        fs::remove(started);
        std::stop_source stop;
        if (before) stop.request_stop();
        // With TERM ignored the loop never ends by itself, so it takes the SIGKILL a second after
        // the SIGTERM to end it. The 10 seconds allowed below leave room for that second.
        ToolRunner::Request r = shell("touch '" + started.string() + "'; trap '' TERM; while :; do sleep 0.05; done");
        r.stop = stop.get_token();
        std::optional<ToolRunner::Failure::Kind> kind;
        bool gaveResult = false;
        // The callbacks hold references to this round's locals, so the round has to turn the loop
        // until one of them has run.
        ToolRunner::run(r).start([&](const ToolRunner::Result&) { gaveResult = true; },
                                 [&](std::exception_ptr e) {
                                     try {
                                         std::rethrow_exception(std::move(e));
                                     } catch (const ToolRunner::Failure& f) {
                                         kind = f.kind();
                                     }
                                 });
        if (!before) {
            // Seeing the marker proves that the program is running; a stop requested without this
            // wait could arrive before the start and repeat the other round.
            ASSERT_TRUE(testing::runLoopUntil([&] { return fs::exists(started); }));
            stop.request_stop();
        }
        const auto stopped = Clock::now();
        // Waiting for either outcome lets a wrongly given result fail the check below at once,
        // instead of using up the loop's whole wait.
        ASSERT_TRUE(testing::runLoopUntil([&] { return kind.has_value() || gaveResult; }));
        EXPECT_FALSE(gaveResult);
        EXPECT_EQ(kind, ToolRunner::Failure::Kind::stopped);
        EXPECT_LT(Clock::now() - stopped, 10s);
        EXPECT_EQ(fs::exists(started), !before);
    }
}

TEST(ToolRunnerMessages, NameTheToolAndKeepLaunchWordsForLaunchFailures) {
    // The first argument is the path of a script, so messages name that script, \"lessc\", rather
    // than node. When the arguments begin with options and the script is inline (`-e`), there is
    // no file to name and the program's own name is used.
    ToolRunner::Request node;
    node.executablePath = "/opt/engines/node/node";
    node.arguments = {"/opt/engines/node_modules/less/bin/lessc", "--no-color", "a.less", "a.css"};
    EXPECT_EQ(ToolRunner::toolName(node), "lessc");
    node.arguments = {"--input-type=commonjs", "-e", "script"};
    EXPECT_EQ(ToolRunner::toolName(node), "node");
    EXPECT_EQ(ToolRunner::toolName(shell("exit 0")), "sh");

    const std::string prefix = "The Less compiler failed to launch. ";
    // The limit is worded by its size: 10min reads \"10 minutes\" here, while 300ms reads \"0.3
    // seconds\" in the time limit test.
    const ToolRunner::Failure timedOut = ToolRunner::Failure::timedOut("lessc", 10min, {});
    // A tool that timed out or was stopped did launch, so the prefix would make its message
    // untrue; only the launch failure at the end gets it.
    EXPECT_EQ(ToolRunner::failureMessage(timedOut, prefix), timedOut.errorDescription());
    EXPECT_NE(timedOut.errorDescription().find("after 10 minutes, its time limit"), std::string::npos);
    const ToolRunner::Failure stopped = ToolRunner::Failure::stopped("lessc");
    EXPECT_EQ(ToolRunner::failureMessage(stopped, prefix), stopped.errorDescription());
    const ToolRunner::Failure launch = ToolRunner::Failure::launchFailed("no such file");
    EXPECT_EQ(ToolRunner::failureMessage(launch, prefix), prefix + launch.errorDescription());
}

// --- launching ---

TEST_F(ToolRunnerTest, AProgramThatCannotStartIsALaunchFailure) {
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is tried. Files made this way have no execute permission, which is the point of this case.
    std::ofstream(root / "not-executable") << "#!/bin/sh\necho hi\n";
    fs::create_directories(root / "a-folder");
    // Three different refusals by the system, a missing file, one without execute permission and a
    // folder, must all come out as the same kind of failure.
    for (const fs::path& program : {root / "missing", root / "not-executable", root / "a-folder"}) {
        SCOPED_TRACE(program.string());
        ToolRunner::Request r;
        r.executablePath = program.string();
        try {
            ToolRunner::runBlocking(r);
            FAIL() << "expected a launch failure";
        } catch (const ToolRunner::Failure& failure) {
            EXPECT_EQ(failure.kind(), ToolRunner::Failure::Kind::launchFailed);
            const std::string lead = "Pelorin could not launch the tool needed to process this file.\n\n";
            EXPECT_EQ(failure.errorDescription().substr(0, lead.size()), lead);
            // The system's reason follows the lead. Only its presence is checked, since its words
            // differ from case to case.
            EXPECT_GT(failure.errorDescription().size(), lead.size());
        }
    }
}

// A tool that a lookup did not find has an empty path; node given an empty
// script would exit 0 having done nothing.
TEST_F(ToolRunnerTest, AToolThatWasNotFoundIsALaunchFailureEitherWayItRuns) {
    const std::string node = BundledTools::nodeExecutablePath();
    // The first two stand for a program that was not found, with and without arguments; the third
    // for node whose script was not found, which leaves an empty first argument.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"", {}},
        {"", {"--version"}},
        {node, {"", "--output", (root / "out.js").string()}},
    };
    for (const auto& [program, arguments] : cases) {
        SCOPED_TRACE(program + " " + (arguments.empty() ? "" : arguments.front()));
        ToolRunner::Request r;
        r.executablePath = program;
        r.arguments = arguments;
        try {
            ToolRunner::runBlocking(r);
            // ADD_FAILURE does not leave the test as FAIL would, so the run() half below is still
            // checked for this case.
            ADD_FAILURE() << "expected a launch failure";
        } catch (const ToolRunner::Failure& failure) {
            EXPECT_EQ(failure.kind(), ToolRunner::Failure::Kind::launchFailed);
            EXPECT_NE(failure.errorDescription().find("missing from Pelorin's engines folder"),
                      std::string::npos);
        }
        r.mayRunWarm = !program.empty();
        std::optional<ToolRunner::Failure::Kind> kind;
        // The same request through the awaitable form: here the failure must reach the error
        // callback instead of being thrown at the caller.
        ToolRunner::run(r).start(
            [](const ToolRunner::Result&) { ADD_FAILURE() << "expected a launch failure"; },
            [&](std::exception_ptr e) {
                try {
                    std::rethrow_exception(std::move(e));
                } catch (const ToolRunner::Failure& f) {
                    kind = f.kind();
                }
            });
        ASSERT_TRUE(testing::runLoopUntil([&] { return kind.has_value(); }));
        EXPECT_EQ(kind, ToolRunner::Failure::Kind::launchFailed);
    }
    // Named by the third case's `--output`, so its absence shows that the refused run wrote
    // nothing.
    EXPECT_FALSE(fs::exists(root / "out.js"));
}

// `true` succeeds in any folder, so a failure can come only from the missing one; the program must
// not quietly start somewhere else.
TEST_F(ToolRunnerTest, AMissingWorkingFolderIsALaunchFailure) {
    ToolRunner::Request r = shell("true");
    r.workingDirectory = (root / "nowhere").string();
    EXPECT_THROW(ToolRunner::runBlocking(r), ToolRunner::Failure);
}

// --- output folder ---

TEST_F(ToolRunnerTest, MakesTheOutputFolderWithItsParentsAndLeavesAnExistingOneAlone) {
    ToolRunner::Request r = shell("true");
    r.outputFolderToCreate = (root / "a" / "b" / "c").string();
    ToolRunner::runBlocking(r);
    EXPECT_TRUE(fs::is_directory(root / "a" / "b" / "c"));

    // The second run uses the same request and finds the folder already there, which must count as
    // success and leave its contents alone.
    std::ofstream(root / "a" / "b" / "c" / "kept.css") << "a{}";
    ToolRunner::runBlocking(r);
    EXPECT_TRUE(fs::exists(root / "a" / "b" / "c" / "kept.css"));
}

TEST_F(ToolRunnerTest, AnOutputFolderThatCannotBeMadeFailsBeforeAnythingRuns) {
    std::ofstream(root / "file") << "x";
    const fs::path marker = root / "ran";
    // In the first case a plain file stands where the folder should be, in the second it stands
    // where the folder's parent should be.
    for (const fs::path& folder : {root / "file", root / "file" / "below"}) {
        SCOPED_TRACE(folder.string());
        // The script's one effect is to make the marker, so its absence after the failure shows
        // that the folder is dealt with before the program starts.
        ToolRunner::Request r = shell("touch '" + marker.string() + "'");
        r.outputFolderToCreate = folder.string();
        try {
            ToolRunner::runBlocking(r);
            FAIL() << "expected a failure";
        } catch (const ToolRunner::Failure& failure) {
            EXPECT_EQ(failure.kind(), ToolRunner::Failure::Kind::outputFolderCreationFailed);
            const std::string lead = "The output folder \"" + folder.string() +
                                     "\" could not be created. Check that you have permission to write to that "
                                     "location, then try again.\n\n";
            EXPECT_EQ(failure.errorDescription().substr(0, lead.size()), lead);
            EXPECT_GT(failure.errorDescription().size(), lead.size());
        }
        EXPECT_FALSE(fs::exists(marker));
    }
}

// A node tool handed its output's folder open makes, writes, renames and
// removes the files it names directly in that folder through it: with the
// folder moved away and a link leading elsewhere put at its name, all of it
// lands in the folder opened, while the tool still sees its own names. A
// folder a link stands on the way to is never opened, and nothing runs.
TEST_F(ToolRunnerTest, ANodeToolWritesThroughTheOutputFolderItIsHanded) {
    const fs::path project = root / "project";
    fs::create_directories(project / "out");
    fs::create_directories(root / "elsewhere");
    // Makes the project a write root: below it folders are opened without following links. The
    // last part of the test relies on this to have `out` refused.
    BeneathFolder::addWriteRoot(project.string());
    std::error_code error;
    const std::optional<BeneathFolder> top = BeneathFolder::open(project.string(), error);
    ASSERT_TRUE(top) << error.message();
    // The folder must be opened before the rename below. An open descriptor stays with the folder
    // and not with its name, so afterwards it refers to `moved`, while the name `out` leads to
    // `elsewhere`.
    std::optional<BeneathFolder> opened = BeneathFolder::openBelow(*top, "out", false, error);
    ASSERT_TRUE(opened) << error.message();
    fs::rename(project / "out", project / "moved");
    fs::create_directory_symlink(root / "elsewhere", project / "out");

    const std::string out = (project / "out").string();
    ToolRunner::Request r;
    r.executablePath = BundledTools::nodeExecutablePath();
    // Covers making the folder, then synchronous, stream and promise writes, a rename and a
    // removal, each naming files by the path in OUT. a.tmp becomes a.css and `gone` is removed
    // again, so four files remain. The path is printed last, once the asynchronous writes are
    // done, and shows that the script still sees the folder under its own name.
    r.arguments = {"-e",
                   "const fs = require('fs'); const o = process.env.OUT;"
                   "fs.mkdirSync(o, { recursive: true });"
                   "fs.writeFileSync(o + '/a.tmp', 'a'); fs.renameSync(o + '/a.tmp', o + '/a.css');"
                   "fs.appendFileSync(o + '/b.css', 'b');"
                   "fs.writeFileSync(o + '/gone', 'x'); fs.unlinkSync(o + '/gone');"
                   "fs.createWriteStream(o + '/c.css').end('c', () =>"
                   "  fs.promises.writeFile(o + '/d.css', 'd').then(() => process.stdout.write(o)));"};
    r.environment = {{"OUT", out}};
    // The request now owns the open folder, so `opened` must not be used for opening anything
    // after this.
    r.outputFolder = std::make_shared<const BeneathFolder>(std::move(*opened));
    r.outputFolderPath = out;
    const ToolRunner::Result result = ToolRunner::runBlocking(r);
    EXPECT_EQ(result.terminationStatus, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput, out);
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(project / "moved"))
        written.push_back(entry.path().filename());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"a.css", "b.css", "c.css", "d.css"}));
    EXPECT_TRUE(fs::is_empty(root / "elsewhere"));

    const fs::path marker = root / "ran";
    ToolRunner::Request behindLink = shell("touch '" + marker.string() + "'");
    // Only the path is given this time, with no opened folder, so the runner has to open it itself
    // and meets the link at `out`.
    behindLink.outputFolderPath = out;
    try {
        ToolRunner::runBlocking(behindLink);
        FAIL() << "expected a failure";
    } catch (const ToolRunner::Failure& failure) {
        EXPECT_EQ(failure.kind(), ToolRunner::Failure::Kind::outputFolderBehindLink);
        EXPECT_NE(failure.errorDescription().find("symbolic link"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
}

// --- a descendant that keeps the pipes open ---

TEST_F(ToolRunnerTest, ADescendantHoldingThePipesOpenSilentlyDoesNotHoldTheRun) {
    ToolRunner::Options options;
    options.quietCheckInterval = 200ms;
    const auto started = Clock::now();
    // The background sleep inherits both output pipes, so they do not reach their end when the
    // shell exits. Without the watchdog the run would last the full 30 seconds.
    ToolRunner::Result r = ToolRunner::runBlocking(shell("sleep 30 & echo done"), options);
    const auto took = Clock::now() - started;
    EXPECT_EQ(r.terminationStatus, 0);
    EXPECT_EQ(r.standardOutput, "done\n");
    // Given up at the second check after the exit, not before.
    EXPECT_GE(took, 390ms);
    EXPECT_LT(took, 10s);
}

TEST_F(ToolRunnerTest, ADescendantThatKeepsWritingIsReadUntilItFallsQuiet) {
    // The interval is well above the pauses between lines, so that a busy
    // machine's late line is not taken for quiet.
    ToolRunner::Options options;
    // The lines come about 0.1 seconds apart and end within a second, after which the subshell
    // sleeps silently. The shell itself exits right after \"start\", so a runner that stopped
    // reading at the exit would lose the numbers.
    options.quietCheckInterval = 1500ms;
    ToolRunner::Result r = ToolRunner::runBlocking(
        shell("echo start; (for i in 1 2 3 4 5 6 7 8; do echo $i; sleep 0.1; done; sleep 30) &"), options);
    EXPECT_EQ(r.standardOutput, "start\n1\n2\n3\n4\n5\n6\n7\n8\n");
}

// --- the awaitable form ---

TEST_F(ToolRunnerTest, RunResumesOnTheMainThreadWithTheResultOrTheFailure) {
    std::optional<ToolRunner::Result> result;
    ToolRunner::run(shell("echo hello; echo oops >&2; exit 2")).start([&](ToolRunner::Result r) {
        result = std::move(r);
    });
    ASSERT_TRUE(testing::runLoopUntil([&] { return result.has_value(); }));
    // A non-zero exit still arrives as a result; the error callback is for runs that gave none.
    EXPECT_EQ(result->terminationStatus, 2);
    EXPECT_EQ(result->trimmedStandardOutput(), "hello");
    EXPECT_EQ(result->trimmedStandardError(), "oops");

    // The empty string doubles as the sign that the error callback has not run yet, which works
    // because the failure's text is not empty.
    std::string failure;
    ToolRunner::Request missing;
    missing.executablePath = (root / "missing").string();
    ToolRunner::run(missing).start([](const ToolRunner::Result&) {},
                                   [&](std::exception_ptr e) {
                                       try {
                                           std::rethrow_exception(std::move(e));
                                       } catch (const ToolRunner::Failure& f) {
                                           failure = f.errorDescription();
                                       }
                                   });
    ASSERT_TRUE(testing::runLoopUntil([&] { return !failure.empty(); }));
    EXPECT_NE(failure.find("could not launch"), std::string::npos);
}

// A build has more scripts in warm node workers than there are processors:
// waiting for their answers must not take the threads that do the computing
// work, nor wait for them. Here every such thread is busy while the scripts
// run in warm workers, and they still answer.
TEST_F(ToolRunnerTest, WarmNodeRunsAnswerWhileEveryComputingThreadIsBusy) {
    if (!NodeWorkerPool::shared()) GTEST_SKIP() << "warm tools are off";
    WorkerPool& computing = WorkerPool::shared();
    testing::HeldPool held(computing);

    // Two more runs than there are computing threads, so the number of scripts waiting for an
    // answer is larger than that pool.
    const int runs = static_cast<int>(computing.threadCount()) + 2;
    // Sized before the first run starts, so each callback writes into its own slot and the vector
    // never moves.
    std::vector<std::optional<ToolRunner::Result>> results(runs);
    for (int i = 0; i < runs; ++i) {
        ToolRunner::Request request;
        request.executablePath = BundledTools::nodeExecutablePath();
        // Only a warm worker defines pelorinScriptDone.
        request.arguments = {
            "-e", "process.stdout.write(typeof globalThis.pelorinScriptDone + ' ' + process.argv[1])", "--",
            std::to_string(i)};
        request.workingDirectory = root.string();
        // The same owner for the whole loop, because a request without one never runs warm and a
        // worker serves a single project.
        request.warmWorkerOwner = root.string();
        request.mayRunWarm = true;
        // `i` is captured by value because the callback runs after the loop has moved on; a
        // reference would give the wrong slot.
        ToolRunner::run(request).start([&, i](ToolRunner::Result r) { results[i] = std::move(r); });
    }
    auto allDone = [&] {
        return std::all_of(results.begin(), results.end(), [](const auto& r) { return r.has_value(); });
    };
    // The outcome is recorded while the threads are still held, but checked only after they are
    // released and the runs have finished. Leaving the test earlier would let late callbacks write
    // into locals that are gone.
    const bool answeredWhileBusy = testing::runLoopUntil(allDone, std::chrono::seconds(30));
    held.release();
    ASSERT_TRUE(testing::runLoopUntil(allDone, std::chrono::seconds(60)));
    EXPECT_TRUE(answeredWhileBusy);
    for (int i = 0; i < runs; ++i) {
        EXPECT_EQ(results[i]->terminationStatus, 0) << i;
        EXPECT_EQ(results[i]->trimmedStandardOutput(), "function " + std::to_string(i)) << i;
    }
    // Warm workers outlive the runs they served, so those of this folder are ended before TearDown
    // removes it.
    NodeWorkerPool::shared()->endWorkersOf(root.string());
}

// --- trimmedString ---

TEST(ToolRunnerTrimmedString, TrimsWhiteSpaceAndLineBreaksOfValidText) {
    struct Case {
        std::string bytes;
        std::optional<std::string> trimmed;
    };
    // One invalid byte anywhere makes the whole text count as nothing: \"ok \\xc3\" does not come
    // back as \"ok\". White space is judged by character and not by byte, so the two bytes of a
    // no-break space go together, while white space between words and line breaks between lines
    // stay.
    const Case cases[] = {
        {"", std::nullopt},
        {" \n\t\r\n ", std::nullopt},
        {"\xff\xfe", std::nullopt},
        {"ok \xc3", std::nullopt},             // cut in the middle of a character
        {"\xed\xa0\x80", std::nullopt},        // a surrogate is not UTF-8
        {"a", "a"},
        {"  1.2.3\n", "1.2.3"},
        {"\r\nline one\nline two\r\n", "line one\nline two"},
        {"inner  spaces  kept", "inner  spaces  kept"},
        {"\xc2\xa0x\xe2\x80\xa8", "x"},        // no-break space, line separator
        {"\xe3\x80\x80\xc3\xa9t\xc3\xa9\n", "\xc3\xa9t\xc3\xa9"},  // ideographic space
        {std::string("\0x", 2), std::string("\0x", 2)},  // NUL is not white space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(ToolRunner::trimmedString(c.bytes), c.trimmed);
    }
}

}  // namespace
}  // namespace pelorin
