// The compiler end to end, in-process with a real store, real files and the
// real watcher:
//  - save to output: a small JSON file is saved in a watched project and the
//    time until its minified output is on disk is measured; the watcher's own
//    coalescing delay (0.1 s) is part of it, "over_batching_ms" is the rest
//    (the goal is at most 20 ms). A second watcher on the same folder gives
//    the moment the batch is delivered, so "after_delivery_ms" is what the
//    compiler itself takes from the batch to the output on disk;
//  - a whole-project build of 2,000 JSON files against a shell loop that
//    minifies the same files with `jq -c`, measured in the same run;
//    "x_jq_loop" is the build's time over the loop's (below 1 is faster).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "indexing/FolderWatcher.h"
#include "indexing/ProjectBatchRunner.h"
#include "log/StandardResult.h"
#include "model/Entities.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "model/ModelStore.h"
#include "pipeline/Build.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/Compiler.h"
#include "pipeline/CompilerListener.h"
#include "platform/MainLoop.h"
#include "platform/Process.h"
#include "support/BenchSupport.h"

namespace fs = std::filesystem;
using namespace pelorin;
using Clock = std::chrono::steady_clock;

namespace {

using bench::makeTempFolder;

// Handles what is pending and returns rather than blocking, so the waits built on it are polling
// loops that recheck their condition after each short turn. Results that reach the main thread as
// events arrive only while something keeps calling this.
void turnLoop() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QCoreApplication::sendPostedEvents();
}

// A file that cannot be opened gives an empty string rather than an error, which lets a caller
// poll for an output that does not exist yet.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The number appears in both the id and the name, so each save has its own minified form and an
// output left from an earlier save cannot pass for the new one. BM_SaveToOutput spells out that
// minified form by hand: change both together.
std::string sampleJSON(int n) {
    return "{\n  \"id\": " + std::to_string(n) + ",\n  \"name\": \"item " + std::to_string(n) +
           "\",\n  \"tags\": [\"a\", \"b\", \"c\"],\n  \"nested\": {\"x\": 1.5, \"y\": [true, false, "
           "null]}\n}\n";
}

// Turns the compiler's callbacks into fields that a polling loop can read. They are plain fields
// without a lock, so the callbacks have to arrive on the thread that turns the loop.
class CountingListener : public CompilerListener {
public:
    void compilerFinishedProcessingTaskGroup(BuildTaskGroup&) override {}
    void compilerWillBeginBuild(Build&) override {}
    // An abort ends the wait as well, otherwise the build benchmark would sit until its deadline;
    // the count of processed files then tells whether the build was complete.
    void compilerDidAbortBuild(Build&) override { ended = true; }
    void compilerFinishedBuild(Build&) override { ended = true; }
    void compilerProcessedFile(BuildTaskGroup&, const std::shared_ptr<StandardResult>& result) override {
        ++processed;
        // A null result still counts as processed, but not as an error.
        if (result && result->resultType() == LPCompilerResultType::error) ++errors;
    }
    void pushSpinnerItem(const std::shared_ptr<SpinnerItem>&) override {}
    void popSpinnerItem(const std::shared_ptr<SpinnerItem>&, bool) override {}
    void logAppMessage(const std::shared_ptr<AppMessageEntry>&, bool, bool) override {}
    int processed = 0;
    int errors = 0;
    bool ended = false;
};

// Notes when a batch naming the expected path first arrives. Later batches leave the time alone
// until the caller sets seen back to false.
class DeliveryClock : public FolderWatcherListener {
public:
    void pathWatcherNoticedEvents(FolderWatcher&, const std::vector<FolderChange>& events) override {
        for (const FolderChange& e : events)
            if (e.eventPath == expected && !seen) {
                seen = true;
                at = Clock::now();
            }
    }
    // Compared as an exact string, so it must be spelled the way the watcher reports the path.
    std::string expected;
    bool seen = false;
    // Holds a moment of the current save only while seen is true.
    Clock::time_point at;
};

// A model controller with one project whose JSON files are set to be
// minified beside their sources.
struct Setup {
    fs::path store;
    std::unique_ptr<ModelController> controller;
    std::unique_ptr<Compiler> compiler;
    CountingListener listener;
    // Stays null when the add produced no project; both benchmarks check it before going on.
    LPProject* project = nullptr;

