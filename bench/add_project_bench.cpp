// Adding a large project while the main loop keeps turning: a timer on the
// main thread ticks every 50 ms during the add, and the worst lateness of a
// tick is reported (the target is at most 250 ms), with the add's wall time
// and, for reference, a plain walk of the same tree measured in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "indexing/ProjectBatchRunner.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelController.h"
#include "model/ModelStore.h"
#include "platform/MainLoop.h"
#include "support/BenchSupport.h"

namespace fs = std::filesystem;
using namespace pelorin;
using Clock = std::chrono::steady_clock;

namespace {

using bench::makeTempFolder;


void turnLoop() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents();
}

double plainWalkSeconds(const fs::path& root) {
    auto start = Clock::now();
    std::size_t n = 0;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        ++n;
    }
    benchmark::DoNotOptimize(n);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_AddProjectMainLoopLateness(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    fs::path base = makeTempFolder("pelorin-add-bench");
    fs::path project = base / "site";
    bench::writeProjectFiles(project, 0, files);
    double worstLateMs = 0, addSeconds = 0;
    const double walk = plainWalkSeconds(project);

    for (auto _ : state) {
        fs::path store = makeTempFolder("pelorin-add-bench-store");
        ModelController::Options o;
        o.store = std::make_shared<ModelStore>(store, std::string("37000"));
        o.isolated = true;
        o.systemLog = [](const std::string&) {};
        auto controller = std::make_unique<ModelController>(std::move(o));
        ProjectBatchRunner::install(*controller);

        const auto interval = std::chrono::milliseconds(50);
        Clock::time_point last = Clock::now();
        double late = 0;
        MainLoop::TimerId tick = MainLoop::every(interval, [&] {
            Clock::time_point now = Clock::now();
            double ms = std::chrono::duration<double, std::milli>(now - last - interval).count();
            late = std::max(late, ms);
            last = now;
        });

        auto start = Clock::now();
        controller->queue().addNewProjects({project.string()});
        while (!controller->queue().isIdle()) turnLoop();
        auto elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        // A block in the add's last turn (its final save) shows as a late
        // tick only once the loop turns again: keep turning a little.
        for (auto until = Clock::now() + 3 * interval; Clock::now() < until;) turnLoop();
        MainLoop::cancel(tick);
        state.SetIterationTime(elapsed);
        addSeconds = elapsed;
        worstLateMs = std::max(worstLateMs, late);
        if (controller->allProjects().size() != 1) state.SkipWithError("the project was not added");

        controller.reset();
        std::error_code ec;
        fs::remove_all(store, ec);
        // Any configuration file the add wrote goes before the next round.
        fs::remove(project / "config.pelorin3", ec);
    }
    state.counters["worst_tick_late_ms"] = worstLateMs;
    state.counters["add_s"] = addSeconds;
    state.counters["plain_walk_s"] = walk;
    state.counters["add_to_walk_ratio"] = walk > 0 ? addSeconds / walk : 0;
    std::printf("Adding %d files: worst main-loop tick %.1f ms late (target: at most 250 ms); add %.2f s, "
                "plain walk %.3f s\n",
                files, worstLateMs, addSeconds, walk);
    std::error_code ec;
    fs::remove_all(base, ec);
}

BENCHMARK(BM_AddProjectMainLoopLateness)->Arg(20000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
