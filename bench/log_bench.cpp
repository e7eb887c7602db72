// The log's hot paths against references measured in the same run:
// - appending a snapshot to the agent log ring against copying the same
//   snapshot into a preallocated slot (what the ring cannot avoid doing);
// - logging a root during a build (finalise, number, snapshot, ring, lists)
//   against finalising and snapshotting alone;
// - re-filtering a 99,999-root log by search text against walking the same
//   roots and reading their texts without folding.
// Each benchmark reports its ratio to its reference in the "x_reference"
// counter of the second row.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <memory>
#include <vector>

#include "log/AgentLogEntryFactory.h"
#include "log/AppMessageEntry.h"
#include "log/LogModel.h"
#include "log/StandardResult.h"
#include "log/agentlog/AgentLogRing.h"
#include "platform/UserDefaults.h"

namespace pelorin {
namespace {

AgentLogEntry sampleEntry() {
    AgentLogEntry entry;
    entry.title = "/css/main.scss";
    entry.message = "Compiled successfully.";
    entry.projectName = "Site";
    entry.projectPath = "/home/user/Sites/Site";
    entry.inputPath = "/home/user/Sites/Site/css/main.scss";
    entry.outputPath = "/home/user/Sites/Site/css/main.css";
    return entry;
}

std::shared_ptr<StandardResult> sampleResult(int i) {
    auto result = StandardResult::create("/home/user/Sites/Site/css/file" + std::to_string(i) + ".scss",
                                         "/home/user/Sites/Site", "Site", 0);
    result->setResultType(i % 7 == 0 ? LPCompilerResultType::warning : LPCompilerResultType::success);
    result->addResultMessage("Compiled successfully.");
    return result;
}

double referenceCopyNs = 0;
double referenceSnapshotNs = 0;
double referenceWalkNs = 0;

double nsPerIteration(const benchmark::State& state, std::chrono::steady_clock::duration elapsed) {
    return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(state.iterations());
}

// Times `body(result)` on a new sample result each iteration, leaving the
// result's creation out of the measure; returns nanoseconds per iteration.
template <typename Body>
double nsPerFreshResult(benchmark::State& state, Body&& body) {
    int i = 0;
    std::chrono::steady_clock::duration measured{};
    for (auto _ : state) {
        state.PauseTiming();
        auto result = sampleResult(++i);
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        body(result);
        measured += std::chrono::steady_clock::now() - start;
    }
    return nsPerIteration(state, measured);
}

// Reports the ratio to the reference, once the reference has been measured.
void reportRatio(benchmark::State& state, double ns, double referenceNs) {
    if (referenceNs > 0) state.counters["x_reference"] = ns / referenceNs;
}

void BM_CopyEntryIntoSlotReference(benchmark::State& state) {
    std::vector<std::optional<AgentLogEntry>> storage(AgentLogRing::kDefaultCapacity);
    AgentLogEntry entry = sampleEntry();
    std::size_t next = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        storage[next] = entry;
        next = (next + 1) % storage.size();
        benchmark::ClobberMemory();
    }
    referenceCopyNs = nsPerIteration(state, std::chrono::steady_clock::now() - start);
}
BENCHMARK(BM_CopyEntryIntoSlotReference);

void BM_RingAppend(benchmark::State& state) {
    AgentLogRing ring;
    AgentLogEntry entry = sampleEntry();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(ring.append(entry));
    reportRatio(state, nsPerIteration(state, std::chrono::steady_clock::now() - start), referenceCopyNs);
}
BENCHMARK(BM_RingAppend);

void BM_FinalizeAndSnapshotReference(benchmark::State& state) {
    referenceSnapshotNs = nsPerFreshResult(state, [](const std::shared_ptr<StandardResult>& result) {
        result->finalizeForDisplayInUI();
        benchmark::DoNotOptimize(AgentLogEntryFactory::snapshot(*result));
    });
}
BENCHMARK(BM_FinalizeAndSnapshotReference);

void BM_AddEntryDuringBuild(benchmark::State& state) {
    AgentLogRing ring;
    UserDefaults defaults;
    LogModel log(ring, defaults);
    log.noteBuildWillBegin(LogBuildInfo{std::string("Site"), false});
    double ns = nsPerFreshResult(state, [&](const std::shared_ptr<StandardResult>& result) { log.addEntry(result); });
    reportRatio(state, ns, referenceSnapshotNs);
}
BENCHMARK(BM_AddEntryDuringBuild);

// A log filled to the build cap.
struct FullLog {
    AgentLogRing ring{1000};
    UserDefaults defaults;
    LogModel log{ring, defaults};
    FullLog() {
        log.noteBuildWillBegin(LogBuildInfo{std::string("Site"), false});
        for (int i = 1; i < static_cast<int>(LogModel::kBuildMaxRootEntries); ++i) log.addEntry(sampleResult(i));
    }
};

void BM_WalkRootTextsReference(benchmark::State& state) {
    FullLog full;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::size_t found = 0;
        for (const auto& entry : full.log.entries()) {
            auto text = entry->associatedAnchorText();
            found += (text && text->find("file4") != std::string::npos) ||
                     entry->anchorRowPrimaryText().find("file4") != std::string::npos ||
                     entry->anchorRowSecondaryText().find("file4") != std::string::npos;
        }
        benchmark::DoNotOptimize(found);
    }
    referenceWalkNs = nsPerIteration(state, std::chrono::steady_clock::now() - start);
}
BENCHMARK(BM_WalkRootTextsReference)->Unit(benchmark::kMillisecond);

void BM_SearchRefilter99999(benchmark::State& state) {
    FullLog full;
    bool flip = false;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        full.log.setCustomSearchString(std::string(flip ? "FILE4" : "file4"));
        flip = !flip;
        benchmark::DoNotOptimize(full.log.shownEntries().size());
    }
    reportRatio(state, nsPerIteration(state, std::chrono::steady_clock::now() - start), referenceWalkNs);
}
BENCHMARK(BM_SearchRefilter99999)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelorin
