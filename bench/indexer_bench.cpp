// Indexing a large project: 20,000 source files (stylesheets importing a
// partial, scripts importing a sibling, pages) plus a node_modules tree of
// 50,000 files, indexed from scratch and again unchanged, each against a
// plain `find` walk of the same tree measured in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "indexing/IndexingLog.h"
#include "indexing/ProjectIndexer.h"
#include "model/ConfigFileRepresentation.h"
#include "model/Entities.h"
#include "platform/Paths.h"
#include "platform/Plist.h"
#include "platform/store/ObjectContext.h"

namespace fs = std::filesystem;
using namespace pelorin;

namespace {

// Set by writeTree and read by the find walk and by each Model, so the tree has to exist before a
// benchmark runs.
fs::path g_root;
// Stays empty when main cannot read the plist or its top level is no dictionary; the settings are
// then populated from an empty dictionary.
Value::Dictionary g_canonical;

void writeTree() {
    // mkdtemp writes the final name over the X's in place, hence a mutable string that is copied
    // into g_root afterwards.
    std::string pattern = (fs::temp_directory_path() / "pelorin-indexer-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    g_root = pattern;
    const int sources = 20000, perFolder = 100;
    for (int i = 0; i < sources; ++i) {
        fs::path folder = g_root / "src" / ("section" + std::to_string(i / perFolder));
        // The first file of each hundred makes the folder and its partial: i = 200 opens section2,
        // and the 100 files up to i = 299 go there, 25 of each kind.
        if (i % perFolder == 0) {
            fs::create_directories(folder);
            std::ofstream(folder / "_shared.scss") << "$c: #123;\n";
        }
        std::string n = std::to_string(i);
        switch (i % 4) {
            case 0: std::ofstream(folder / ("s" + n + ".scss")) << "@import \"shared\";\n.a" << n << " { color: $c; }\n"; break;
            // Scripts fall on every fourth number, so i - 4 is the previous one: j5 imports j1,
            // while j1 has none before it and names itself.
            case 1: std::ofstream(folder / ("j" + n + ".js")) << "import { v } from './j" << (i - 4 >= 0 ? i - 4 : i) << ".js';\n"; break;
            case 2: std::ofstream(folder / ("p" + n + ".html")) << "<p>" << n << "</p>\n"; break;
            default: std::ofstream(folder / ("i" + n + ".svg")) << "<svg/>\n"; break;
        }
    }
    const int packages = 500, perPackage = 100;
    for (int p = 0; p < packages; ++p) {
        fs::path pkg = g_root / "node_modules" / ("pkg" + std::to_string(p)) / "lib";
        fs::create_directories(pkg);
        for (int f = 0; f < perPackage; ++f) std::ofstream(pkg / ("m" + std::to_string(f) + ".js")) << "module.exports = 1;\n";
    }
}

// A project in its own in-memory store. The settings callback captures this, so a Model must stay
// at the address where it was constructed.
struct Model {
    std::unique_ptr<ObjectContext> context = ObjectContext::makeInMemory(projectObjectModel());
    LPProject* project = nullptr;
    ProjectIndexer::Services services;
    Model() {
        for (int type : {0, 1}) context->insert<LPGroup>()->setGroupType(type);
        services.populateSettings = [this](LPProject& p, const Value::Dictionary* configuration) {
            // Settings are inserted once and kept by later passes, while their values are
            // populated at each call.
            if (!p.settings()) p.setSettings(context->insert<LPProjectSettings>());
            populateProjectSettings(*p.settings(), configuration, Value::Dictionary{}, g_canonical);
        };
        project = ProjectIndexer::makeProject(g_root.string(), false, *context).project;
    }
    void index() {
        if (ProjectIndexer::index(project, IndexFlow::project, nullptr, services, [] { return false; })) std::abort();
    }
};

void BM_FindWalk(benchmark::State& state) {
    std::string command = "find '" + g_root.string() + "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) std::abort();
}
// The iteration count becomes part of the run's name, which main looks up as
// BM_FindWalk/iterations:5; change both together.
BENCHMARK(BM_FindWalk)->Unit(benchmark::kMillisecond)->Iterations(5);

// Building and destroying the model happen with the timer paused, so only the pass over an empty
// store is timed.
void BM_IndexNewProject(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<Model>();
        state.ResumeTiming();
        model->index();
        state.PauseTiming();
        state.counters["items"] = static_cast<double>(model->project->countAllItems().value_or(0));
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_IndexNewProject)->Unit(benchmark::kMillisecond)->Iterations(3);

// Two untimed passes come first; the timed ones are the third to fifth over the same model and an
// untouched tree.
void BM_ReindexUnchangedProject(benchmark::State& state) {
    Model model;
    model.index();
    model.index();
    for (auto _ : state) model.index();
}
BENCHMARK(BM_ReindexUnchangedProject)->Unit(benchmark::kMillisecond)->Iterations(3);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        // The adjusted time is in the unit of the registration; all three use milliseconds, so
        // main can divide them directly.
        for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::optional<Value> plist = readPlistFile(resourcesDirectory() / "AppDefaults.plist");
    if (plist && plist->isDictionary()) g_canonical = *plist->dictionaryPtr();
    setIndexingLogSink([](const std::string&) {});
    writeTree();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A walk left out by a benchmark filter yields 0 here, which skips the ratios and avoids
    // dividing by zero.
    double find = reporter.times["BM_FindWalk/iterations:5"];
    if (find > 0) {
        for (const char* name : {"BM_IndexNewProject/iterations:3", "BM_ReindexUnchangedProject/iterations:3"})
            if (reporter.times.count(name))
                std::printf("%s: %.1f ms, %.1fx the find walk (%.1f ms) of the same tree\n", name,
                            reporter.times[name], reporter.times[name] / find, find);
    }
    fs::remove_all(g_root);
    benchmark::Shutdown();
    return 0;
}
