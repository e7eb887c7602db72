/*
 * Drives a real PlanExecutor and BuildScheduler with scripted step executors and checks what a
 * chain did from its traces: a log of calls, the text of the output file, the file's result and
 * the group's activity texts. A test registers a Behaviour for an engine, resolves a plan, starts
 * execute and turns the main loop until its completion callback has run. Steps that write append
 * their name to what they read, so "src|Sass|PostCSS" in an output tells which steps wrote and in
 * which order. The scripted executors of a fixture share one Recorder, so a test that registers
 * several behaviours still gets a single ordered log.
 */
#include "pipeline/PlanExecutor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "log/StandardResult.h"
#include "pipeline/StagedOutput.h"
#include "platform/AtomicFile.h"
#include "platform/WorkerPool.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using E = EngineID;
using R = LPCompilerResultType;
using testing::runLoopUntil;

// Keeps abort as a plain member, so a test can set it before a chain starts or read it after a
// failure. The fixed progress suffix lets the activity texts be compared as whole strings.
class RecordingTaskGroup : public PipelineTaskGroup {
public:
    bool abortProcessing() const override { return abort; }
    void setAbortProcessing(bool a) override { abort = a; }
    std::string progressSuffix() const override { return " (1 of 3)"; }
    void setActivityMessage(const std::string& message) override { activity.push_back(message); }

    bool abort = false;
    std::vector<std::string> activity;
};

// What a recording step executor answers when asked for a plan.
enum class Answer { tool, job, failure, skip, throwsWhilePlanned, throwsWhileRunning };

// Tests fill this by position, as in {Answer::job, R::success, true, nullptr, false, true}, where
// the last value is takesInMemory. A new field belongs at the end, or those lists change their
// meaning.
struct Behaviour {
    Answer answer = Answer::tool;
    R severity = R::success;
    // With false the disk stays untouched, yet a step that ran below error severity still counts
    // as having written, because the executor judges by severity alone.
    bool writes = true;         // appends "|<name>" to what it read and writes that
    // Polled by the step's coroutine, so the flag it points to must outlive the chain.
    bool* waitFor = nullptr;    // the work waits until this turns true
    // Keeps what it writes in memory when the next step may read it there.
    bool keepsInMemory = false;
    // Reads its input from memory when it is there (its executor says it can).
    bool takesInMemory = false;
};

// Held by shared_ptr and copied into the closures of the scripted executors, so the log stays
// alive for as long as a registered executor or a running step uses it.
struct Recorder {
    std::vector<std::string> calls;
    // Per step run: whether its input was on disk when it began.
    std::vector<std::string> inputOnDisk;
    // A set, so several steps that ran on one worker leave a single id.
    std::set<std::thread::id> workThreads;
    // Read while a step is being planned, which happens after its slot was granted, so the step's
    // own cost is included when it took one.
    std::vector<int> activeCostWhenPlanned;
    BuildScheduler* scheduler = nullptr;
};

// The identifier is part of a hook's name because one executor serves all hooks, and the log must
// still tell them apart.
std::string nameOf(const ResolvedStep& s) {
    return s.step.engine.isHook() ? "Hook:" + *s.step.engine.hookIdentifier() : s.descriptor.displayName;
}

// A file that can't be read gives a marker rather than empty text, so a missing output can't pass
// for an empty one.
std::string readFile(const fs::path& p) { return AtomicFile::read(p).value_or("<missing>"); }

// The step's work, on a worker thread: reads its input and writes its
// output, as a tool would.
Task<EngineOutcome> work(std::shared_ptr<Recorder> rec, Behaviour b, ResolvedStep s,
                         std::optional<std::string> given = std::nullopt) {
    while (b.waitFor && !*b.waitFor) co_await MainLoop::delay(1ms);
    // Noted after the wait and before this step writes anything, so the entry tells whether the
    // step before had its output on disk by then.
    rec->inputOnDisk.push_back(nameOf(s) + (fs::exists(s.inputPath) ? " read a file" : " read no file"));
    // Shared because the worker fills it and the outcome then hands the same object to the chain.
    auto kept = std::make_shared<OutputInMemory>();
    // Both sides must agree: the behaviour asks for it, and the executor allows it when a staged
    // output is read by a following staged step that takes input in memory.
    const bool keeps = b.keepsInMemory && s.mayKeepOutputInMemory;
    auto writing = runOn(WorkerPool::shared(), [b, s, given, kept, keeps] {
        // Text given from memory wins over the file, and an unreadable input counts as empty. A
        // source "src" becomes "src|Sass" after Sass, then "src|Sass|PostCSS" after PostCSS.
        if (b.writes) {
            std::string text = given.value_or(AtomicFile::read(s.inputPath).value_or("")) + "|" + nameOf(s);
            AtomicFile::Options options;
            options.createParentDirectories = true;
            if (keeps)
                kept->css = text;
            else
                AtomicFile::write(s.outputPath, text, options);
        }
        // The id goes back as the task's value, so the worker doesn't touch the Recorder, which
        // has no lock.
        return std::this_thread::get_id();
    });
    auto worker = co_await writing;
    rec->workThreads.insert(worker);
    rec->calls.push_back("ran " + nameOf(s));
    EngineOutcome outcome = EngineOutcome::withResult(b.severity, {nameOf(s) + " says hello"});
    // Without a write there is no text to hand on, so an empty output isn't passed off as the
    // step's result.
    if (keeps && b.writes) outcome.outputInMemory = kept;
    co_return outcome;
}

