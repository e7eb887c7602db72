// Folder watcher latency: from the moment a file is written to the moment its
// batch reaches the listener on the main thread, with the default coalescing
// delay (0.1 s) and with none (what the watcher itself adds). The reference
// row writes the same file without a watcher; "x_reference" is the ratio.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "indexing/FolderWatcher.h"

namespace pelorin {
namespace {

using Clock = std::chrono::steady_clock;

// Holds a fresh directory for the object's lifetime; the destructor removes it with everything in
// it and discards the error code.
class TempFolder {
public:
    TempFolder() {
        // A writable array, because mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/pelorin-watchbench-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

class Waiter : public FolderWatcherListener {
public:
    void pathWatcherNoticedEvents(FolderWatcher&, const std::vector<FolderChange>& events) override {
        // Once true, seen stays true through later events and batches, until the benchmark resets
        // it.
        for (const FolderChange& e : events) seen = seen || e.eventPath == expected;
    }
    std::string expected;
    bool seen = false;
};

// The flag is a reference because the listener sets it while this loop processes events. After
// five seconds the loop returns even if the flag is still false.
void turnLoopUntil(const bool& flag) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!flag && Clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QCoreApplication::sendPostedEvents();
    }
}

// Mean seconds per write, left here by BM_WriteOnly for BM_WriteToBatchDelivery; it stays 0 if the
// former has not run.
double referenceSeconds = 0;

void BM_WriteOnly(benchmark::State& state) {
    TempFolder folder;
    const std::string file = folder.path + "/probe.css";
    double total = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        // The temporary stream closes at the end of this statement, so opening, writing and
        // closing all fall within the measured time.
        std::ofstream(file) << "a{}\n";
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    referenceSeconds = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WriteOnly)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_WriteToBatchDelivery(benchmark::State& state) {
    // Locals are destroyed in reverse order: the watcher goes first, then its listener, and the
    // folder is removed last.
    TempFolder folder;
    Waiter waiter;
    FolderWatcher watcher;
    // The argument is in milliseconds, the latency in seconds: 100 becomes 0.1.
    watcher.setNotificationLatency(static_cast<double>(state.range(0)) / 1000.0);
    watcher.setListener(&waiter);
    watcher.startWatchingPaths({folder.path});
    while (!watcher.isWatchingPaths()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    watcher.flushEventStreamSync();
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        // A new name each iteration keeps a late event for an earlier file from matching.
        waiter.expected = folder.path + "/probe" + std::to_string(n++) + ".css";
        waiter.seen = false;
        auto start = Clock::now();
        std::ofstream(waiter.expected) << "a{}\n";
        turnLoopUntil(waiter.seen);
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    watcher.setListener(nullptr);
    if (referenceSeconds > 0) {
        // Both means are in seconds: 0.1 s against 0.00005 s gives 2000.
        state.counters["x_reference"] = (total / static_cast<double>(state.iterations())) / referenceSeconds;
    }
}
BENCHMARK(BM_WriteToBatchDelivery)->Arg(100)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelorin
