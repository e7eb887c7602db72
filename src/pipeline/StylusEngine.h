#pragma once
// The Stylus step: compiles one Stylus file to CSS by running the stylus
// command of the engines' stylus package under the engines' node, with the
// Nib and Jeet libraries available to projects that use them. Planning (main
// thread) builds the command line from the file's options, every value an
// argument of its own; running (off the main thread) has stylus write beside
// the output and moves the result into place only when the compile
// succeeded, so an error leaves the last good CSS.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/EngineOutcome.h"
#include "pipeline/EngineStepPlan.h"
#include "pipeline/ToolRunner.h"
#include "platform/Task.h"

namespace pelorin {

class BuildTaskGroup;
class LPFile;
struct ResolvedStep;
class StepContext;

class StylusEngine {
public:
    static constexpr const char* missingPathsMessage =
        "Compiling failed because this file's input path, output path or project path was missing.";

    // Looks up the stylus script, Nib's entry script and Jeet's Stylus
    // folder; a missing one leaves its path empty, and one alert names the
    // first that is missing.
    StylusEngine();
    // With the given paths (tests).
    StylusEngine(std::string pathToSTYLUSCompiler, std::string pathToNib, std::string pathToJeet);

    const std::string& pathToSTYLUSCompiler() const { return pathToSTYLUSCompiler_; }
    const std::string& pathToNib() const { return pathToNib_; }
    const std::string& pathToJeet() const { return pathToJeet_; }

    struct Options {
        std::string inputPath;
        std::string outputPath;
        std::vector<std::string> frameworkPaths;  // the project's enabled frameworks
        std::string projectRoot;                  // whose node_modules folders are searched
        std::int64_t usesSpecialToolsMask = 0;    // ProjectUse bits: Nib and Jeet are read
        bool compressed = false;
        std::optional<std::int64_t> debugStyle;
        bool resolveURL = false;
        bool includeCSS = false;
        bool sourceMap = false;
    };
    // The arguments after node: the script first, the output path last.
    std::vector<std::string> arguments(const Options& options) const;

    // The step's plan for the file: the tool run, or a failure with
    // missingPathsMessage. Main thread; reads the model.
    EngineStepPlan makePlan(const LPFile& file, const BuildTaskGroup& group) const;
    // The step of the engine table: the plan for the context's live file.
    EngineStepPlan makePlan(const StepContext& context) const;
    // The step's tool run (the engine table's run).
    static Task<EngineOutcome> run(ToolRunner::Request request, ResolvedStep step);

    // Runs a planned request (its last argument is the output path) and
    // says how it went; never throws.
    static Task<EngineOutcome> compile(ToolRunner::Request request);

  private:
    std::string pathToSTYLUSCompiler_;
    std::string pathToNib_;
    std::string pathToJeet_;
};

}  // namespace pelorin