// Builds an executor that plays one Behaviour. The closures hold their own copy of it, so changing
// a test's variable later has no effect; registering the engine again does.
StepExecutor recording(const std::shared_ptr<Recorder>& rec, Behaviour b) {
    StepExecutor ex;
    ex.makePlan = [rec, b](const StepContext& context) {
        const ResolvedStep& s = context.step;
        // Logged before the answer is chosen, so a skipped or failing step leaves its plan entry
        // too, with the paths the chain resolved for it.
        rec->calls.push_back("plan " + nameOf(s) + " " + s.inputPath + " -> " + s.outputPath);
        if (rec->scheduler) rec->activeCostWhenPlanned.push_back(rec->scheduler->activeCost());
        switch (b.answer) {
            // The executable is not launched: the request goes to run below, which does the work
            // itself. The arguments are there to be compared when they arrive.
            case Answer::tool: {
                ToolRunner::Request request;
                request.executablePath = "/usr/bin/" + nameOf(s);
                request.arguments = {s.inputPath, s.outputPath};
                return EngineStepPlan::run(request);
            }
            case Answer::job: {
                std::optional<std::string> given;
                // The context offers an in-memory input when the executor declares that it takes
                // one and the step before kept its output. Setting taken tells carryOut that it
                // need not write the text to the staged file first.
                if (b.takesInMemory && context.inputInMemory) {
                    given = context.inputInMemory->css;
                    context.inputInMemory->taken = true;
                }
                // The context is gone by the time the job starts, so the closure carries copies of
                // the step and the text, and passes them by value into the coroutine.
                return EngineStepPlan::runInProcess([rec, b, s, given] { return work(rec, b, s, given); });
            }
            case Answer::failure:
                return EngineStepPlan::failure(nameOf(s) + " cannot run");
            // The byte 0xff can't occur in UTF-8, so dump() throws a type_error with id 316 before
            // any plan is returned. That leads carryOut into its catch, where the message about
            // the name is chosen.
            case Answer::throwsWhilePlanned:
                // As a tool's parameters naming a file whose name is not UTF-8.
                return EngineStepPlan::failure(nlohmann::json(s.inputPath + "\xff").dump());
            case Answer::throwsWhileRunning:
                // The throw comes after a suspension, so the error surfaces where outcomeOf awaits
                // the task and is turned into a failed outcome there.
                return EngineStepPlan::runInProcess([]() -> Task<EngineOutcome> {
                    co_await MainLoop::delay(1ms);
                    throw std::runtime_error("the tool lost its way");
                });
            case Answer::skip:
                break;
        }
        // A skip leaves ran false: no work, no applyOutcome, and the next step reads the same
        // input.
        return EngineStepPlan::skip();
    };
    // Checks that the planned request arrives with its arguments intact, then does the same work
    // as a job but without text from memory.
    ex.run = [rec, b](const ToolRunner::Request& request, const ResolvedStep& s) -> Task<EngineOutcome> {
        EXPECT_EQ(request.arguments, (std::vector<std::string>{s.inputPath, s.outputPath}));
        return work(rec, b, s);
    };
    // Used twice by the executor: to decide whether the step before may keep its output, and
    // whether this step's context gets to see it.
    ex.takesInputInMemory = b.takesInMemory;
    // Called for steps that ran, failure plans included. The number logged is the severity: 1 for
    // success and 3 for error in the expected logs.
    ex.applyOutcome = [rec](const EngineOutcome& o, const StepContext& context) {
        EXPECT_TRUE(MainLoop::isMain());
        rec->calls.push_back("apply " + nameOf(context.step) + " " + std::to_string(toInt(o.resultType)));
    };
    return ex;
}

// The scheduler is declared before the executor that refers to it, so it is destroyed after it.
class PlanExecutorTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tempFolder_.path();
        rec->scheduler = &scheduler;
    }
    void TearDown() override { tempFolder_.remove(); }

    // Writes the file anew on each call, and the temporary stream closes it before the path is
    // returned, so a chain started next reads the full text.
    std::string source(const std::string& name, const std::string& text = "src") {
        fs::create_directories(dir / "src");
        const fs::path p = dir / "src" / name;
        std::ofstream(p) << text;
        return p.string();
    }
    // Gives a path without creating its folder, so what writes there has to create it.
    std::string output(const std::string& name) { return (dir / "out" / name).string(); }

    // Replaces what was registered before, which lets one test play several cases. The identifier
    // of a hook is ignored here, since one executor answers for all hooks.
    void use(const EngineID& engine, Behaviour b) {
        if (engine.isHook())
            executor.registerHookExecutor(recording(rec, b));
        else
            executor.registerExecutor(recording(rec, b), engine);
    }

    // Resolves and runs the chain for a file; returns what execute gave.
    bool run(const std::vector<PipelineStep>& steps, LPFileType type, const std::string& in, const std::string& out,
             const std::optional<std::string>& scratch = std::nullopt, BuildSlot slot = BuildSlot::held()) {
        PipelinePlan plan = PipelinePlan::resolve(steps, type, in, out, scratch);
        FileSnapshot file{in, out, type, OutputAction::process, {}};
        std::optional<bool> finished;
        // The plan isn't staged, so steps write straight to the paths resolved for them. The
        // completion callback sets a local variable, which is why the loop turns here before the
        // function returns.
        executor.execute(plan, file, ProjectSnapshot{dir.string(), "P", 0, {}}, group, result, slot)
            .start([&](bool ok) { finished = ok; });
        EXPECT_TRUE(runLoopUntil([&] { return finished.has_value(); }));
        return finished.value_or(false);
    }

    std::vector<std::string> messages() const { return result->resultMessages(); }

    pelorin::testing::TempFolder tempFolder_{"pelorin-executor"};
    fs::path dir;
    BuildScheduler scheduler{12};
    PlanExecutor executor{scheduler};
    std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
    std::shared_ptr<RecordingTaskGroup> group = std::make_shared<RecordingTaskGroup>();
    // Messages and severity gather here over all runs of a test, so a test that checks one run by
    // itself has to put a new result in place first.
    std::shared_ptr<StandardResult> result = StandardResult::create("/p/f", "/p", "P", 0);
};

