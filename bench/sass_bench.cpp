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

namespace fs = std::filesystem;
using namespace pelorin;
using Clock = std::chrono::steady_clock;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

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
    const fs::path bin = fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin";
    std::string pattern = (fs::temp_directory_path() / "pelorin-sass-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path root(pattern);
    for (const char* sub : {"home", "data", "config", "proj", "hand"}) fs::create_directories(root / sub);
    const fs::path source = root / "proj/site.scss";
    const int rules = argc > 2 ? std::atoi(argv[2]) : 3000;
    std::ofstream(source) << scss(rules);

    auto env = Process::currentEnvironment();
    env["HOME"] = (root / "home").string();
    env["XDG_DATA_HOME"] = (root / "data").string();
    env["XDG_CONFIG_HOME"] = (root / "config").string();
    env["PELORIN_APP"] = (root / "no-such-program").string();
    env["PELORIN_PREVIEW_PORT"] = "0";
    env.erase("DISPLAY");
    env.erase("WAYLAND_DISPLAY");

    auto client = [&](std::vector<std::string> arguments) {
        ProcessOptions o;
        o.executable = (bin / "pelorin").string();
        o.arguments = std::move(arguments);
        o.arguments.push_back("--json");
        o.environment = env;
        o.workingDirectory = (root / "proj").string();
        o.timeout = std::chrono::seconds(120);
        return Process::runSync(o);
    };

    ProcessOptions app;
    app.executable = (bin / "pelorin-app").string();
    app.arguments = {"--headless", (root / "proj").string()};
    app.environment = env;
    auto done = std::make_shared<std::promise<ProcessResult>>();
    auto finished = done->get_future();
    auto running = Process::runAsync(app, [done](ProcessResult r) { done->set_value(std::move(r)); });
    bool listening = false;
    for (int i = 0; i < 400 && !listening; ++i) {
        listening = client({"status"}).terminationStatus == 0;
        if (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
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
            auto start = Clock::now();
            const ProcessResult processed = client({"process", source.string(), "--exactly", "--settle", "0"});
            throughApp.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (processed.terminationStatus != 0) std::fprintf(stderr, "process failed: %s\n", processed.standardOutput.c_str());
            start = Clock::now();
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
    running->terminate(15);
    finished.wait_for(std::chrono::seconds(30));
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return status;
}
