/*
 * Checks the option and format mapping, the planning, and compiling and display rendering through
 * real service processes. Most compile tests use one fixture that puts a scripted pandoc in a
 * temporary folder and points the service at it through environment variables; the script's log
 * shows in which order files started and ended. Outcomes are delivered while the loop runs, so a
 * test starts its tasks first and then turns the loop until the outcomes have arrived or a time
 * limit ends the wait. Engines are local to a test body, so they are gone before the fixture
 * removes its folder.
 */
#include "pipeline/MarkdownEngine.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <future>

#include "BuildPaths.h"
#include "pipeline/EngineTesting.h"
#include "pipeline/TaskGroupTestModel.h"
#include "platform/WorkerPool.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using R = LPCompilerResultType;

using testing::runLoopUntil;

const std::string kService = std::string(PELORIN_BINARY_DIR) + "/bin/pelorin-markdown";

// The rows are cumulative: one file goes through them all, so an expected value includes what
// earlier rows set. Critic style 1 adds 0x600 to 0x20A4, style 2 puts 0xA00 in its place, and
// style 3 takes both away again. Labels and metadata clear a bit when switched on: 0x20A4 becomes
// 0x2084, then 0x2004. Compatibility mode replaces the whole value with 0x121, and the last row
// shows that the output style no longer changes it. A row inserted or moved changes the values
// expected after it.
TEST(MarkdownEngineOptionsTest, OptionBitsFollowTheFilesSettings) {
    testing::TaskGroupTestModel model;
    auto* file = model.file<LPFileMARKDOWN>("a.md", LPFileTypeMarkdown, "a.html", 1, "LPFileMARKDOWN");
    // Nothing set: complete document, no labels, no metadata, transclusion.
    EXPECT_EQ(MarkdownEngine::parserExtensions(*file), 0x20A2);
    struct Case {
        std::function<void()> set;
        std::int64_t expected;
    };
    const std::vector<Case> cases{
        {[&] { file->setOutputStyle(std::int64_t{1}); }, 0x20A4},
        {[&] { file->setCriticStyle(std::int64_t{1}); }, 0x20A4 | 0x600},
        {[&] { file->setCriticStyle(std::int64_t{2}); }, 0x20A4 | 0xA00},
        {[&] { file->setCriticStyle(std::int64_t{3}); }, 0x20A4},
        {[&] { file->setEnableFootnotes(true); }, 0x20A4 | 0x10},
        {[&] { file->setEnableSmartQuotes(true); }, 0x20A4 | 0x18},
        {[&] { file->setEnableLabels(true); }, 0x2084 | 0x18},
        {[&] { file->setParseMetadata(true); }, 0x2004 | 0x18},
        {[&] { file->setMaskEmailAddresses(true); }, 0x2104 | 0x18},
        {[&] { file->setRandomFootnoteNumbers(true); }, 0x3104 | 0x18},
        {[&] { file->setProcessHTML(true); }, 0x3144 | 0x18},
        {[&] { file->setUseCompatibilityMode(true); }, 0x121},
        {[&] { file->setOutputStyle(std::int64_t{0}); }, 0x121},
    };
    // The setter runs right before its check and is never undone, so the order of the list is part
    // of the test.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        cases[i].set();
        EXPECT_EQ(MarkdownEngine::parserExtensions(*file), cases[i].expected) << "case " << i;
    }
}

// Format numbers without a counterpart, negative ones and an absent format all give 0, the same
// number that format 5 maps to.
TEST(MarkdownEngineOptionsTest, OutputFormatsMapToServiceFormats) {
    const std::vector<std::pair<std::optional<std::int64_t>, std::int32_t>> cases{
        {2, 2}, {3, 4}, {4, 3}, {5, 0}, {6, 5}, {9, 11}, {11, 6}, {12, 7}, {13, 8}, {14, 1},
        {7, 0}, {8, 0}, {10, 0}, {0, 0}, {1, 0}, {15, 0}, {-3, 0}, {std::nullopt, 0}};
    // An absent format is printed as -100, a value not in the table, so a failure there can't be
    // mistaken for the row with -3.
    for (const auto& [file, service] : cases)
        EXPECT_EQ(MarkdownEngine::serviceFormat(file), service) << file.value_or(-100);
}

