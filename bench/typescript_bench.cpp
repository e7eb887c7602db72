// The TypeScript step through the application against the compiler by hand:
// a TypeScript file of 1,000 small classes is built by the real
// `pelorin-app --headless` (asked with `pelorin process`, no settle time) and
// by the engines' native tsc run directly with the same options,
// alternately, so that the machine's load weighs on both alike. Prints the median of each and their ratio (goal:
// at most 1.2). The application runs in a temporary HOME and is stopped by
// its own pid at the end.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pipeline/BundledTools.h"
#include "pipeline/ToolRunner.h"
#include "support/StepBench.h"

namespace fs = std::filesystem;
using namespace pelorin;

namespace {

std::string typescript(int classes) {
    std::string text = "interface Shape { area(): number; name: string }\n";
    for (int i = 0; i < classes; ++i) {
        const std::string n = std::to_string(i);
        text.append("export class C")
            .append(n)
            .append(
                " implements Shape {\n"
                "    constructor(public name: string = 'c")
            .append(n)
            .append("', private side: number = ")
            .append(std::to_string(i % 13 + 1))
            .append(
                ") {}\n"
                "    area(): number { return this.side * this.side + ")
            .append(n)
            .append(
                "; }\n"
                "    scaled<T extends number>(by: T): number[] { return [1, 2, 3].map((x) => x * by * "
                "this.area()); }\n"
                "}\n");
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    bench::StepBench step("pelorin-typescript-bench", argc, argv, 1000);
    const fs::path source = step.project() / "ts/shapes.ts";
    fs::create_directories(source.parent_path());
    std::ofstream(source) << typescript(step.size());
    // A file whose step runs in process: what a request costs apart from
    // the tool.
    const fs::path plain = step.project() / "plain.json";
    std::ofstream(plain) << "{\"a\": 1}\n";
    if (!step.start()) return 1;
    step.compileWith(source, {"sourceMapStyle=0", "minifierStyle=0", "bundleFormat=0"});
    step.compileWith(plain, {});

    // The command line of a new project's settings and a file with none
    // of its own, writing beside a copy of the source.
    fs::create_directories(step.hand() / "ts");
    fs::copy_file(source, step.hand() / "ts/shapes.ts");
    const std::string folder = step.hand().string();
    ToolRunner::Request hand;
    hand.executablePath = BundledTools::typeScriptCompilerPath();
    hand.arguments = {"--allowJs", "--disableSizeLimit", "--ignoreConfig", "--noEmitOnError",
                      "--allowUnreachableCode", "--allowUnusedLabels", "--skipLibCheck",
                      "--useDefineForClassFields", "--noImplicitAny", "true", "--noImplicitThis", "true",
                      "--strictBindCallApply", "true", "--strictFunctionTypes", "true", "--strictNullChecks",
                      "true", "--strictPropertyInitialization", "true", "--useUnknownInCatchVariables", "true",
                      "--noUncheckedSideEffectImports", "false", "--target", "es2022", "--module", "esnext",
                      "--jsx", "react", "--moduleDetection", "auto", "--rootDir", folder,
                      "--outDir", folder, (step.hand() / "ts/shapes.ts").string()};
    hand.workingDirectory = folder;
    hand.environment = step.environment();
    std::vector<double> plainFile;
    const auto m = step.timeAlternately(source, hand, [&] { plainFile.push_back(step.timeProcess(plain)); });
    step.report("typescript", "classes", m);
    const double j = bench::median(plainFile);
    std::printf("a JSON file through the application %.1f ms; the TypeScript step net of that %.1f ms, ratio "
                "%.3f\n",
                j, m.throughApp - j, m.byHand > 0 ? (m.throughApp - j) / m.byHand : 0.0);
    return 0;
}
