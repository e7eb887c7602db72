// What ending idle warm tools costs and gives back, on a real headless
// pelorin-app in a temporary home: a small SCSS file (Dart Sass, then
// Autoprefixer with a source map, the defaults) is built on request a few
// times in a row with the warm Dart Sass and the warm node worker running,
// then left alone until both have ended for being idle (the idle limit is
// set short with PELORIN_WARM_IDLE_MS), then built once more: that first
// build starts both tools again. Printed per round and as medians: a warm
// build, the first build after the idle end, what the idle end added, and
// the resident memory of the application with its warm tools against that
// once they have ended.
//
//   warm_idle_bench [rounds [rules]]   (rounds: at least 3, 15 by default;
//                                        rules: 300 by default)
//   --idle-ms N (first): the idle limit in milliseconds (default 1000)
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/ProcessTesting.h"
#include "support/StepBench.h"

namespace fs = std::filesystem;
using namespace pelorin;

namespace {

std::string scss(int rules) {
    std::string text = "$gap: 4px;\n";
    for (int i = 0; i < rules; ++i)
        text += ".c" + std::to_string(i) + " { display: flex; user-select: none; padding: $gap * " +
                std::to_string(i % 5) + "; }\n";
    return text;
}

std::string commandLineOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The warm Dart Sass compilers and node workers below the application.
std::vector<pid_t> warmTools(pid_t app) {
    std::vector<pid_t> warm;
    for (pid_t pid : testing::descendantsOf(app)) {
        const std::string line = commandLineOf(pid);
        if (line.find(std::string("--embedded\0", 11)) != std::string::npos ||
            line.find(std::string("--input-type=commonjs\0-e\0", 25)) != std::string::npos)
            warm.push_back(pid);
    }
    return warm;
}

// Resident kilobytes of the process.
long residentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// The application's and everything below it.
long residentKbWithTools(pid_t app) {
    long total = residentKb(app);
    for (pid_t pid : testing::descendantsOf(app)) total += residentKb(pid);
    return total;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int idleMs = 1000;
    if (argc > 2 && std::strcmp(argv[1], "--idle-ms") == 0) {
        idleMs = std::max(100, std::atoi(argv[2]));
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    ::setenv("PELORIN_WARM_IDLE_MS", std::to_string(idleMs).c_str(), 1);
    bench::StepBench step("pelorin-warm-idle-bench", argc, argv, 300);
    const fs::path source = step.project() / "site.scss";
    std::ofstream(source) << scss(step.size());
    if (!step.start()) return 1;
    step.compileWith(source, {"shouldRunAutoprefixer=1", "sourceMapStyle=1", "cssoStyle=0"});
    const pid_t app = step.pid();

    std::vector<double> warmBuilds, firstBuilds;
    std::vector<double> warmMemory, idleMemory;
    std::printf("idle limit %d ms, %d rules, %d rounds\n", idleMs, step.size(), step.iterations());
    std::printf("%-6s %12s %16s %10s %12s %12s\n", "round", "warm ms", "after idle ms", "added ms", "warm MB",
                "ended MB");
    for (int round = 0; round < step.iterations(); ++round) {
        std::vector<double> warm;
        for (int i = 0; i < 6; ++i) warm.push_back(step.timeProcess(source));
        warm.erase(warm.begin());  // the first may start the tools
        const double warmMs = median(warm);
        const long withTools = residentKbWithTools(app);
        // Left alone until every warm tool has ended.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(idleMs) * 10 +
                              std::chrono::seconds(10);
        while (!warmTools(app).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!warmTools(app).empty()) {
            std::fprintf(stderr, "the warm tools did not end within ten times the idle limit\n");
            return 1;
        }
        const long ended = residentKbWithTools(app);
        const double firstMs = step.timeProcess(source);
        warmBuilds.push_back(warmMs);
        firstBuilds.push_back(firstMs);
        warmMemory.push_back(withTools / 1024.0);
        idleMemory.push_back(ended / 1024.0);
        std::printf("%-6d %12.1f %16.1f %10.1f %12.1f %12.1f\n", round + 1, warmMs, firstMs, firstMs - warmMs,
                    withTools / 1024.0, ended / 1024.0);
    }
    const double warmMs = median(warmBuilds), firstMs = median(firstBuilds);
    std::printf("median %12.1f %16.1f %10.1f %12.1f %12.1f\n", warmMs, firstMs, firstMs - warmMs,
                median(warmMemory), median(idleMemory));
    std::printf("first build after the idle end: %.2fx a warm build; memory given back: %.1f MB\n",
                warmMs > 0 ? firstMs / warmMs : 0, median(warmMemory) - median(idleMemory));
    return 0;
}