PipelineStep step(const EngineID& e, FailurePolicy p = FailurePolicy::stopChain, bool intermediate = false) {
    return {e, p, intermediate};
}

TEST_F(PlanExecutorTest, ACompilerWritesTheOutputAndSkippedStepsAddNothing) {
    use(E::sass, {Answer::tool});
    use(E::postCSS, {Answer::skip});
    use(E::lightningCSS, {Answer::skip});
    const auto in = source("a.scss"), out = output("a.css");
    EXPECT_TRUE(run({step(E::sass), step(E::postCSS), step(E::lightningCSS)}, LPFileTypeSCSS, in, out));
    EXPECT_EQ(readFile(out), "src|Sass");
    // Skipped steps leave a plan entry and nothing more. Their input is already a.css, because the
    // chain moved its current input to the output once Sass had written it.
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"plan Sass " + in + " -> " + out, "ran Sass", "apply Sass 1",
                                                    "plan PostCSS " + out + " -> " + out,
                                                    "plan LightningCSS " + out + " -> " + out}));
    EXPECT_EQ(result->resultType(), R::success);
    EXPECT_EQ(messages(), std::vector<std::string>{"Sass says hello"});
    // Skipped steps show up here as well, since the activity text is set before the step is asked
    // for its plan.
    EXPECT_EQ(group->activity, (std::vector<std::string>{"Sass: a.scss (1 of 3)", "PostCSS: a.css (1 of 3)",
                                                         "LightningCSS: a.css (1 of 3)"}));
    // Tools ran off the main thread.
    ASSERT_EQ(rec->workThreads.size(), 1u);
    EXPECT_NE(*rec->workThreads.begin(), std::this_thread::get_id());
}

// The steps after the first read the chain's staged output, a hidden name
// of the run: what the user reads names the output itself.
TEST_F(PlanExecutorTest, TheActivityOfAStepReadingTheStagedOutputNamesTheOutput) {
    use(E::sass, {Answer::tool});
    use(E::postCSS, {Answer::tool});
    use(E::lightningCSS, {Answer::tool});
    const auto in = source("a.scss"), out = output("a.css");
    PipelinePlan plan =
        PipelinePlan::resolve({step(E::sass), step(E::postCSS), step(E::lightningCSS)}, LPFileTypeSCSS, in, out);
    const std::optional<std::size_t> count = plan.stageableStepCount();
    ASSERT_TRUE(count.has_value());
    auto staged = std::make_shared<StagedOutput>(out);
    // Redirects the given number of first steps to the staged path. The output itself appears when
    // the staging is installed at the end of the chain.
    plan.stage(staged->stagedPath(), *count);
    // Makes sure that the second step does read a different name; otherwise the activity check
    // below would prove nothing.
    ASSERT_NE(plan.steps[1].inputPath, out);
    FileSnapshot file{in, out, LPFileTypeSCSS, OutputAction::process, {}};
    std::optional<bool> finished;
    executor.execute(plan, file, ProjectSnapshot{dir.string(), "P", 0, {}}, group, result, BuildSlot::held(), {},
                     staged)
        .start([&](bool ok) { finished = ok; });
    ASSERT_TRUE(runLoopUntil([&] { return finished.has_value(); }));
    EXPECT_TRUE(*finished);
    EXPECT_EQ(readFile(out), "src|Sass|PostCSS|LightningCSS");
    EXPECT_EQ(group->activity, (std::vector<std::string>{"Sass: a.scss (1 of 3)", "PostCSS: a.css (1 of 3)",
                                                         "LightningCSS: a.css (1 of 3)"}));
}

