#pragma once
// The Terser step: minifies JavaScript with the engines' terser package,
// run by its command script under the engines' node. It also joins a
// script's prepend/append chain into its output:
// - reading the file's own source (no earlier step wrote anything), the
//   chain's files go to one Terser process as separate inputs, or, when the
//   file is not minified for the build environment, are joined in-process
//   with a blank line between them and written without running node;
// - after an earlier step, Terser reads the output and writes it back in
//   place, taking over a source map that step left beside it.
// Planning reads the model on the main thread; running uses only the plan's
// values.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/EngineOutcome.h"
#include "pipeline/EngineStepPlan.h"
#include "pipeline/ToolRunner.h"
#include "platform/Task.h"

namespace pelorin {

class BuildTaskGroup;
struct ConcatenationLink;
class ImportWalkError;
class LPFile;
class LPProjectSettings;
struct ResolvedStep;
class StepContext;

// Where a project's Terser flag belongs on the command line.
enum class TerserFlagCategory : int { general = 0, compressor = 1, mangler = 2, output = 3 };

// One of the project's Terser flag rows, as a value.
struct TerserFlag {
    std::string name;
    bool isActive = false;
    std::int64_t value = 0;
    TerserFlagCategory category = TerserFlagCategory::general;

    friend bool operator==(const TerserFlag&, const TerserFlag&) = default;
};

// The project's Terser choices, taken on the main thread when a step is
// planned so that the command line needs no model object.
struct TerserOptions {
    std::vector<TerserFlag> flags;
    std::string definesString;        // for "-d"; empty for none
    std::string reservedNamesString;  // 'a','b'; empty for none
    bool shouldMangleNames = false;
    bool shouldCreateSourceMap = false;

    TerserOptions() = default;
    // Rows missing a name, state or value are left out; the definitions and
    // reserved names lose every byte outside 0x21..0x7F.
    TerserOptions(const LPProjectSettings& settings, bool createSourceMap);

    friend bool operator==(const TerserOptions&, const TerserOptions&) = default;
};

class TerserEngine {
public:
    static constexpr const char* missingPathsMessage =
        "Compiling failed because either the input path, output path, project path, or settings object for this "
        "file was nil.";
    static constexpr const char* notJavaScriptMessage = "Minification failed: the input file is not JavaScript.";
    static constexpr const char* combinedMessage = "Combined JavaScript files successfully.";

    // Gives a file's prepend/append chain in output order; throws
    // ImportWalkError when it cannot be formed.
    using ChainLookup = std::function<std::vector<ConcatenationLink>(LPFile*)>;

    // Looks up Terser's command script; when it is missing the
    // missing-components alert is shown and every run passes the empty path.
    explicit TerserEngine(ChainLookup chain = {});
    TerserEngine(std::string pathToTerser, ChainLookup chain);

    const std::string& pathToTerser() const { return pathToTerser_; }

    // The step's plan for the file: a Terser run, an in-process join, or a
    // failure. `minifyingInputChain` is true when the step reads the file's
    // own source. Main thread.
    EngineStepPlan makePlan(LPFile& file, bool minifyingInputChain, const BuildTaskGroup& group) const;
    // The step of the engine table: the plan for the context's live file.
    EngineStepPlan makePlan(const StepContext& context) const;
    // The step's tool run (the engine table's run).
    static Task<EngineOutcome> run(ToolRunner::Request request, ResolvedStep step);

    // The option arguments of the project's choices, appended after the
    // inputs and "-o".
    static std::vector<std::string> taskCommandsFromTerserOptions(const TerserOptions& options);

    // The value of Terser's "--source-map" option: the map's url and base
    // folder (and the input map's path when there is one), each written as a
    // JavaScript string literal so that any file name reads back unchanged.
    static std::string sourceMapArgument(const std::string& url, const std::string& base,
                                         const std::optional<std::string>& content = std::nullopt);

    // Runs Terser and says how it went; never throws.
    static Task<EngineOutcome> minify(ToolRunner::Request request);
    static EngineOutcome outcomeFor(const ToolRunner::Result& result);

    // Joins the files with "\n\n" between them and writes the output
    // atomically (its folder made first); nothing is written unless every
    // file could be read. Off the main thread; never throws.
    static Task<EngineOutcome> concatenate(std::vector<std::string> paths, std::string outputPath);
    static EngineOutcome concatenateBlocking(const std::vector<std::string>& paths, const std::string& outputPath);

    // The part of Terser's error stream worth showing: the message between
    // "DEBUG: { message:" and "stack:" when those are there; nothing for
    // empty or non-UTF-8 bytes.
    static std::optional<std::string> trimmedTerserError(const std::string& bytes);

  private:
    std::string pathToTerser_;
    ChainLookup chain_;
};

}  // namespace pelorin
