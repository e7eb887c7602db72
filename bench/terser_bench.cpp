// The Terser step through the application against terser by hand: a script
// of 2,000 functions is minified with mangling and a source map by the real
// `pelorin-app --headless` (asked with `pelorin process`, no settle time)
// and by the engines' terser run directly with the same options,
// alternately, so that the machine's load weighs on both alike. Prints the
// median of each and their ratio (goal: at most 1.2). The application runs
// in a temporary HOME and is stopped by its own pid at the end.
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

std::string script(int functions) {
    std::string text = "var registry = {};\n";
    for (int i = 0; i < functions; ++i) {
        const std::string n = std::to_string(i);
        text += "function computeValue" + n + "(firstArgument, secondArgument) {\n  var intermediate = firstArgument * " +
                std::to_string(i % 13 + 1) + " + secondArgument;\n  if (intermediate > " + n +
                ") { return intermediate - " + n + "; }\n  return registry['k" + n + "'] = intermediate;\n}\n";
    }
    return text;
}

// A new project's Terser choices on terser's command line.
const std::vector<std::string> kOptions{
    "--comments", "-c",
    "arrows=true,booleans=true,collapse_vars=true,comparisons=true,computed_props=true,conditionals=true,"
    "dead_code=true,directives=true,drop_console=false,drop_debugger=true,evaluate=true,hoist_funs=false,"
    "hoist_props=true,hoist_vars=false,if_return=true,inline=3,join_vars=true,keep_fargs=true,keep_infinity=false,"
    "loops=true,negate_iife=true,passes=true,properties=true,reduce_funcs=true,reduce_vars=true,sequences=true,"
    "side_effects=true,switches=true,typeofs=true,unsafe=false,unused=true",
    "-b", "ascii_only=false,braces=false,ecma=2020,quote_style=0,semicolons=true,wrap_iife=false,beautify=false",
    "-m", "reserved=['']", "--parse", "bare_returns=true,ecma=8,html5_comments=true,shebang=true"};

}  // namespace

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    const fs::path root = bench::makeTempFolder("pelorin-terser-bench");
    for (const char* sub : {"proj", "hand"}) fs::create_directories(root / sub);
    const fs::path source = root / "proj/site.js";
    const int functions = argc > 2 ? std::atoi(argv[2]) : 2000;
    std::ofstream(source) << script(functions);

    bench::HeadlessApp running(root, {(root / "proj").string()});
    const auto& env = running.environment();

    auto client = [&](std::vector<std::string> arguments) {
        return running.client(std::move(arguments), root / "proj");
    };

    const bool listening = running.waitUntilListening(root / "proj");
    int status = 1;
    if (listening) {
        client({"wait", "--timeout", "60"});
        client({"files", "set", source.string(), "--action", "compile", "minifierStyle=1", "sourceMapStyle=1",
                "syntaxCheckerStyle=0"});
        client({"process", source.string(), "--exactly", "--settle", "0"});  // warm-up

        ToolRunner::Request hand;
        hand.executablePath = BundledTools::nodeExecutablePath();
        hand.arguments = {BundledTools::resourcePath("engines/node_modules/terser/bin/terser"), source.string(), "-o",
                          (root / "hand/site.min.js").string()};
        hand.arguments.insert(hand.arguments.end(), kOptions.begin(), kOptions.end());
        hand.arguments.push_back("--source-map");
        hand.arguments.push_back("url='site.min.js.map',base='" + (root / "hand").string() + "'");
        hand.environment = env;
        std::vector<double> throughApp, byHand;
        for (int i = 0; i < iterations; ++i) {
            throughApp.push_back(running.timeProcess(source, root / "proj"));
            auto start = Clock::now();
            ToolRunner::runBlocking(hand);
            byHand.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        const double a = median(throughApp), h = median(byHand);
        std::printf("terser %d functions, %d runs: through the application %.1f ms, by hand %.1f ms, ratio %.3f\n",
                    functions, iterations, a, h, h > 0 ? a / h : 0.0);
        status = 0;
    } else {
        std::fprintf(stderr, "the application did not start listening\n");
    }
    running.stop();
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return status;
}
