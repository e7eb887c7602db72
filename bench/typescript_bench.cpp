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
#include "support/BenchSupport.h"
#include "support/HeadlessApp.h"

namespace fs = std::filesystem;
using namespace pelorin;
using Clock = std::chrono::steady_clock;
using bench::median;

namespace {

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
    const fs::path root = bench::makeTempFolder("pelorin-typescript-bench");
    for (const char* sub : {"proj", "hand"}) fs::create_directories(root / sub);
    const fs::path source = root / "proj/ts/shapes.ts";
    fs::create_directories(source.parent_path());
    const int classes = argc > 2 ? std::atoi(argv[2]) : 1000;
    std::ofstream(source) << typescript(classes);
    // A file whose step runs in process: what a request costs apart from
    // the tool.
    const fs::path plain = root / "proj/plain.json";
    std::ofstream(plain) << "{\"a\": 1}\n";

    bench::HeadlessApp running(root, {(root / "proj").string()});
    const auto& env = running.environment();

    auto client = [&](std::vector<std::string> arguments) {
        return running.client(std::move(arguments), root / "proj");
    };

    const bool listening = running.waitUntilListening(root / "proj");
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
            throughApp.push_back(running.timeProcess(source, root / "proj"));
            auto start = Clock::now();
            const ToolRunner::Result r = ToolRunner::runBlocking(hand);
            if (r.terminationStatus != 0) std::fprintf(stderr, "tsc failed: %s\n", r.standardOutput.c_str());
            byHand.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            plainFile.push_back(running.timeProcess(plain, root / "proj"));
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
    running.stop();
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return status;
}