// A compiler's staged output that the next step can read from memory stays
// there; whatever does not take it (a step that skips, a step that failed
// and left it to the rest of the chain) finds it written.
TEST_F(PlanExecutorTest, AStagedOutputKeptInMemoryIsWrittenOnlyWhenTheNextStepDoesNotTakeIt) {
    // The expected output shows whose text reached the end of the chain, and inputOnDisk shows
    // when the text kept in memory was written out.
    struct Case {
        const char* name;
        Behaviour postCSS;
        FailurePolicy postCSSPolicy;
        std::string output;
        std::vector<std::string> inputOnDisk;
    };
    const Behaviour takes{Answer::job, R::success, true, nullptr, false, true};
    // Takes the text, then fails without writing. Its input would be lost to the chain if execute
    // didn't write it to the staged file after the error, so LightningCSS still finds "src|Sass".
    Behaviour failsAfterTaking = takes;
    failsAfterTaking.severity = R::error;
    failsAfterTaking.writes = false;
    // Its executor still declares that it takes input in memory, so Sass keeps its text there. The
    // skip leaves it untaken, and carryOut writes it out before going on.
    Behaviour skipsWithoutTaking = takes;
    skipsWithoutTaking.answer = Answer::skip;
    // Can't read from memory, so Sass isn't allowed to keep its output and writes the staged file
    // at once.
    const Behaviour readsFiles{Answer::job};
    const std::vector<Case> cases{
        {"taken",
         takes,
         FailurePolicy::stopChain,
         "src|Sass|PostCSS|LightningCSS",
         {"Sass read a file", "PostCSS read no file", "LightningCSS read a file"}},
        {"skipped",
         skipsWithoutTaking,
         FailurePolicy::stopChain,
         "src|Sass|LightningCSS",
         {"Sass read a file", "LightningCSS read a file"}},
        {"failed after taking",
         failsAfterTaking,
         FailurePolicy::continueChain,
         "src|Sass|LightningCSS",
         {"Sass read a file", "PostCSS read no file", "LightningCSS read a file"}},
        {"not taken in memory",
         readsFiles,
         FailurePolicy::stopChain,
         "src|Sass|PostCSS|LightningCSS",
         {"Sass read a file", "PostCSS read a file", "LightningCSS read a file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The Recorder is shared by the cases, so entries of the case before have to go.
        rec->inputOnDisk.clear();
        use(E::sass, {Answer::job, R::success, true, nullptr, true});
        use(E::postCSS, c.postCSS);
        use(E::lightningCSS, {Answer::job});
        const auto in = source("a.scss"), out = output("a.css");
        // Two cases expect the same text, so an output left from one could hide that the next
        // wrote nothing.
        fs::remove(out);
        PipelinePlan plan =
            PipelinePlan::resolve({step(E::sass), step(E::postCSS, c.postCSSPolicy), step(E::lightningCSS)},
                                  LPFileTypeSCSS, in, out);
        ASSERT_EQ(plan.stageableStepCount(), std::optional<std::size_t>(3));
        auto staged = std::make_shared<StagedOutput>(out);
        plan.stage(staged->stagedPath(), 3);
        FileSnapshot file{in, out, LPFileTypeSCSS, OutputAction::process, {}};
        std::optional<bool> finished;
        executor
            .execute(plan, file, ProjectSnapshot{dir.string(), "P", 0, {}}, group, result, BuildSlot::held(),
                     {}, staged)
            .start([&](bool ok) { finished = ok; });
        ASSERT_TRUE(runLoopUntil([&] { return finished.has_value(); }));
        EXPECT_TRUE(*finished);
        EXPECT_EQ(readFile(out), c.output);
        EXPECT_EQ(rec->inputOnDisk, c.inputOnDisk);
        // Installing moves the staged file to the output, so its hidden name must be gone.
        EXPECT_FALSE(fs::exists(staged->stagedPath()));
    }
}

TEST_F(PlanExecutorTest, ACSSFileWhoseStepsAllSkipIsCopiedToItsOutput) {
    use(E::postCSS, {Answer::skip});
    use(E::lightningCSS, {Answer::skip});
    // The folders deep/er don't exist yet, so the delivery copy has to create them.
    const auto in = source("b.css", "body{}"), out = output("deep/er/b.css");
    EXPECT_TRUE(run({step(E::postCSS), step(E::lightningCSS)}, LPFileTypeCSS, in, out));
    EXPECT_EQ(readFile(out), "body{}");
    EXPECT_EQ(messages(), std::vector<std::string>{"Copied this file to its output path."});
    EXPECT_EQ(result->resultType(), R::success);
}

TEST_F(PlanExecutorTest, AFailedContinueChainStepLetsTheRestRun) {
    use(E::esLint, {Answer::job, R::error, false});
    use(E::copy, {Answer::job});
    const auto in = source("c.js"), out = output("c.js");
    // The chain counts as finished although a step failed, because continue-chain goes on with the
    // input the failed step had.
    EXPECT_TRUE(run({step(E::esLint, FailurePolicy::continueChain), step(E::copy)}, LPFileTypeJavaScript, in, out));
    EXPECT_EQ(readFile(out), "src|Copy");
    // The later success of Copy doesn't lower the severity that the failed step left.
    EXPECT_EQ(result->resultType(), R::error);
    // Entries 0 to 2 are ESLint's plan, run and apply, so entry 3 is the plan of Copy, which reads
    // the source itself.
    EXPECT_EQ(rec->calls[3], "plan Copy " + in + " -> " + out);
}

TEST_F(PlanExecutorTest, AFailedContinueChainStepBeforeAnyWriteDeliversTheLastGoodFile) {
    use(E::babel, {Answer::tool, R::error, false});
    const auto in = source("d.js", "good"), out = output("d.js");
    // Babel fails without writing, so the output is still unwritten at the end and the chain's
    // current input, here the source, is copied there.
    EXPECT_TRUE(run({step(E::babel, FailurePolicy::continueChain)}, LPFileTypeJavaScript, in, out));
    EXPECT_EQ(readFile(out), "good");
    EXPECT_EQ(result->resultType(), R::error);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Babel says hello", "Copied this file to its output path."}));
}

TEST_F(PlanExecutorTest, AChainThatOnlyReportsIsNeverFollowedByACopy) {
    const auto in = source("e.js"), out = output("e.js");
    // JavaScript can be delivered as authored, as the test before shows, so it is the
    // diagnostics-only plan that holds back the copy, whatever the severity.
    for (R severity : {R::success, R::error}) {
        use(E::esLint, {Answer::job, severity, false});
        EXPECT_TRUE(run({step(E::esLint, FailurePolicy::continueChain)}, LPFileTypeJavaScript, in, out));
        EXPECT_FALSE(fs::exists(out));
    }
    use(E::esLint, {Answer::skip});
    EXPECT_TRUE(run({step(E::esLint, FailurePolicy::continueChain)}, LPFileTypeJavaScript, in, out));
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(PlanExecutorTest, AStopChainFailureEndsTheFileButNotTheGroup) {
    use(E::sass, {Answer::tool, R::error, false});
    use(E::postCSS, {Answer::tool});
    const auto in = source("f.scss"), out = output("f.css");
    EXPECT_FALSE(run({step(E::sass), step(E::postCSS)}, LPFileTypeSCSS, in, out));
    EXPECT_FALSE(fs::exists(out));
    // The outcome is applied before the failure policy is looked at, so the failing step has its
    // apply entry, and PostCSS isn't even planned.
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"plan Sass " + in + " -> " + out, "ran Sass", "apply Sass 3"}));
    EXPECT_FALSE(group->abort);
    EXPECT_EQ(result->resultType(), R::error);
}

