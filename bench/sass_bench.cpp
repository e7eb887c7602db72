// The Sass step through the application against Dart Sass by hand: a
// 3,000-rule SCSS file is built by the real `pelorin-app --headless` (asked
// with `pelorin process`, no settle time) and by the engines' Dart Sass run
// directly with the same options, alternately, so that the machine's load
// weighs on both alike. Prints the median of each and their ratio (goal:
// at most 1.2). The application runs in a temporary HOME and is stopped by
// its own pid at the end.
#include <fstream>
#include <string>
#include <vector>

#include "pipeline/BundledTools.h"
#include "pipeline/ToolRunner.h"
#include "support/StepBench.h"

namespace fs = std::filesystem;
using namespace pelorin;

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
    bench::StepBench step("pelorin-sass-bench", argc, argv, 3000);
    const fs::path source = step.project() / "site.scss";
    std::ofstream(source) << scss(step.size());
    if (!step.start()) return 1;
    step.compileWith(source, {"outputStyle=0", "sourceMapStyle=0", "shouldRunAutoprefixer=0", "cssoStyle=0"});

    ToolRunner::Request hand;
    hand.executablePath = BundledTools::resourcePath("engines/dart-sass/x86/dart");
    hand.arguments = {BundledTools::resourcePath("engines/dart-sass/x86/sass.snapshot"), "--style=expanded",
                      "--no-source-map", "--no-error-css", "--no-color", source.string(),
                      (step.hand() / "site.css").string()};
    hand.environment = step.environment();
    step.report("sass", "rules", step.timeAlternately(source, hand));
    return 0;
}
