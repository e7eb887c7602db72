// Encoding one agent reply, the way the listing workers and the network
// threads answer: a page of 100 files and a status, each written as text
// directly (what replies use) and built as a JSON tree then dumped (the
// general encoder, which gives the same bytes).
#include <benchmark/benchmark.h>

#include <string>

#include "agent/AgentReply.h"
#include "agent/wire/AgentWireRecords.h"

namespace pelorin {
namespace {

AgentFileList page() {
    AgentFileList list;
    list.projectPath = "/home/user/Sites/Site";
    for (int i = 0; i < 100; ++i) {
        AgentFileSummary s;
        s.relativePath = "css/part" + std::to_string(i / 10) + "/file" + std::to_string(i) + ".scss";
        s.path = list.projectPath + "/" + s.relativePath;
        s.language = "scss";
        s.outputPath = list.projectPath + "/build/css/file" + std::to_string(i) + ".css";
        s.outputPathIsChosen = i % 3 == 0;
        s.exists = true;
        list.files.push_back(std::move(s));
    }
    list.total = 5050;
    list.offset = 400;
    list.truncated = true;
    return list;
}

AgentStatus status() {
    AgentStatus s;
    s.isCompiling = true;
    s.activeBuild = AgentActiveBuild{"0f8fad5b-d9cb-469f-a165-70867728950e", "/home/user/Sites/Site", "Site", 120, 17};
    s.projectCount = 4;
    s.logCursor = 123456;
    return s;
}

template <class R>
void directText(benchmark::State& state, const R& record) {
    for (auto _ : state) {
        AgentReply reply = AgentReply::success(record);
        benchmark::DoNotOptimize(reply.body.data());
    }
}

template <class R>
void treeThenDump(benchmark::State& state, const R& record) {
    for (auto _ : state) {
        std::string body = wirejson::dump(envelopeToJson(AgentEnvelope<R>::success(record)));
        benchmark::DoNotOptimize(body.data());
    }
}

void BM_FilePageDirect(benchmark::State& state) { directText(state, page()); }
void BM_FilePageTree(benchmark::State& state) { treeThenDump(state, page()); }
void BM_StatusDirect(benchmark::State& state) { directText(state, status()); }
void BM_StatusTree(benchmark::State& state) { treeThenDump(state, status()); }

BENCHMARK(BM_FilePageDirect);
BENCHMARK(BM_FilePageTree);
BENCHMARK(BM_StatusDirect);
BENCHMARK(BM_StatusTree);

} // namespace
} // namespace pelorin

BENCHMARK_MAIN();
