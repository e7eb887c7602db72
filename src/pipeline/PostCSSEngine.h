#pragma once
// The PostCSS step: post-processes one stylesheet's CSS in a single node run
// that can inline imports (postcss-import), run Tailwind, Autoprefixer with
// the project's browsers list and PurgeCSS, and apply the project's own
// PostCSS configuration file. Planning (main thread) decides from the file's
// and project's settings whether anything is to be done; a file with none of
// the jobs chosen is skipped. The script (engines/templates/postcssAPI.js)
// takes every value as one JSON object, never as text pasted into it; it
// prints the chain of plug-ins it ran and reports problems on standard error.
#include <cstddef>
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
struct OutputInMemory;
struct ResolvedStep;
class StandardResult;
class StepContext;

class PostCSSEngine {
public:
    static constexpr const char* missingOnDiskMessage =
        "This file or its containing Project is missing on disk, so it cannot be processed.";
    static constexpr const char* cannotRunMessage =
        "PostCSS failed because either the input/output path for this file was nil or Pelorin could not create "
        "an executable script.";
    static constexpr const char* defaultBrowsersList = ">0.2%, last 2 versions, Firefox ESR, not dead";
    // The step may read the CSS it processes from memory (see
    // StepContext::inputInMemory).
    static constexpr bool takesInputInMemory = true;
    // The most the script's parameters may hold with the CSS read from
    // memory in them: they are one argument of a node of the script's own
    // when no warm node answers, and the system takes no longer argument.
    static constexpr std::size_t mostParametersWithInput = 120000;

    // What the script is asked to do; `shouldRun` is whether any job (or a
    // configuration file) is there at all.
    struct Script {
        bool shouldRun = false;
        std::optional<std::string> parametersJson;  // absent: cannot run
        // The script loads the project's own code (its PostCSS or Tailwind
        // configuration, its Tailwind, a browsers list that extends a
        // package): it runs in a node of its own.
        bool loadsProjectCode = false;
        // Which of that code needs approval (ProjectCodeApproval): the
        // configuration files loaded (relative to the project's folder),
        // and whether Autoprefixer's browsers list extends packages.
        std::vector<std::string> projectCodeFiles;
        bool browsersListExtends = false;
        // The files the stylesheet's own Tailwind @plugin and @config rules
        // name (approved each on its own).
        std::vector<std::string> ownCodeFiles;
        // The parameters hold the CSS (and its map) given in memory.
        bool readsInputInMemory = false;
    };

    // Whether browserslist loads code for these queries: a query "extends
    // <package>" requires the package (from the project's node_modules).
    // Told from the text before any node runs, as nothing that code does can
    // change the answer.
    static bool browsersListLoadsCode(const std::vector<std::string>& queries);

    // Reads the file's and project's settings; may add a message to the
    // result and raise it to an error (a file or project missing on disk).
    // `readingFileAt` is the CSS the step reads. Main thread.
    // `outputPath`: where the output goes (absent: the file's stored output
    // path). `namedOutputPath`: when the output goes to a staged name, the
    // name it will have (the map and its reference are written for it).
    // `input`: the CSS at `readingFileAt` and its map, given in memory; the
    // script reads them from its parameters when they fit there and the
    // map, if any, is one the step writes again (else it reads the files).
    static Script makeScript(const LPFile& file, const std::string& readingFileAt, StandardResult& result,
                             const std::optional<std::string>& outputPath = std::nullopt,
                             const std::optional<std::string>& namedOutputPath = std::nullopt,
                             const OutputInMemory* input = nullptr);

    // The step's plan: skip, the node run, or a failure. A run that reads
    // `input` marks it taken.
    static EngineStepPlan makePlan(const LPFile& file, const std::string& readingFileAt,
                                   const BuildTaskGroup& group, StandardResult& result,
                                   OutputInMemory* input = nullptr);
    // The step of the engine table: the plan for the context's live file.
    static EngineStepPlan makePlan(const StepContext& context);
    // The step's tool run (the engine table's run).
    static Task<EngineOutcome> run(ToolRunner::Request request, ResolvedStep step);

    // The browsers list as the script's list: split at ",", pieces trimmed,
    // empty pieces dropped.
    static std::vector<std::string> browsersList(const std::optional<std::string>& text);
    // A purge entry without the quotes and backticks at its ends.
    static std::string trimmedPurgeEntry(const std::string& entry);
    // Major version of the project's Tailwind from its package.json text: 4,
    // 3, 2, or 0 when unknown.
    static int tailwindMajorVersion(const std::string& packageJsonText);
    // Whether that Tailwind can be told which files not to read for class
    // names ("@source not", from 4.1 on).
    static bool tailwindTakesSourceExclusions(const std::string& packageJsonText);

    // Runs the request and says how it went; never throws.
    static Task<EngineOutcome> process(ToolRunner::Request request);
    // The outcome of a finished run.
    static EngineOutcome outcomeFor(const ToolRunner::Result& result);
};

}  // namespace pelorin
