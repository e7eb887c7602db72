// Scanning the imports of 20,000 source files against the time `cat` takes to
// read the same files (both with the files in the page cache). The scan row
// reports its ratio to the cat row in the "x_cat" counter.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "shared/LPConstants.h"
#include "indexing/PageTemplateImportScanners.h"
#include "indexing/ScriptImportScanners.h"
#include "indexing/StylesheetImportScanners.h"

// Builds a temporary tree of small stylesheets and scripts, then times two passes over it: a shell
// pipeline that reads the files, and a loop that picks an import scanner by file type. Both passes
// get the tree from one function that builds it on first use, ahead of their timed loops. The read
// pass has to run first, because it leaves its seconds in a global that the scan pass divides by;
// the order of registration gives that.
extern char** environ;

namespace pelorin {
namespace {

namespace fs = std::filesystem;

struct Corpus {
    std::string root;
    std::vector<std::string> files;
};

// Plain rules that follow the imports, so that a scanner also meets text without any. Only the
// rule number changes: 25 lines come to 1,565 bytes.
std::string body(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += ".rule-" + std::to_string(i) + " { color: #336699; margin: 0 auto; padding: 4px 8px; }\n";
    }
    return text;
}

const Corpus& corpus() {
    static Corpus c = [] {
        Corpus made;
        // mkdtemp writes the generated name over the X's, so this has to be a writable array, not
        // a pointer to a literal.
        char pattern[] = "/tmp/pelorin-scanbench-XXXXXX";
        made.root = ::mkdtemp(pattern);
        const char* extensions[] = {"scss", "css", "js", "ts", "less"};
        for (int folder = 0; folder < 200; ++folder) {
            std::string dir = made.root + "/f" + std::to_string(folder);
            fs::create_directories(dir);
            for (int i = 0; i < 100; ++i) {
                const char* ext = extensions[i % 5];
                std::string name = dir + "/file" + std::to_string(i) + "." + ext;
                // Five back, wrapping at 100. Extensions repeat every five files, so the import
                // names a file of the same type in the same folder: file7.js gets file2, and
                // file0.scss gets file95.
                std::string prev = "file" + std::to_string((i + 95) % 100);
                std::string text;
                std::string e = ext;
                if (e == "scss" || e == "less") {
                    text = "@import \"" + prev + "\";\n@import \"missing-" + std::to_string(i) + "\";\n";
                } else if (e == "css") {
                    text = "@import \"" + prev + ".css\";\n@import url(\"x.css\");\n";
                } else if (e == "js") {
                    text = std::string("// @pelorin-prepend \"")
                               .append(prev)
                               .append(".js\"\nimport a from \"./")
                               .append(prev)
                               .append("\";\nimport b from \"./nope\";\n");
                } else {
                    text = "import { a } from \"./" + prev + "\";\n/// <reference path=\"types.d.ts\" />\n";
                }
                text += body(25);
                std::ofstream(name) << text;
                made.files.push_back(name);
            }
        }
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(corpus().root, ec);
        });
        return made;
    }();
    return c;
}

// Hands back the record count so that the caller has a result to keep; a null list counts as 0.
std::size_t scanOne(const std::string& path) {
    LPProjectUses uses = 0;
    LPImportList records;
    switch (LPFileTypeForPath(path)) {
        case LPFileTypeSCSS: records = importsInScssFile(path, {}, &uses); break;
        case LPFileTypeCSS: records = importsInCSSFile(path, {}, &uses); break;
        case LPFileTypeLess: records = importsInLessFile(path, {}); break;
        case LPFileTypeJavaScript: records = importsInJavaScriptFile(path, corpus().root, {}); break;
        case LPFileTypeTypeScript: records = importsInTypeScriptFile(path, {}, 5); break;
        default: break;
    }
    return records ? records->size() : 0;
}

double catSecondsPerRun = 0;

void BM_CatReadsTheFiles(benchmark::State& state) {
    const Corpus& c = corpus();
    // Names travel NUL-separated, and xargs splits them over as many cat runs as the argument
    // limit requires. The measured time therefore includes starting the shell, find, xargs and
    // cat.
    std::string command = "find '" + c.root + "' -type f -print0 | xargs -0 cat > /dev/null";
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        pid_t pid;
        const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
        if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            state.SkipWithError("could not run cat");
            return;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        // Overwritten on each pass, so the scan is compared with the fifth and last read.
        catSecondsPerRun = seconds;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(c.files.size()));
}
BENCHMARK(BM_CatReadsTheFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScanImportsOf20000Files(benchmark::State& state) {
    const Corpus& c = corpus();
    std::size_t records = 0;
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const std::string& file : c.files) records += scanOne(file);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    benchmark::DoNotOptimize(records);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(c.files.size()));
    // Still 0 when the read benchmark was filtered out; the counter is then omitted instead of
    // dividing by zero. Five scans taking 2.0 s in total against a 0.25 s read give 0.4 / 0.25 =
    // 1.6.
    if (catSecondsPerRun > 0) {
        state.counters["x_cat"] = (total / static_cast<double>(state.iterations())) / catSecondsPerRun;
    }
}
BENCHMARK(BM_ScanImportsOf20000Files)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace pelorin

BENCHMARK_MAIN();
