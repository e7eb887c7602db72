// The Terser step through the application against terser by hand: a script
// of 2,000 functions is minified with mangling and a source map by the real
// `pelorin-app --headless` (asked with `pelorin process`, no settle time)
// and by the engines' terser run directly with the same options,
// alternately, so that the machine's load weighs on both alike. Prints the
// median of each and their ratio (goal: at most 1.2). The application runs
// in a temporary HOME and is stopped by its own pid at the end.
#include <fstream>
#include <string>
#include <vector>

#include "pipeline/BundledTools.h"
#include "pipeline/ToolRunner.h"
#include "support/StepBench.h"

namespace fs = std::filesystem;
using namespace pelorin;

namespace {

std::string script(int functions) {
    std::string text = "var registry = {};\n";
    for (int i = 0; i < functions; ++i) {
        const std::string n = std::to_string(i);
        text.append("function computeValue")
            .append(n)
            .append("(firstArgument, secondArgument) {\n  var intermediate = firstArgument * ")
            .append(std::to_string(i % 13 + 1))
            .append(" + secondArgument;\n  if (intermediate > ")
            .append(n)
            .append(") { return intermediate - ")
            .append(n)
            .append("; }\n  return registry['k")
            .append(n)
            .append("'] = intermediate;\n}\n");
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
    bench::StepBench step("pelorin-terser-bench", argc, argv, 2000);
    const fs::path source = step.project() / "site.js";
    std::ofstream(source) << script(step.size());
    if (!step.start()) return 1;
    step.compileWith(source, {"minifierStyle=1", "sourceMapStyle=1", "syntaxCheckerStyle=0"});

    ToolRunner::Request hand;
    hand.executablePath = BundledTools::nodeExecutablePath();
    hand.arguments = {BundledTools::resourcePath("engines/node_modules/terser/bin/terser"), source.string(),
                      "-o", (step.hand() / "site.min.js").string()};
    hand.arguments.insert(hand.arguments.end(), kOptions.begin(), kOptions.end());
    hand.arguments.push_back("--source-map");
    hand.arguments.push_back("url='site.min.js.map',base='" + step.hand().string() + "'");
    hand.environment = step.environment();
    step.report("terser", "functions", step.timeAlternately(source, hand));
    return 0;
}