TEST_F(PlanExecutorTest, AFailurePlanCountsAsRunAndFollowsThePolicy) {
    use(E::svgo, {Answer::failure});
    const auto in = source("g.svg"), out = output("g.svg");
    EXPECT_FALSE(run({step(E::svgo)}, LPFileTypeSVG, in, out));
    // No "ran" entry, as no work was started, yet the outcome is applied: a failure plan sets ran,
    // unlike a skip.
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"plan SVGO " + in + " -> " + out, "apply SVGO 3"}));
    EXPECT_EQ(messages(), std::vector<std::string>{"SVGO cannot run"});
    EXPECT_FALSE(fs::exists(out));
}

// A file failing with fail-build stops the group from starting files; a
// chain already under way runs all its steps and its staged output is put
// in place, so that what its result reports as written is there.
TEST_F(PlanExecutorTest, AFailBuildFailureLetsTheChainsUnderWayFinishAndPutTheirOutputsInPlace) {
    bool releaseOther = false;
    use(E::less, {Answer::job, R::success, true, &releaseOther});
    use(E::postCSS, {Answer::job});
    use(E::sass, {Answer::tool, R::error, false});
    const auto other = source("other.less"), failing = source("h.scss");
    const std::string otherOutput = output("other.css");
    fs::create_directories(dir / "out");
    // An earlier output that must stay as it is until the staged one is installed.
    std::ofstream(otherOutput) << "last good";

    // The other file's chain is in its first step when the failing one ends;
    // its two steps write a staged output.
    PipelinePlan plan =
        PipelinePlan::resolve({step(E::less), step(E::postCSS)}, LPFileTypeLess, other, otherOutput);
    auto staged = std::make_shared<StagedOutput>(otherOutput);
    ASSERT_EQ(plan.stageableStepCount(), std::optional<std::size_t>(2));
    plan.stage(staged->stagedPath(), 2);
    std::optional<bool> otherFinished;
    FileSnapshot otherFile{other, otherOutput, LPFileTypeLess, OutputAction::process, {}};
    // Started before the failing chain, so it is past the abort check, which is made before a
    // chain's first step and not again. Its own result keeps its messages apart from the failing
    // file's.
    executor
        .execute(plan, otherFile, ProjectSnapshot{}, group, StandardResult::create(other, "/p", "P", 0),
                 BuildSlot::held(), {}, staged)
        .start([&](bool ok) { otherFinished = ok; });

    EXPECT_FALSE(run({step(E::sass, FailurePolicy::failBuild), step(E::postCSS)}, LPFileTypeSCSS, failing,
                     output("h.css")));
    EXPECT_TRUE(group->abort);
    EXPECT_FALSE(otherFinished);
    // Less is still waiting, so nothing has been installed over the earlier output.
    EXPECT_EQ(readFile(otherOutput), "last good");

    releaseOther = true;
    ASSERT_TRUE(runLoopUntil([&] { return otherFinished.has_value(); }));
    EXPECT_TRUE(*otherFinished);
    EXPECT_EQ(readFile(otherOutput), "src|Less|PostCSS");
    EXPECT_FALSE(fs::exists(staged->stagedPath()));
    // The failing file's own chain stopped at its failure.
    EXPECT_FALSE(fs::exists(output("h.css")));
}

