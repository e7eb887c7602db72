// The Sass step through the application against Dart Sass by hand: a
// 3,000-rule SCSS file is built by the real `pelorin-app --headless` (asked
// with `pelorin process`, no settle time) and by the engines' Dart Sass run
// directly with the same options, alternately, so that the machine's load
// weighs on both alike. Prints the median of each and their ratio (goal:
// at most 1.2). The application runs in a temporary HOME and is stopped by
// its own pid at the end.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/BundledTools.h"
#include "pipeline/ToolRunner.h"
#include "platform/Process.h"
#include "support/BenchSupport.h"
#include "support/HeadlessApp.h"

namespace fs = std::filesystem;
using namespace pelorin;
using Clock = std::chrono::steady_clock;
using bench::median;

namespace {

std::string scss(int rules) {
    std::string text = "$base: 4px;\n@mixin box($n) { padding: $base * $n; margin: $base * ($n + 1); }\n";
    for (int i = 0; i < rules; ++i) {
        text += ".c" + std::to_string(i) + " { @include box(" + std::to_string(i % 7) + "); color: rgba(" +
                std::to_string(i % 255) + ", 10, 20, 0.5); .n { width: " + std::to_string(i % 100) + "%; } }\n";
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    const fs::path root = bench::makeTempFolder("pelorin-sass-bench");
    for (const char* sub : {"proj", "hand"}) fs::create_directories(root / sub);
    const fs::path source = root / "proj/site.scss";
    const int rules = argc > 2 ? std::atoi(argv[2]) : 3000;
    std::ofstream(source) << scss(rules);

    bench::HeadlessApp running(root, {(root / "proj").string()});
    const auto& env = running.environment();

    auto client = [&](std::vector<std::string> arguments) {
        return running.client(std::move(arguments), root / "proj");
    };

    const bool listening = running.waitUntilListening(root / "proj");
    int status = 1;
    if (listening) {
        client({"wait", "--timeout", "60"});
        client({"files", "set", source.string(), "--action", "compile", "outputStyle=0", "sourceMapStyle=0",
                "shouldRunAutoprefixer=0", "cssoStyle=0"});
        client({"process", source.string(), "--exactly", "--settle", "0"});  // warm-up

        ToolRunner::Request hand;
        hand.executablePath = BundledTools::resourcePath("engines/dart-sass/x86/dart");
        hand.arguments = {BundledTools::resourcePath("engines/dart-sass/x86/sass.snapshot"), "--style=expanded",
                          "--no-source-map", "--no-error-css", "--no-color", source.string(),
                          (root / "hand/site.css").string()};
        hand.environment = env;
        std::vector<double> throughApp, byHand;
        for (int i = 0; i < iterations; ++i) {
            throughApp.push_back(running.timeProcess(source, root / "proj"));
            auto start = Clock::now();
            ToolRunner::runBlocking(hand);
            byHand.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        const double a = median(throughApp), h = median(byHand);
        std::printf("sass %d rules, %d runs: through the application %.1f ms, by hand %.1f ms, ratio %.3f\n",
                    rules, iterations, a, h, h > 0 ? a / h : 0.0);
        status = 0;
    } else {
        std::fprintf(stderr, "the application did not start listening\n");
    }
    running.stop();
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return status;
}
