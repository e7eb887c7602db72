// Hot paths of the shared vocabulary and the encodings, against references
// measured in the same run:
// - LPFileTypeForExtension (called for every file during indexing) against a
//   lower-case copy and a hash-map lookup;
// - countLinesInFile, which streams, against reading the whole file into
//   memory and counting line feeds;
// - parseJson straight into a Value against nlohmann's own DOM parse of the
//   same text.
// Each benchmark reports its ratio to its reference in the "x_reference"
// counter.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "shared/LPConstants.h"
#include "platform/AtomicFile.h"
#include "platform/Json.h"

namespace pelorin {
namespace {

// Times pairs of benchmarks, a reference and then the function under test, over the same sample
// data. Each reference leaves its nanoseconds per iteration in a global, and its partner divides
// its own figure by that, so a reference has to be registered before its partner. The helper here
// turns elapsed wall time into that figure and is called after the timed loop, when the iteration
// count is final. The sample file and the sample JSON are built on first use, before the clock
// starts.
double nsPerIteration(const benchmark::State& state, std::chrono::steady_clock::duration elapsed) {
    return std::chrono::duration<double, std::nano>(elapsed).count() /
           static_cast<double>(state.iterations());
}

// Mixes lower, upper and mixed case with names the reference table lacks (html, txt, map and the
// empty string), so both hits and misses are timed. One iteration covers the whole list, so the
// reported time is for twelve lookups, not one.
const std::vector<std::string>& sampleExtensions() {
    static const std::vector<std::string> extensions{
        "scss", "JS", "png", "html", "md", "litcoffee", "txt", "", "Jpeg", "json", "map", "kit"};
    return extensions;
}

// 0 means that the reference has not run; the partner benchmark then reports no ratio.
double referenceExtensionNs = 0;
double referenceLinesNs = 0;
double referenceJsonNs = 0;

void BM_ExtensionHashMapReference(benchmark::State& state) {
    const std::unordered_map<std::string, std::int64_t> table{
        {"js", 0x40},      {"jsx", 0x40},     {"es6", 0x40},          {"sass", 0x2},   {"scss", 0x4},
        {"styl", 0x8},     {"css", 0x10},     {"less", 0x1},          {"jpg", 0x4000}, {"jpeg", 0x4000},
        {"png", 0x8000},   {"svg", 0x200000}, {"gif", 0x400000},      {"md", 0x1000},  {"mmd", 0x1000},
        {"json", 0x80000}, {"coffee", 0x20},  {"litcoffee", 0x40000}, {"ts", 0x80},    {"tsx", 0x80},
        {"jade", 0x200},   {"pug", 0x200},    {"haml", 0x100},        {"slim", 0x400}, {"kit", 0x800},
        {"webp", 0x800000}};
    const auto& extensions = sampleExtensions();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const auto& e : extensions) {
            std::string lower = e;
            // tolower is undefined for negative values other than EOF, hence the unsigned char
            // parameter.
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            auto it = table.find(lower);
            benchmark::DoNotOptimize(it == table.end() ? std::int64_t{0x2000} : it->second);
        }
    }
    // The library may call this function several times with growing iteration counts. Each call
    // overwrites the value, so the last one stays.
    referenceExtensionNs = nsPerIteration(state, std::chrono::steady_clock::now() - start);
}
BENCHMARK(BM_ExtensionHashMapReference);

void BM_LPFileTypeForExtension(benchmark::State& state) {
    const auto& extensions = sampleExtensions();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const auto& e : extensions) benchmark::DoNotOptimize(LPFileTypeForExtension(e));
    }
    double ns = nsPerIteration(state, std::chrono::steady_clock::now() - start);
    // With 400 ns for the reference and 300 ns here the counter shows 0.75; below 1 means faster
    // than the reference.
    if (referenceExtensionNs > 0) state.counters["x_reference"] = ns / referenceExtensionNs;
}
BENCHMARK(BM_LPFileTypeForExtension);

// A 3 MB stylesheet-like text with CR LF line ends, removed at exit.
struct SampleTextFile {
    // The process id keeps two benches running at once from writing and removing the same file.
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("pelorin-bench-lines-" + std::to_string(::getpid()) + ".txt");
    SampleTextFile() {
        // Binary mode keeps the CR LF pairs as written. The stream closes when the constructor
        // ends, so the text is flushed before a benchmark opens the file.
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 100000; ++i)
            out << "  .selector-" << i << " { color: #" << (i % 999) << "; }\r\n";
    }
    ~SampleTextFile() { std::filesystem::remove(path); }
};

const std::filesystem::path& sampleTextFile() {
    static const SampleTextFile file;
    return file.path;
}

void BM_ReadWholeFileReference(benchmark::State& state) {
    const auto& path = sampleTextFile();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Reading again in each iteration keeps the file access and the buffer for the whole text
        // inside the reference time.
        auto text = AtomicFile::read(path);
        benchmark::DoNotOptimize(std::count(text->begin(), text->end(), '\n'));
    }
    referenceLinesNs = nsPerIteration(state, std::chrono::steady_clock::now() - start);
}
BENCHMARK(BM_ReadWholeFileReference);

void BM_CountLinesInFile(benchmark::State& state) {
    // Converted once, ahead of the clock, so that the conversion does not count against the line
    // counter.
    const std::string path = sampleTextFile().string();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        bool ends = false;
        benchmark::DoNotOptimize(countLinesInFile(path, &ends));
    }
    double ns = nsPerIteration(state, std::chrono::steady_clock::now() - start);
    if (referenceLinesNs > 0) state.counters["x_reference"] = ns / referenceLinesNs;
}
BENCHMARK(BM_CountLinesInFile);

const std::string& sampleJson() {
    static const std::string text = [] {
        std::string s = R"({"projectSettings":{"languageDefaults":[)";
        for (int i = 0; i < 40; ++i) {
            // A comma goes before each element but the first, which keeps the array valid JSON;
            // the file entries below do the same.
            if (i) s += ",";
            s += R"({"outputStyle":)" + std::to_string(i % 4) +
                 R"(,"sourceMaps":true,"minify":0.5,"name":"language )" + std::to_string(i) + R"("})";
        }
        s += R"(]},"files":{)";
        for (int i = 0; i < 2000; ++i) {
            if (i) s += ",";
            s += R"("/css/file)" + std::to_string(i) + R"(.scss":{"ft":4,"oA":0,"oF":0,"oP":"/css/file)" +
                 std::to_string(i) + R"(.css","hidden":false})";
        }
        // Closes the files object and then the outermost one; projectSettings was closed where
        // files began.
        s += "}}";
        return s;
    }();
    return text;
}

void BM_NlohmannParseReference(benchmark::State& state) {
    const auto& text = sampleJson();
    auto start = std::chrono::steady_clock::now();
    // The parsed tree is a temporary, so freeing it is timed as well. The same holds for the
    // result of parseJson below, which keeps the two comparable.
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
    referenceJsonNs = nsPerIteration(state, std::chrono::steady_clock::now() - start);
}
BENCHMARK(BM_NlohmannParseReference);

void BM_ParseJson(benchmark::State& state) {
    const auto& text = sampleJson();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(parseJson(text));
    double ns = nsPerIteration(state, std::chrono::steady_clock::now() - start);
    if (referenceJsonNs > 0) state.counters["x_reference"] = ns / referenceJsonNs;
}
BENCHMARK(BM_ParseJson);

}  // namespace
}  // namespace pelorin

// Supplies main, including the library's command line flags. A filter that selects only one half
// of a pair leaves out the x_reference counter.
BENCHMARK_MAIN();