TEST_F(PlanExecutorTest, AnAbortingGroupOrCancelledChainRunsNoStep) {
    use(E::json, {Answer::job});
    const auto in = source("i.json"), out = output("i.json");
    // First the group's abort flag, then a cancellation check that answers true. Both are met
    // before the first step is planned, so the log stays empty.
    group->abort = true;
    EXPECT_FALSE(run({step(E::json)}, LPFileTypeJSON, in, out));
    group->abort = false;

    std::optional<bool> finished;
    executor
        .execute(PipelinePlan::resolve({step(E::json)}, LPFileTypeJSON, in, out), FileSnapshot{in, out, LPFileTypeJSON},
                 ProjectSnapshot{}, group, result, BuildSlot::held(), [] { return true; })
        .start([&](bool ok) { finished = ok; });
    ASSERT_TRUE(runLoopUntil([&] { return finished.has_value(); }));
    EXPECT_FALSE(*finished);
    EXPECT_TRUE(rec->calls.empty());
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(PlanExecutorTest, AHookThatRanCountsAsDeliveringTheOutput) {
    use(E::hook("deploy"), {Answer::tool, R::success, false});
    const auto in = source("j.txt"), out = output("j.txt");
    EXPECT_TRUE(run({step(E::hook("deploy"))}, LPFileTypeOther, in, out));
    // A hook with no step before it gets the source as both input and output. Its success counts
    // as delivery even though it wrote nothing, because its product is in place.
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"plan Hook:deploy " + in + " -> " + in, "ran Hook:deploy",
                                                    "apply Hook:deploy 1"}));
    EXPECT_FALSE(fs::exists(out));  // no copy follows
}

TEST_F(PlanExecutorTest, AScratchFileIsReadByTheNextStep) {
    use(E::typescript, {Answer::tool});
    use(E::rollup, {Answer::job});
    const auto in = source("k.ts"), out = output("k.js");
    const auto scratch = (dir / "scratch" / "k.js").string();
    EXPECT_TRUE(run({step(E::typescript, FailurePolicy::stopChain, true), step(E::rollup)}, LPFileTypeTypeScript, in,
                    out, scratch));
    // The first step is marked intermediate, so its text goes to the scratch path and the second
    // step adds to it: "src|TypeScript", then "src|TypeScript|Rollup".
    EXPECT_EQ(readFile(scratch), "src|TypeScript");
    EXPECT_EQ(readFile(out), "src|TypeScript|Rollup");
    EXPECT_EQ(rec->calls[3], "plan Rollup " + scratch + " -> " + out);
}

TEST_F(PlanExecutorTest, AScratchFileAloneIsNotTheOutput) {
    // The transpiler writes a scratch file and the bundler after it skips:
    // the output was never written, so the last good file is delivered.
    use(E::babel, {Answer::tool});
    use(E::terser, {Answer::skip});
    const auto in = source("l.js"), out = output("l.js");
    const auto scratch = (dir / "scratch" / "l.js").string();
    EXPECT_TRUE(run({step(E::babel, FailurePolicy::stopChain, true), step(E::terser)}, LPFileTypeJavaScript, in, out,
                    scratch));
    // Babel's write went to the scratch path, which doesn't count as the output. The scratch file
    // is still the chain's current input, so it is what gets copied, not the source.
    EXPECT_EQ(readFile(out), "src|Babel");
}

TEST_F(PlanExecutorTest, AKindNotDeliverableAsAuthoredIsNeverCopied) {
    use(E::sass, {Answer::skip});
    use(E::kit, {Answer::skip});
    const auto scss = source("m.scss"), kit = source("n.kit");
    EXPECT_TRUE(run({step(E::sass)}, LPFileTypeSCSS, scss, output("m.css")));
    EXPECT_TRUE(run({step(E::kit)}, LPFileTypeKit, kit, output("n.html")));
    // Even the folder is missing, so neither run tried a copy; both chains still count as
    // finished.
    EXPECT_FALSE(fs::exists(dir / "out"));
}

// A step that throws fails as one that cannot run: its file's chain ends
// with the error and says why, and the next file is built.
TEST_F(PlanExecutorTest, AStepThatThrowsFailsItsFileAndTheNextFileIsBuilt) {
    struct Case {
        const char* name;
        Answer answer;
        std::string message;
    };
    const std::vector<Case> cases{
        {"a name that is not UTF-8, met while planning", Answer::throwsWhilePlanned,
         "Pelorin could not hand this file to Pug: a name it would pass on (the file's, or a folder's on its "
         "path) "
         "is not valid UTF-8, and Pug reads UTF-8 names only. Rename it to build the file."},
        {"an error while running", Answer::throwsWhileRunning,
         "The Pug step failed unexpectedly: the tool lost its way. Please report this."},
    };
    use(E::kit, {Answer::job});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use(E::pug, {c.answer});
        // Severity and messages stay in a result, so each file gets a new one; otherwise the Kit
        // file's result would carry Pug's error.
        result = StandardResult::create("/p/f", "/p", "P", 0);
        const auto in = source("p.pug"), out = output("p.html");
        EXPECT_FALSE(run({step(E::pug)}, LPFileTypePug, in, out));
        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(result->resultType(), R::error);
        EXPECT_FALSE(fs::exists(out));

        // Same executor and same group as the failed file: the throw must leave neither of them
        // unusable.
        result = StandardResult::create("/p/f", "/p", "P", 0);
        const auto kit = source("k.kit");
        EXPECT_TRUE(run({step(E::kit)}, LPFileTypeKit, kit, output("k.html")));
        EXPECT_EQ(readFile(output("k.html")), "src|Kit");
    }
}

