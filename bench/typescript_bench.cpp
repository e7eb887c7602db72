// The TypeScript step through the application against the compiler by hand:
// a TypeScript file of 1,000 small classes is built by the real
// `pelorin-app --headless` (asked with `pelorin process`, no settle time) and
// by the engines' native tsc run directly with the same options,
// alternately, so that the machine's load weighs on both alike. Prints the median of each and their ratio (goal:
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

std::string typescript(int classes) {
    std::string text = "interface Shape { area(): number; name: string }\n";
    for (int i = 0; i < classes; ++i) {
        const std::string n = std::to_string(i);
        text += "export class C" + n + " implements Shape {\n"
                "    constructor(public name: string = 'c" + n + "', private side: number = " + std::to_string(i % 13 + 1) +
                ") {}\n"
                "    area(): number { return this.side * this.side + " + n + "; }\n"
                "    scaled<T extends number>(by: T): number[] { return [1, 2, 3].map((x) => x * by * this.area()); }\n"
                "}\n";
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    const fs::path bin = fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin";
    std::string pattern = (fs::temp_directory_path() / "pelorin-typescript-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path root(pattern);
    for (const char* sub : {"home", "data", "config", "proj", "hand"}) fs::create_directories(root / sub);
    const fs::path source = root / "proj/ts/shapes.ts";
    fs::create_directories(source.parent_path());
    const int classes = argc > 2 ? std::atoi(argv[2]) : 1000;
    std::ofstream(source) << typescript(classes);
    // A file whose step runs in process: what a request costs apart from
    // the tool.
    const fs::path plain = root / "proj/plain.json";
    std::ofstream(plain) << "{\"a\": 1}\n";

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
        client({"files", "set", source.string(), "--action", "compile", "sourceMapStyle=0", "minifierStyle=0",
                "bundleFormat=0"});
        client({"files", "set", plain.string(), "--action", "compile"});
        client({"process", source.string(), "--exactly", "--settle", "0"});  // warm-up

        // The command line of a new project's settings and a file with none
        // of its own, writing beside a copy of the source.
        fs::create_directories(root / "hand/ts");
        fs::copy_file(source, root / "hand/ts/shapes.ts");
        ToolRunner::Request hand;
        hand.executablePath = BundledTools::typeScriptCompilerPath();
        hand.arguments = {"--allowJs", "--disableSizeLimit", "--ignoreConfig", "--noEmitOnError",
                          "--allowUnreachableCode", "--allowUnusedLabels", "--skipLibCheck",
                          "--useDefineForClassFields", "--noImplicitAny", "true", "--noImplicitThis", "true",
                          "--strictBindCallApply", "true", "--strictFunctionTypes", "true", "--strictNullChecks",
                          "true", "--strictPropertyInitialization", "true", "--useUnknownInCatchVariables", "true",
                          "--noUncheckedSideEffectImports", "false", "--target", "es2022", "--module", "esnext",
                          "--jsx", "react", "--moduleDetection", "auto", "--rootDir", (root / "hand").string(),
                          "--outDir", (root / "hand").string(), (root / "hand/ts/shapes.ts").string()};
        hand.workingDirectory = (root / "hand").string();
        hand.environment = env;
        std::vector<double> throughApp, byHand, plainFile;
        for (int i = 0; i < iterations; ++i) {
            auto start = Clock::now();
            const ProcessResult processed = client({"process", source.string(), "--exactly", "--settle", "0"});
            throughApp.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (processed.terminationStatus != 0) std::fprintf(stderr, "process failed: %s\n", processed.standardOutput.c_str());
            start = Clock::now();
            const ToolRunner::Result r = ToolRunner::runBlocking(hand);
            if (r.terminationStatus != 0) std::fprintf(stderr, "tsc failed: %s\n", r.standardOutput.c_str());
            byHand.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            start = Clock::now();
            client({"process", plain.string(), "--exactly", "--settle", "0"});
            plainFile.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        const double a = median(throughApp), h = median(byHand), j = median(plainFile);
        std::printf("typescript %d classes, %d runs: through the application %.1f ms, by hand %.1f ms, ratio %.3f\n",
                    classes, iterations, a, h, h > 0 ? a / h : 0.0);
        std::printf("a JSON file through the application %.1f ms; the TypeScript step net of that %.1f ms, ratio "
                    "%.3f\n",
                    j, a - j, h > 0 ? (a - j) / h : 0.0);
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
