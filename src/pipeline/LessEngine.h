#pragma once
// The Less step: compiles one Less file to CSS by running the lessc command
// of the engines' less package under the engines' node. Planning (main
// thread) reads the file's options and builds the command line: every value
// is an argument of its own, no shell is involved. Running (off the main
// thread) has lessc write beside the output and moves the result into place
// only when the compile succeeded, so an error leaves the last good CSS.
//
// lessc writes the sources of a source map relative to the input's folder;
// they are made relative to the map's own folder, where a reader of the map
// looks for them.
#include <cstdint>
#include <map>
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
class LPProject;
struct ResolvedStep;
class StepContext;

class LessEngine {
public:
    static constexpr const char* missingPathsMessage =
        "Compiling failed because this file's input path, output path or project path was missing.";

    // Looks up lessc in the engines folder; when it is missing the path is
    // empty and the missing-components alert is shown.
    LessEngine();
    // With the given script path (tests).
    explicit LessEngine(std::string pathToLESSCompiler);

    const std::string& pathToLESSCompiler() const { return pathToLESSCompiler_; }

    // What the command line is made of, read from the model.
    struct Options {
        std::string inputPath;
        std::string outputPath;
        std::vector<std::string> frameworkPaths;  // the project's enabled frameworks
        std::string projectRoot;                  // whose node_modules folders are searched
        std::optional<std::int64_t> mathStyle;
        std::optional<std::int64_t> rewriteURLStyle;
        bool strictUnits = false;
        bool strictImports = false;
        bool allowInsecureImports = false;
        bool enableJavascript = false;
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

    // What a node stylesheet compiler needs of a file: its paths and its
    // project. None when a path is missing or the file is not of `kind`.
    struct CompilePaths {
        std::string input;
        std::string output;
        std::string projectRoot;
        LPProject* project = nullptr;
    };
    static std::optional<CompilePaths> compilePaths(const LPFile& file, const BuildTaskGroup& group,
                                                    const char* kind);
    // The message a Less or Stylus file fails with while the plug-ins it or
    // what it imports loads (project code) are not approved; none when
    // there are none, or they are approved. With `inlineScripts`, the Less
    // files that hold inline JavaScript count as such code too.
    static std::optional<std::string> heldPlugins(const LPFile& file, const CompilePaths& paths,
                                                  bool inlineScripts = false);

    // node running `arguments` in the input's folder, with NODE_PATH from
    // nodePath() and the output's folder created first.
    static ToolRunner::Request nodeCompilerRequest(std::vector<std::string> arguments, const CompilePaths& paths,
                                                   const BuildTaskGroup& group);

    // "NODE_PATH" for node tools that must find packages of the user's
    // project: the input's folder's node_modules, then the project root's,
    // after `existing` when that is not empty.
    static std::string nodePath(const std::optional<std::string>& existing, const std::string& inputPath,
                                const std::string& projectRootPath);

    // The node_modules folders searched for the input's imports, nearest
    // first (NodeModulesFolders: the project's, and above it only trusted
    // ones).
    static std::vector<std::string> nodeModulesFolders(const std::string& inputPath,
                                                       const std::string& projectRoot);

    // A lessc source map with its sources made relative to the folder of
    // `outputPath` instead of that of `inputPath`; unchanged when both are
    // the same folder or the text is not a map.
    static std::string mapWithSourcesRelativeToOutput(const std::string& mapText, const std::string& inputPath,
                                                      const std::string& outputPath);

  private:
    std::string pathToLESSCompiler_;
};

}  // namespace pelorin
