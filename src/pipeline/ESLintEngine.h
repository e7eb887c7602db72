#pragma once
// The ESLint step: checks a JavaScript file with the engines' eslint package
// through its Node API (engines/templates/eslintAPI.js, whose values arrive
// as one JSON object) and reports what it found as a syntax report; it
// writes no file and never stops the chain. A file is checked in one of two
// ways:
// - a file with ES module imports is linted with every JavaScript file it
//   imports, directly or through others, each as its own module, in one run;
// - any other file is linted as its prepend/append chain joined into one
//   text on standard input; each issue is then put back at the file and line
//   it came from.
// Planning reads the model on the main thread; linting uses only the
// request's values and the file system. The functions that turn ESLint's
// output into a report are pure and clamp every figure that does not fit.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "log/SyntaxCheckReport.h"
#include "pipeline/EngineOutcome.h"
#include "pipeline/EngineStepPlan.h"
#include "platform/Task.h"

namespace pelorin {

class BuildTaskGroup;
struct ConcatenationLink;
class LPFile;
class LPFileJS;
class LPProjectSettings;
struct ResolvedStep;
class StepContext;

// One file a run checks.
struct ESLintTarget {
    std::string path;
    bool shouldPresentErrors = true;

    friend bool operator==(const ESLintTarget&, const ESLintTarget&) = default;
};

// Everything one lint needs, as plain values.
struct ESLintRunRequest {
    enum class Mode { concatenatedChain, separateModules };

    Mode mode = Mode::concatenatedChain;
    std::string nodeExecutablePath;
    std::vector<std::string> arguments;  // node's, after the executable
    std::string workingDirectory;        // the project's root folder
    std::map<std::string, std::string> environment;
    std::vector<ESLintTarget> targets;  // in checking order

    friend bool operator==(const ESLintRunRequest&, const ESLintRunRequest&) = default;
};

// Why a request could not be made; what() is the text for the user.
class ESLintSetupError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    static ESLintSetupError importChainUnavailable(const std::optional<std::string>& reason);
    static ESLintSetupError pathsMissing();
};

class ESLintEngine {
public:
    static constexpr const char* uncountableLinesWarning =
        "ESLint was unable to count the number of lines in one or more files. Line numbers for any reported "
        "errors may be incorrect.";
    static constexpr const char* combineFailedMessage =
        "ESLint failed to run because Pelorin could not combine data from imported files.";
    static constexpr const char* noIssuesMessage = "ESLint found no issues.";
    static constexpr const char* noEvidence = "[No Source Code To Show]";

    // Gives a file's prepend/append chain in output order; throws
    // ImportWalkError when it cannot be formed.
    using ChainLookup = std::function<std::vector<ConcatenationLink>(LPFile*)>;
    // Environment name -> global name -> whether code may assign to it.
    using Globals = std::map<std::string, std::map<std::string, bool>>;

    // Loads the globals of the environments from engines/eslint-globals.json;
    // a missing or malformed file shows the missing-components alert once
    // and leaves every environment without globals.
    explicit ESLintEngine(ChainLookup chain = {});
    ESLintEngine(Globals globals, ChainLookup chain);

    const Globals& globalsByEnvironment() const { return globals_; }
    // The globals file's content, or nothing when it is not an object of
    // objects of Booleans.
    static std::optional<Globals> parseGlobals(const std::string& text);

    // The step's plan: an in-process job that lints, or a failure with the
    // reason. Main thread.
    EngineStepPlan makePlan(LPFileJS& file, bool usesES6Imports, const BuildTaskGroup& group) const;
    // The step of the engine table: the plan for the context's live file.
    EngineStepPlan makePlan(const StepContext& context) const;

    // The two kinds of request. Throw ESLintSetupError. Main thread.
    ESLintRunRequest makeModuleRequest(LPFileJS& file, const BuildTaskGroup& group) const;
    ESLintRunRequest makeChainRequest(LPFileJS& file, const BuildTaskGroup& group) const;

    // The checking options of the project as the script's "options" value:
    // null when the project leaves everything to ESLint's defaults, else
    // {sourceType, ecmaVersion, globals: {name: "readonly"|"writable"},
    //  rules: [ESLint command-line rule texts]}.
    nlohmann::json options(const LPProjectSettings& settings, bool treatingAsModule) const;
    // The rule texts of the project's active rules ("quotes: [2, 'double']").
    static std::vector<std::string> ruleTexts(const LPProjectSettings& settings);
    // The globals entries of the environments mask ("window", "process:true").
    std::vector<std::string> environmentGlobals(const LPProjectSettings& settings) const;
    // The user's own globals as one entry text ("foo, bar:true"); empty for
    // none.
    static std::string userDefinedGlobals(const std::optional<std::string>& text);
    // "latest" or the version number.
    static nlohmann::json ecmaVersion(std::optional<std::int64_t> stored);
    // The NODE_PATH of a run: the existing value, then the node_modules
    // folders beside the file and in the project's root.
    static std::string nodePath(const std::optional<std::string>& existing, const std::string& inputPath,
                                const std::string& projectRootPath);

    // Lints and says how it went; never throws. Off the main thread for
    // everything but the awaiting.
    static Task<EngineOutcome> lint(ESLintRunRequest request);

    // --- ESLint's output, and chains joined into one text.

    struct Concatenation {
        std::string data;
        std::vector<SyntaxCheckReport::File> files;
        bool hadUncountableFile = false;
    };
    // Each file's bytes followed by one line feed when it ends with a line
    // break, two when it does not; nothing when a file cannot be read.
    static std::optional<Concatenation> concatenate(const std::vector<ESLintTarget>& targets);
    // The issues of one result object of ESLint's output, in its order.
    static std::vector<SyntaxCheckReport::Issue> parseIssues(const nlohmann::json& result);
    static SyntaxCheckReport reportFromChainResults(const nlohmann::json& results,
                                                    std::vector<SyntaxCheckReport::File> files);
    static SyntaxCheckReport reportFromModuleResults(const nlohmann::json& results,
                                                     std::vector<SyntaxCheckReport::File> files);
    static SyntaxCheckReport summarize(std::vector<SyntaxCheckReport::File> files);

    // The outcome of ESLint's output for the report files, after the
    // messages already gathered.
    static EngineOutcome outcomeFor(ESLintRunRequest::Mode mode, const std::string& standardOutput,
                                    const std::string& standardError, std::vector<SyntaxCheckReport::File> files,
                                    std::vector<std::string> messages);

  private:
    ESLintRunRequest baseRequest(LPFileJS& file, const BuildTaskGroup& group, bool treatingAsModule,
                                 nlohmann::json parameters) const;

    Globals globals_;
    ChainLookup chain_;
};

}  // namespace pelorin