// The service path leads nowhere, so the expected message also shows that the missing output path
// is found while planning, before a service would be needed.
TEST(MarkdownEngineOptionsTest, AFileWithoutOutputPathFailsAtPlanning) {
    testing::TaskGroupTestModel model;
    auto* file = model.file<LPFileMARKDOWN>("a.md", LPFileTypeMarkdown, std::nullopt, 1, "LPFileMARKDOWN");
    MarkdownEngine engine("/nonexistent/pelorin-markdown");
    const EngineStepPlan plan = engine.makePlan(*file);
    ASSERT_TRUE(plan.isFailure());
    EXPECT_EQ(std::get<EngineStepPlan::Failure>(plan.value).message, MarkdownEngine::missingPathsMessage);
}

// The real service with a stand-in for pandoc that logs when it starts and
// ends each file, and hangs on files whose name begins with "hang". With
// FAKE_PANDOC_TOGETHER=N, a file is not ended before N files have started
// (or 30 s have passed), however slowly a loaded machine starts them. Files
// whose name begins with "hold" are held until the log's ".release" file is
// there.
class MarkdownEngineServiceTest : public ::testing::Test {
protected:
    // The script takes its last argument as the input, since the loop overwrites `in` on each
    // pass, and the output from --output=. A hanging file replaces the shell with sleep, so it
    // logs no end and writes no output. Both waiting loops give up after 600 rounds of 0.05 s,
    // about 30 s, so a failed test can't leave them running for good.
    void SetUp() override {
        root = tempFolder_.path();
        testing::writeAll(
            root / "pandoc",
            "#!/bin/sh\n"
            "for a in \"$@\"; do case \"$a\" in --output=*) out=\"${a#--output=}\";; esac; in=\"$a\"; done\n"
            "name=$(basename \"$in\")\n"
            "echo \"start $name\" >> \"$FAKE_PANDOC_LOG\"\n"
            "case \"$name\" in hang*) exec sleep 30;; esac\n"
            "case \"$name\" in hold*) n=0; while [ ! -e \"$FAKE_PANDOC_LOG.release\" ] && [ $n -lt 600 ]; "
            "do sleep 0.05; n=$((n+1)); done;; esac\n"
            "n=0; while [ \"$(grep -c '^start' \"$FAKE_PANDOC_LOG\")\" -lt \"${FAKE_PANDOC_TOGETHER:-1}\" ] "
            "&& "
            "[ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); done\n"
            "sleep 0.2\n"
            "echo \"end $name\" >> \"$FAKE_PANDOC_LOG\"\n"
            "echo \"<p>$name</p>\" > \"$out\"\n");
        // The script is written as a plain file and needs the execute permission before it can be
        // started.
        fs::permissions(root / "pandoc", fs::perms::owner_all);
        ::setenv("PELORIN_PANDOC", (root / "pandoc").c_str(), 1);
        ::setenv("FAKE_PANDOC_LOG", (root / "log").c_str(), 1);
    }
    // Environment variables belong to the whole test process. GoogleTest calls this even after a
    // fatal assertion in the test body, so FAKE_PANDOC_TOGETHER, which one test sets, doesn't
    // reach the next.
    void TearDown() override {
        ::unsetenv("PELORIN_PANDOC");
        ::unsetenv("FAKE_PANDOC_LOG");
        ::unsetenv("FAKE_PANDOC_TOGETHER");
        tempFolder_.remove();
    }
    // Writes the input file as a side effect, so it has to be called before the compile it is for.
    // The `out` folder is not created here; the tests count on compiling to do that. The options
    // are the bits of a file with nothing set, and the project folder stays empty.
    MarkdownCompileRequest request(const std::string& name) {
        testing::writeAll(root / name, "# " + name + "\n");
        return {(root / name).string(), (root / "out" / (name + ".html")).string(), 0, 0x20A2};
    }
    pelorin::testing::TempFolder tempFolder_{"pelorin-md"};
    fs::path root;
};