    // The folder's files must be on disk before this runs: the output options are set once, on the
    // items the add found.
    explicit Setup(const fs::path& folder) {
        store = makeTempFolder("pelorin-compiler-bench-store");
        ModelController::Options o;
        o.store = std::make_shared<ModelStore>(store, std::string("37000"));
        o.isolated = true;
        o.systemLog = [](const std::string&) {};
        controller = std::make_unique<ModelController>(std::move(o));
        ProjectBatchRunner::install(*controller);
        compiler = std::make_unique<Compiler>(*controller, Compiler::Options{0.1, [](const std::string&) {}});
        compiler->setListener(&listener);
        // The add is only queued here; the project list is read once the loop has been turned
        // until the queue is idle.
        controller->queue().addNewProjects({folder.string()});
        while (!controller->queue().isIdle()) turnLoop();
        project = controller->allProjects().empty() ? nullptr : controller->allProjects().front();
        if (!project) return;
        for (LPFilesystemItem* item : project->memberItems())
            if (item->fileType().value_or(LPFileTypeNone) == LPFileTypeJSON) {
                item->setOutputAction(0);
                // The cast is unchecked and rests on the file type tested just above. An item
                // without a type counts as LPFileTypeNone and is passed over.
                static_cast<LPFileJSON*>(item)->setOutputStyle(1);
            }
        if (LPProjectSettings* s = project->settings()) {
            s->setCleanBuild(false);
            s->setGitIgnoreBuildFolder(false);
        }
    }
    ~Setup() {
        // The compiler was built on the controller and holds a pointer to the listener, so it goes
        // first, then the controller, and the store's folder last, once its users are gone.
        compiler.reset();
        controller.reset();
        std::error_code ec;
        fs::remove_all(store, ec);
    }
};

void BM_SaveToOutput(benchmark::State& state) {
    fs::path base = makeTempFolder("pelorin-compiler-bench");
    fs::path folder = base / "site";
    fs::create_directories(folder);
    const fs::path source = folder / "data.json";
    std::ofstream(source) << sampleJSON(0);
    Setup setup(folder);
    if (!setup.project) {
        state.SkipWithError("the project was not added");
        return;
    }
    LPFilesystemItem* item =
        ModelLookups::projectContaining(source.string(), false, setup.controller->contexts().mainContext())
            .item;
    // Without an item or an output path this stays empty; reading it gives an empty string, so the
    // save runs into its deadline and is reported as an error.
    const fs::path output = item && item->outputFullPath() ? fs::path(*item->outputFullPath()) : fs::path();
    setup.compiler->watchFolder(folder.string());
    DeliveryClock clock;
    clock.expected = source.string();
    FolderWatcher second;
    second.setNotificationLatency(0.1);
    second.setListener(&clock);
    second.startWatchingPaths({folder.string()});
    for (auto until = Clock::now() + std::chrono::milliseconds(300); Clock::now() < until;) turnLoop();

    double total = 0;
    double afterDelivery = 0;
    // The file already holds sample 0, so the first timed save starts at 1 and really changes the
    // content.
    int n = 1;
    for (auto _ : state) {
        // Past the window in which a handled path rests.
        for (auto until = Clock::now() + Compiler::recentlyHandledInterval + std::chrono::milliseconds(100);
             Clock::now() < until;)
            turnLoop();
        // Compared byte for byte, so key order, number format and the missing final newline all
        // matter.
        const std::string expected =
            "{\"id\":" + std::to_string(n) + ",\"name\":\"item " + std::to_string(n) +
            "\",\"tags\":[\"a\",\"b\",\"c\"],\"nested\":{\"x\":1.5,\"y\":[true,false,null]}}";
        // Cleared just before the save, so that a batch delivered during the pause above is not
        // taken for this one.
        clock.seen = false;
        auto start = Clock::now();
        std::ofstream(source) << sampleJSON(n);
        const auto deadline = start + std::chrono::seconds(10);
        while (Clock::now() < deadline && readAll(output) != expected) turnLoop();
        const auto written = Clock::now();
        double seconds = std::chrono::duration<double>(written - start).count();
        // Without this check, a save whose batch the second watcher had not seen would be measured
        // from an earlier delivery.
        if (clock.seen) afterDelivery += std::chrono::duration<double>(written - clock.at).count();
        if (readAll(output) != expected) state.SkipWithError("the output was not written");
        state.SetIterationTime(seconds);
        total += seconds;
        ++n;
    }
    second.setListener(nullptr);
    const double meanMs = total / static_cast<double>(state.iterations()) * 1000.0;
    const double afterMs = afterDelivery / static_cast<double>(state.iterations()) * 1000.0;
    // The 100 is the 0.1 s latency in milliseconds and must follow it if it changes. Ten saves
    // taking 1.15 s in total give a mean of 115 ms, so 15 ms over batching.
    state.counters["over_batching_ms"] = meanMs - 100.0;
    state.counters["after_delivery_ms"] = afterMs;
    std::printf(
        "Save to output: %.1f ms, %.1f ms over the watcher's 100 ms batching (goal: at most 20); "
        "%.1f ms from the batch's delivery to the output on disk\n",
        meanMs, meanMs - 100.0, afterMs);
    std::error_code ec;
    fs::remove_all(base, ec);
}
// Manual time counts only what SetIterationTime is given, which leaves the pause before each save
// out of the result.
BENCHMARK(BM_SaveToOutput)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// Returns -1 when the script fails, which the caller tells apart from a real time by its sign. The
// names f0.json onwards must match those BM_WholeBuildAgainstJqLoop writes.
double jqLoopSeconds(const fs::path& folder, int files) {
    // For 2000 files seq runs from 0 to 1999. The exit stops at the first failing file; without it
    // the script's status would be that of the last jq alone.
    std::string script = "cd '" + folder.string() + "' && for i in $(seq 0 " + std::to_string(files - 1) +
                         "); do jq -c . \"f$i.json\" > \"f$i.jq\" || exit 1; done";
    ProcessOptions o;
    o.executable = "/bin/sh";
    o.arguments = {"-c", script};
    o.timeout = std::chrono::seconds(600);
    auto start = Clock::now();
    ProcessResult r = Process::runSync(o);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return r.terminationStatus == 0 ? seconds : -1;
}

