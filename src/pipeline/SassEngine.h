#pragma once
// The Sass step: compiles one Sass or SCSS file to CSS by running the Dart
// runtime of the engines folder with the Sass snapshot and a plain command
// line. Planning (main thread) reads the file's and project's options and
// builds the command line; running (off the main thread) starts the tool and
// maps its exit status and standard error to an outcome.
//
// A warm compiler (SassCompilerHost) compiles the file when the options
// allow it and writes what the command line would have written; a warm
// compiler that could not answer leaves the file to the command line.
//
// The tool writes beside the output (StagedOutput); only a successful run
// replaces the output (and its source map) by renaming, so a failed compile
// leaves the last good CSS exactly as it was.
#include <chrono>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/EngineOutcome.h"
#include "pipeline/EngineStepPlan.h"
#include "pipeline/ToolRunner.h"
#include "platform/Task.h"

namespace pelorin {

class StagedOutput;
struct OutputInMemory;

class BuildTaskGroup;
class LPFile;
struct ResolvedStep;
class SassCompilerHost;
class StepContext;

struct SassCompileRequest {
    std::string dartExecutablePath;
    std::vector<std::string> arguments;  // the snapshot first, the output path last
    std::optional<std::string> workingDirectory;
    std::string outputPath;
    std::map<std::string, std::string> environment;
    std::chrono::milliseconds timeLimit = ToolRunner::standardTimeLimit();
    // `outputPath` is a chain's staged output (see ResolvedStep), which a
    // warm compile writes directly instead of staging it once more.
    bool outputIsStaged = false;
    // The project's folder: the output's folder is opened below it without
    // following links (empty: the output's folder as its path leads).
    std::string projectRoot;
    // With `outputIsStaged`: a warm compile may keep the files in memory for
    // the chain's next step (the outcome's outputInMemory) instead of writing
    // them.
    bool mayKeepOutputInMemory = false;
    // Ends the compile when a stop is requested (see ToolRunner::Request).
    std::stop_token stop;

    bool operator==(const SassCompileRequest&) const = default;
};

class SassEngine {
public:
    // Message of a plan that cannot be made.
    static constexpr const char* missingPathsMessage =
        "Error: this file's input or output path was missing, so compiling could not continue. Refresh the "
        "project, check the output path, then try again.";

    // Looks up the runtime, the snapshot and the Jeet folder in the engines
    // folder; when any is missing all three are empty and the
    // missing-components alert is shown once.
    SassEngine();
    // With the given paths (tests).
    SassEngine(std::string pathToDart, std::string pathToSass, std::string pathToJeet);

    const std::string& pathToDart() const { return pathToDart_; }
    const std::string& pathToSass() const { return pathToSass_; }
    const std::string& pathToJeet() const { return pathToJeet_; }

    // The Sass libraries of the engines folder that projects using them get
    // as load paths; a library that is not there is empty and adds none.
    struct LibraryFolders {
        std::string bourbon;  // the folder holding _bourbon.scss
        std::string neat;     // the folder holding _neat.scss
        std::string susy2;
        std::string susy3;
    };
    static LibraryFolders findLibraryFolders();
    const LibraryFolders& libraryFolders() const { return libraries_; }
    void setLibraryFolders(LibraryFolders folders) { libraries_ = std::move(folders); }

    // What the command line is made of, read from the model by
    // makeCompileRequest.
    struct Options {
        std::string inputPath;
        std::string outputPath;
        std::vector<std::string> frameworkPaths;  // the project's enabled frameworks
        std::int64_t usesSpecialToolsMask = 0;
        std::optional<std::string> projectRoot;  // for Foundation's folders
        std::optional<std::int64_t> susyVersion;  // 3 or absent: Susy 3, else Susy 2
        bool compressed = false;
        bool emitCharset = true;
        bool sourceMap = false;
        std::optional<std::int64_t> sassWarningStyle;  // absent: quiet dependencies
    };
    // The arguments after the runtime, the snapshot first.
    std::vector<std::string> arguments(const Options& options) const;

    // The request for the file, or nothing when its input path, output
    // path, project or project root is missing. Main thread; reads the model.
    std::optional<SassCompileRequest> makeCompileRequest(const LPFile& file, const BuildTaskGroup& group) const;

    // The step's plan: a failure with missingPathsMessage, or the tool run.
    EngineStepPlan makePlan(const LPFile& file, const BuildTaskGroup& group) const;
    // The step of the engine table: the plan for the context's live file.
    EngineStepPlan makePlan(const StepContext& context) const;
    // The step's tool run (the engine table's run).
    static Task<EngineOutcome> run(ToolRunner::Request request, ResolvedStep step);

    // The request again from a planned tool request and the step's output
    // path.
    static SassCompileRequest requestFromToolRequest(const ToolRunner::Request& request, std::string outputPath);

    // Runs the tool and says how it went; never throws.
    static Task<EngineOutcome> runDartSass(SassCompileRequest request);
    // The same, blocking the calling thread.
    static EngineOutcome runDartSassBlocking(const SassCompileRequest& request);

    // The request compiled by a warm compiler, the files written to
    // `destination` (in place of the request's output path, which they name)
    // as the command line writes them once installed, and the exit status and
    // standard error the command line would have given; nothing when the
    // command line is to run instead (`timedOut`, when given, then tells
    // whether the compile ran out of its time limit). With `staged` (whose
    // staged path is `destination`) the files are written through the folder
    // it opened; with `keep`, they are put there instead of being written.
    // Blocks.
    static std::optional<ToolRunner::Result> compileWarm(
        SassCompilerHost& host, const SassCompileRequest& request, const std::string& destination,
        bool* timedOut = nullptr, StagedOutput* staged = nullptr, OutputInMemory* keep = nullptr);

    // The outcome for a finished run (exit status and standard error). A
    // failure's message is the error, then any warnings printed before it;
    // its report names the file, line and column of the error, names that
    // Dart Sass gives relative to `workingFolder`.
    static EngineOutcome outcomeFor(const ToolRunner::Result& result, const std::string& workingFolder);

    // A source map Dart Sass wrote for an output it was given in the folder
    // `writtenIn` (the folder opened for it, by its descriptor's name), whose
    // sources it names relative to that folder: the same map with the
    // sources relative to `folder`, as Dart Sass names them for an output
    // there. Only the sources' text changes.
    static std::string sourcesRelativeToOutput(const std::string& mapText, std::string_view writtenIn,
                                               const std::string& folder);

private:
    std::string pathToDart_;
    std::string pathToSass_;
    std::string pathToJeet_;
    LibraryFolders libraries_;
};

}  // namespace pelorin