// With one service the log must match exactly, which proves both that files don't overlap and that
// they run in the order asked. With three, the order among the start lines is open, so the case
// has no fixed log and only the starts are compared with the first end.
TEST_F(MarkdownEngineServiceTest, RequestsRunSideBySideUpToTheServicesAndTheRestWaitInOrder) {
    struct Case {
        int services;
        // The log of the stand-in pandoc (each file sleeps a while).
        const char* log;
    };
    const std::vector<Case> cases{
        {1, "start f0.md\nend f0.md\nstart f1.md\nend f1.md\nstart f2.md\nend f2.md\n"},
        {3, nullptr},  // all three start before any ends
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.services);
        fs::remove(root / "log");
        // Side by side, every file has started before the first ends.
        ::setenv("FAKE_PANDOC_TOGETHER", std::to_string(c.services).c_str(), 1);
        // A new engine for each round means that no service started under the earlier value of
        // FAKE_PANDOC_TOGETHER is used again.
        MarkdownEngine engine(kService, MarkdownEngine::defaultTimeLimit, c.services);
        std::vector<std::optional<EngineOutcome>> outcomes(3);
        // The index is captured by value because the callback runs later, when the loop variable
        // has moved on.
        for (int i = 0; i < 3; ++i)
            engine.compile(request("f" + std::to_string(i) + ".md")).start([&outcomes, i](EngineOutcome o) {
                outcomes[i] = std::move(o);
            });
        ASSERT_TRUE(
            runLoopUntil([&] { return outcomes[0] && outcomes[1] && outcomes[2]; }, std::chrono::seconds(60)));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(outcomes[i]->resultType, R::success);
            EXPECT_EQ(outcomes[i]->messages, std::vector<std::string>{"Compiled successfully."});
            EXPECT_EQ(testing::readAll(root / "out" / ("f" + std::to_string(i) + ".md.html")),
                      "<p>f" + std::to_string(i) + ".md</p>\n");
        }
        const std::string log = testing::readAll(root / "log");
        if (c.log) {
            EXPECT_EQ(log, c.log);
        } else {
            // A missing start line fails as well: find then gives npos, the largest value, which
            // is never less than firstEnd.
            const auto firstEnd = log.find("end ");
            for (int i = 0; i < 3; ++i)
                EXPECT_LT(log.find("start f" + std::to_string(i) + ".md"), firstEnd) << log;
        }
    }
}

// A compile waits for its service without holding one of the threads that
// compute: with every service busy, as many as there are such threads, the
// build's other work still runs.
TEST_F(MarkdownEngineServiceTest, BusyServicesLeaveTheComputingThreadsFree) {
    // One held file per computing thread: if a compile blocked such a thread while waiting, none
    // would be left for the job submitted below.
    const int services = static_cast<int>(WorkerPool::shared().threadCount());
    MarkdownEngine engine(kService, std::chrono::seconds(120), services);
    std::vector<std::optional<EngineOutcome>> outcomes(services);
    for (int i = 0; i < services; ++i)
        engine.compile(request("hold" + std::to_string(i) + ".md")).start([&outcomes, i](EngineOutcome o) {
            outcomes[i] = std::move(o);
        });
    // The log appears with the first start line, so until then the count is 0 rather than a failed
    // read.
    const auto started = [&] {
        std::error_code ec;
        if (!fs::exists(root / "log", ec)) return 0;
        const std::string log = testing::readAll(root / "log");
        int count = 0;
        for (std::size_t at = log.find("start "); at != std::string::npos; at = log.find("start ", at + 1))
            ++count;
        return count;
    };
    ASSERT_TRUE(runLoopUntil([&] { return started() == services; }, std::chrono::seconds(60))) << started();
    std::future<int> other = WorkerPool::shared().submit([] { return 42; });
    // The result is kept and checked only at the end, so that the held files are released either
    // way. The 20 s are shorter than the 30 s or so after which a held file goes on by itself.
    const bool ran = other.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // An empty file is enough, as the script only tests whether it exists.
    testing::writeAll(root / "log.release", "");
    ASSERT_TRUE(runLoopUntil(
        [&] {
            return std::all_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o.has_value(); });
        },
        std::chrono::seconds(60)));
    EXPECT_TRUE(ran) << "the computing threads waited for the Markdown services";
    for (const auto& outcome : outcomes) EXPECT_EQ(outcome->resultType, R::success);
}