void BM_WholeBuildAgainstJqLoop(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    fs::path base = makeTempFolder("pelorin-compiler-bench");
    fs::path folder = base / "site";
    fs::create_directories(folder);
    for (int i = 0; i < files; ++i)
        std::ofstream(folder / ("f" + std::to_string(i) + ".json")) << sampleJSON(i);
    Setup setup(folder);
    if (!setup.project) {
        state.SkipWithError("the project was not added");
        return;
    }
    double buildSeconds = 0;
    for (auto _ : state) {
        // Resets the counts in place, so the pointer the compiler holds stays valid. It has to
        // come before the start: an ended flag left true would finish the wait at once.
        setup.listener = {};
        std::shared_ptr<Build> build = Build::make(setup.project, false);
        auto start = Clock::now();
        if (!setup.compiler->startBuild(build)) {
            state.SkipWithError("the build did not start");
            break;
        }
        const auto deadline = start + std::chrono::seconds(600);
        while (!setup.listener.ended && Clock::now() < deadline) turnLoop();
        buildSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(buildSeconds);
        // The exact count also catches a build that was aborted or ran out of time with files
        // left, not just files that reported errors.
        if (setup.listener.processed != files || setup.listener.errors != 0)
            state.SkipWithError("files failed");
    }
    // Runs after the timed build, so its .jq files are not in the folder while the project is
    // indexed and built.
    const double loop = jqLoopSeconds(folder, files);
    if (loop <= 0) {
        state.SkipWithError("the jq loop failed (is jq installed?)");
    } else {
        state.counters["build_s"] = buildSeconds;
        state.counters["jq_loop_s"] = loop;
        // The branch above has ruled out a zero or negative divisor. A build of 0.5 s against a
        // loop of 4 s gives 0.125.
        state.counters["x_jq_loop"] = buildSeconds / loop;
        std::printf("Building %d JSON files: %.2f s; jq -c loop %.2f s; ratio %.3f (below 1 is faster)\n",
                    files, buildSeconds, loop, buildSeconds / loop);
    }
    std::error_code ec;
    fs::remove_all(base, ec);
}
BENCHMARK(BM_WholeBuildAgainstJqLoop)->Arg(2000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