TEST_F(PlanExecutorTest, AStepWithoutAnExecutorFailsWithAMessage) {
    const auto in = source("o.js"), out = output("o.js");
    EXPECT_FALSE(run({step(E::terser)}, LPFileTypeJavaScript, in, out));
    EXPECT_EQ(messages(),
              std::vector<std::string>{"Pelorin has no implementation for the processing step \"Terser\". Please report this."});
    EXPECT_EQ(result->resultType(), R::error);
    // The activity text is set in carryOut, which isn't reached when no executor is found.
    EXPECT_TRUE(group->activity.empty());

    // With continue-chain the file is still delivered.
    result = StandardResult::create("/p/f", "/p", "P", 0);
    // No hook executor was registered in this test, so the lookup gives null here too. The failure
    // leaves the source as current input, and the closing copy delivers it.
    EXPECT_TRUE(run({step(E::hook("gone"), FailurePolicy::continueChain)}, LPFileTypeJavaScript, in, out));
    EXPECT_EQ(readFile(out), "src");
}

TEST_F(PlanExecutorTest, AChainWithoutAReservationTakesASlotPerStep) {
    use(E::esLint, {Answer::job, R::success, false});
    use(E::copy, {Answer::job});
    const auto in = source("p.js"), out = output("p.js");
    const std::vector<PipelineStep> steps = {step(E::esLint, FailurePolicy::continueChain), step(E::copy)};

    EXPECT_TRUE(run(steps, LPFileTypeJavaScript, in, out, std::nullopt, BuildSlot::none()));
    // ESLint costs 4 and Copy 1. The second figure is 1 and not 5 because the first step gave its
    // slot back before the second asked for one.
    EXPECT_EQ(rec->activeCostWhenPlanned, (std::vector<int>{4, 1}));
    EXPECT_EQ(scheduler.activeCost(), 0);

    rec->activeCostWhenPlanned.clear();
    EXPECT_TRUE(run(steps, LPFileTypeJavaScript, in, out, std::nullopt, BuildSlot::held()));
    // With a held slot the steps take nothing of their own. This test reserved no cost either, so
    // the scheduler shows 0.
    EXPECT_EQ(rec->activeCostWhenPlanned, (std::vector<int>{0, 0}));
}

TEST_F(PlanExecutorTest, AStepWithoutAReservationWaitsForCapacity) {
    use(E::copy, {Answer::job});
    const auto in = source("q.txt"), out = output("q.txt");
    // The token is kept so that one reservation can be ended later. Three heavy ones at 4 each
    // fill the capacity of 12.
    const auto token = scheduler.beginStep(BuildScheduler::WorkCost::heavy);
    scheduler.beginStep(BuildScheduler::WorkCost::heavy);
    scheduler.beginStep(BuildScheduler::WorkCost::heavy);  // 12 of 12

    std::optional<bool> finished;
    executor
        .execute(PipelinePlan::resolve({step(E::copy)}, LPFileTypeOther, in, out), FileSnapshot{in, out, LPFileTypeOther},
                 ProjectSnapshot{}, group, result, BuildSlot::none())
        .start([&](bool ok) { finished = ok; });
    testing::runLoopFor(30ms);
    // The wait for a slot comes before planning, so a step held back leaves no plan entry.
    EXPECT_TRUE(rec->calls.empty());
    scheduler.endStep(token);
    ASSERT_TRUE(runLoopUntil([&] { return finished.has_value(); }));
    EXPECT_EQ(readFile(out), "src|Copy");
    // Ending one heavy step freed 4, Copy used 1 of it and gave it back, and the two heavy steps
    // that were not ended still hold 8.
    EXPECT_EQ(scheduler.activeCost(), 8);
}

TEST_F(PlanExecutorTest, AFailingDeliveryCopyIsReportedAndTheChainStillSucceeds) {
    use(E::postCSS, {Answer::skip});
    const auto in = source("r.css");
    // A plain file where the output's folder would have to be, so the copy can't create that
    // folder.
    std::ofstream(dir / "blocker") << "a file where a folder should be";
    // The copy's outcome goes into the result but doesn't change what execute returns: true means
    // the chain ran to its end, not that the file was delivered.
    EXPECT_TRUE(run({step(E::postCSS)}, LPFileTypeCSS, in, (dir / "blocker" / "r.css").string()));
    EXPECT_EQ(result->resultType(), R::error);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("Unable to create the folder"), std::string::npos);
}

// --- The copy of files that need no processing.

EngineOutcome copyNow(const std::string& from, const std::string& to) {
    std::optional<EngineOutcome> outcome;
    StepExecutor::copyFile(from, to).start([&](EngineOutcome o) { outcome = std::move(o); });
    EXPECT_TRUE(runLoopUntil([&] { return outcome.has_value(); }));
    return outcome.value_or(EngineOutcome{});
}