// The first two requests occupy both services and the third has to queue. The quick files must
// finish within the 4 s limit of the hanging one, because its end would free a service too and
// blur which one the third request took.
TEST_F(MarkdownEngineServiceTest, AWaitingRequestTakesTheFirstServiceToFinish) {
    MarkdownEngine engine(kService, std::chrono::milliseconds(4000), 2);
    std::optional<EngineOutcome> hung, quick, waited;
    engine.compile(request("hang.md")).start([&](EngineOutcome o) { hung = std::move(o); });
    engine.compile(request("quick.md")).start([&](EngineOutcome o) { quick = std::move(o); });
    engine.compile(request("waited.md")).start([&](EngineOutcome o) { waited = std::move(o); });
    // The third waits for the second's service, not for the one that hangs.
    ASSERT_TRUE(runLoopUntil([&] { return quick && waited; }, std::chrono::seconds(15)));
    EXPECT_EQ(waited->resultType, R::success);
    // Still no outcome for the hanging file: its service can't be the one that rendered the third.
    EXPECT_FALSE(hung.has_value());
    ASSERT_TRUE(runLoopUntil([&] { return hung.has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(hung->resultType, R::error);
}

// With a single service the second request can only run after the first has been given up, so its
// success shows that the queue moves on after a time-out.
TEST_F(MarkdownEngineServiceTest, AHangingRequestFailsWhenItsTimeIsUpAndTheNextGetsANewService) {
    MarkdownEngine engine(kService, std::chrono::milliseconds(1500), 1);
    std::optional<EngineOutcome> hung, next;
    engine.compile(request("hang.md")).start([&](EngineOutcome o) { hung = std::move(o); });
    engine.compile(request("next.md")).start([&](EngineOutcome o) { next = std::move(o); });
    // The id has to be read while the first file still hangs, since the time-out ends that service
    // and the comparison below needs the old id.
    ASSERT_TRUE(runLoopUntil([&] { return engine.compileServicePid() != 0; }, std::chrono::seconds(30)));
    const int first = engine.compileServicePid();
    ASSERT_TRUE(runLoopUntil([&] { return hung && next; }, std::chrono::seconds(60)));
    EXPECT_EQ(hung->resultType, R::error);
    // The message gives whole seconds, rounded down: 1500 ms reads as 1.
    EXPECT_EQ(hung->messages,
              std::vector<std::string>{"The Markdown compiler did not finish this file within 1 seconds and was "
                                       "stopped. Make sure the file is not malformed."});
    EXPECT_EQ(next->resultType, R::success);
    EXPECT_NE(engine.compileServicePid(), first);
    EXPECT_EQ(testing::readAll(root / "out/next.md.html"), "<p>next.md</p>\n");
}

TEST_F(MarkdownEngineServiceTest, AServiceThatCannotStartFailsEveryRequestAndRendersNothing) {
    MarkdownEngine engine((root / "no-such-service").string());
    const EngineOutcome outcome = testing::awaitOutcome(engine.compile(request("a.md")));
    EXPECT_EQ(outcome.resultType, R::error);
    EXPECT_EQ(outcome.messages, std::vector<std::string>{MarkdownEngine::failedToLaunchMessage});

    // The outer optional tells whether the callback has come, the inner one whether there is HTML.
    // Waiting on the outer one tells an absent result from an answer that is still due.
    std::optional<std::optional<std::string>> html;
    engine.renderForDisplay("# Hi").start([&](std::optional<std::string> h) { html = std::move(h); });
    ASSERT_TRUE(runLoopUntil([&] { return html.has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(*html, std::nullopt);
}

// The plan is made while the engine lives and its job runs after the engine is destroyed. The job
// must then end with a default outcome, neither success nor an error message, and leave the output
// file unwritten.
TEST_F(MarkdownEngineServiceTest, APlanWhoseEngineIsGoneGivesNoResult) {
    testing::TaskGroupTestModel model(root.string());
    testing::writeAll(root / "a.md", "# A\n");
    auto* file = model.file<LPFileMARKDOWN>("a.md", LPFileTypeMarkdown, "a.html", 1, "LPFileMARKDOWN");
    auto engine = std::make_unique<MarkdownEngine>(kService);
    const EngineStepPlan plan = engine->makePlan(*file);
    ASSERT_TRUE(plan.isRunInProcess());
    engine.reset();
    const EngineOutcome outcome = testing::awaitOutcome(std::get<EngineStepPlan::RunInProcess>(plan.value).job());
    EXPECT_EQ(outcome, EngineOutcome{});
    EXPECT_FALSE(fs::exists(root / "a.html"));
}

TEST(MarkdownEngineDisplayTest, TextRendersAsHTMLBesideCompiling) {
    ::unsetenv("PELORIN_PANDOC");
    MarkdownEngine engine(kService);
    std::optional<std::optional<std::string>> html;
    engine.renderForDisplay("# Changes\n\n* *fixed* a bug\n").start([&](std::optional<std::string> h) {
        html = std::move(h);
    });
    ASSERT_TRUE(runLoopUntil([&] { return html.has_value(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(html->has_value());
    EXPECT_EQ(**html, "<h1 id=\"changes\">Changes</h1>\n<ul>\n<li><em>fixed</em> a bug</li>\n</ul>\n");
}

}  // namespace
}  // namespace pelorin