TEST_F(PlanExecutorTest, CopyingAFile) {
    const auto in = source("s.png", "image");

    EngineOutcome same = copyNow(in, in);
    EXPECT_EQ(same.resultType, R::success);
    EXPECT_EQ(same.messages, std::vector<std::string>{"This file's Output Action is set to \"Copy\", but its input and "
                                                      "output paths are the same. No copying occurred."});
    EXPECT_EQ(readFile(in), "image");

    EngineOutcome missing = copyNow((dir / "src" / "nothing.png").string(), output("x.png"));
    EXPECT_EQ(missing.resultType, R::error);
    EXPECT_FALSE(fs::exists(output("x.png")));

    // A new file in a new folder, then over an existing file whose mode stays.
    EngineOutcome fresh = copyNow(in, output("a/b/s.png"));
    EXPECT_EQ(fresh.resultType, R::success);
    EXPECT_EQ(fresh.messages, std::vector<std::string>{"Copied this file to its output path."});
    EXPECT_EQ(readFile(output("a/b/s.png")), "image");
    // A mode that a newly created file would not normally get, so finding it again after the
    // second copy shows that it was carried over.
    fs::permissions(output("a/b/s.png"), fs::perms(0600));
    std::ofstream(in) << "image 2";
    EXPECT_EQ(copyNow(in, output("a/b/s.png")).resultType, R::success);
    EXPECT_EQ(readFile(output("a/b/s.png")), "image 2");
    EXPECT_EQ(fs::status(output("a/b/s.png")).permissions() & fs::perms::all, fs::perms(0600));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(output("a/b"))) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"s.png"});  // no temporary file stays behind

    // A folder at the output path is left alone.
    fs::create_directories(output("folder.png"));
    std::ofstream(output("folder.png/keep.txt")) << "user's";
    EngineOutcome onFolder = copyNow(in, output("folder.png"));
    EXPECT_EQ(onFolder.resultType, R::error);
    EXPECT_EQ(readFile(output("folder.png/keep.txt")), "user's");
}

TEST(StepExecutor, DoesNotLaunchAToolSaysSo) {
    ResolvedStep step{{E::json}, E::json.descriptor(), "/a", "/b", {}};
    std::optional<EngineOutcome> outcome;
    // The launcher that carryOut falls back to when an executor plans a tool but has no run of its
    // own.
    StepExecutor::doesNotLaunchATool()(ToolRunner::Request{}, step).start([&](EngineOutcome o) { outcome = std::move(o); });
    ASSERT_TRUE(runLoopUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->resultType, R::error);
    EXPECT_EQ(outcome->messages, std::vector<std::string>{"The processing step \"JSON\" was asked to launch an external "
                                                          "tool, which it never does. Please report this."});
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

// A chain whose tool is still running when its executor goes away (the
// compiler was destroyed) ends without touching the executor again.
TEST(PlanExecutorLifetimeTest, AChainOutlivingItsExecutorStopsAfterTheRunningStep) {
    BuildScheduler scheduler{12};
    auto executor = std::make_unique<PlanExecutor>(scheduler);
    // Shared, because registering copies the closure twice and the count has to outlive the
    // executor that holds those copies.
    auto planned = std::make_shared<int>(0);
    StepExecutor slow;
    slow.makePlan = [planned](const StepContext&) {
        ++*planned;
        ToolRunner::Request request;
        request.executablePath = "/bin/sh";
        // Long enough for the executor to be destroyed while the tool still runs.
        request.arguments = {"-c", "sleep 0.3"};
        return EngineStepPlan::run(request);
    };
    slow.run = [](ToolRunner::Request request, ResolvedStep) -> Task<EngineOutcome> {
        Task<ToolRunner::Result> running = ToolRunner::run(std::move(request));
        co_await running;
        // Reports success whatever the tool gave, so no failure policy can be what ends the chain;
        // it has to be the liveness check.
        co_return EngineOutcome::withResult(LPCompilerResultType::success);
    };
    executor->registerExecutor(slow, EngineID::sass);
    executor->registerExecutor(slow, EngineID::postCSS);

    PipelinePlan plan = PipelinePlan::resolve({{EngineID::sass}, {EngineID::postCSS}}, LPFileTypeSCSS, "/nowhere/a.scss",
                                              "/nowhere/a.css", std::nullopt);
    auto group = std::make_shared<RecordingTaskGroup>();
    auto result = StandardResult::create("/p/f", "/p", "P", 0);
    std::optional<bool> finished;
    executor->execute(plan, FileSnapshot{"/nowhere/a.scss", "/nowhere/a.css", LPFileTypeSCSS, OutputAction::process, {}},
                      ProjectSnapshot{"/nowhere", "P", 0, {}}, group, result)
        .start([&](bool ok) { finished = ok; });
    // The running step can go on because runStep holds its own copy of the StepExecutor. When it
    // ends, execute looks at its liveness watch before it uses any member.
    executor.reset();
    // Reuse the freed memory, as a new compiler would.
    auto other = std::make_unique<PlanExecutor>(scheduler);
    ASSERT_TRUE(runLoopUntil([&] { return finished.has_value(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(*finished);
    EXPECT_EQ(*planned, 1) << "no step is planned after the executor went away";
    EXPECT_EQ(result->resultMessages(), std::vector<std::string>{}) << "nothing is looked up or applied either";
}

}  // namespace
}  // namespace pelorin
