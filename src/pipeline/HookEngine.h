#pragma once
// User hooks and build-step scripts. A hook belongs to a project and runs on
// every processed file its condition matches; a build-step script runs once
// per whole-project build. Shell scripts run as "/bin/sh -c" (or "/bin/zsh
// -c") in the project's root folder with the file's paths in environment
// variables, never in the command text, under a time limit; what they write
// is reported with a cap on its length. There is no AppleScript on this
// system: such scripts fail with a message that says so.
//
// Only enabled scripts run. Scripts that arrive with a configuration file
// are enabled only once the user approved their exact text (the model's
// hook and build-step sync decides); the flag is read again when a script is
// about to run, so a script switched off meanwhile does not run.
//
// Build-step scripts run strictly one after another in the order they were
// started, whichever build they belong to. Main thread, except the shell
// processes.
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/EngineOutcome.h"
#include "pipeline/EngineStepPlan.h"
#include "pipeline/ToolRunner.h"
#include "platform/LivenessToken.h"
#include "platform/Predicate.h"
#include "platform/Task.h"

namespace pelorin {

class AppMessageEntry;
class BuildTaskGroup;
class LPFilesystemItem;
class LPHook;
class LPUserScript;
class ManagedObject;
struct ResolvedStep;
class StandardResult;
class StepContext;

class HookEngine {
public:
    // How long one hook or build-step script may run.
    static constexpr std::chrono::milliseconds timeLimit{std::chrono::minutes(10)};
    // How much of a script's output goes into one log message (bytes).
    static constexpr std::size_t maxReportedOutput = std::size_t{16} * 1024;
    static constexpr const char* regexDocumentationAddress =
        "https://unicode-org.github.io/icu/userguide/strings/regexp.html";

    enum ScriptType : std::int64_t { appleScript = 0, shellSh = 1, shellZsh = 2 };

    // Records in the result which of the hooks (in their run order) match
    // the item: enabled hooks whose condition holds. A condition that cannot
    // be evaluated fails the file and no hook runs on it. With no match the
    // result's index set stays absent.
    static void determineHooksToRun(const LPFilesystemItem& item, const std::vector<LPHook*>& sortedHooks,
                                    StandardResult& result);
    // The condition's verdict for the item; nothing (and `error` filled)
    // when it cannot be evaluated.
    static std::optional<bool> evaluate(const Predicate& predicate, const ManagedObject& item,
                                        std::string* error = nullptr);

    // The plan of one hook on one file whose output this run writes at
    // `outputPath`: a failure with a message, or a job that runs the script.
    static EngineStepPlan makePlan(LPHook* hook, const LPFilesystemItem& item,
                                   const std::optional<std::string>& outputPath,
                                   const std::map<std::string, std::string>& launchEnvironment);
    // The step of the engine table: the hook is found again by its
    // identifier among the group's hooks, so one removed or switched off
    // meanwhile does not run.
    static EngineStepPlan makePlan(const StepContext& context);

    // "/bin/sh" or "/bin/zsh" with "-c" and the script text, in the root
    // folder, with the environment plus PN_INPUT_PATH(S), PN_OUTPUT_PATH(S)
    // (empty when absent) and PN_PROJECT_ROOT.
    static ToolRunner::Request makeShellRequest(const std::string& source, std::int64_t scriptType,
                                                const std::string& projectRoot,
                                                const std::optional<std::string>& inputPath,
                                                const std::optional<std::string>& outputPath,
                                                std::map<std::string, std::string> launchEnvironment);
    // Runs the request and words the outcome: a hook's wording with a name,
    // a build step's without. Text on standard error or a non-zero exit is
    // a failure; a clean run leaves the file's severity alone (-1).
    static Task<EngineOutcome> runShellHook(ToolRunner::Request request, std::optional<std::string> name);
    // The words for a finished run (or a run that could not start).
    static EngineOutcome outcomeOfRun(const ToolRunner::Result& result, const std::optional<std::string>& name);
    static EngineOutcome outcomeOfFailedStart(const std::string& description, const std::optional<std::string>& name);
    // AppleScript cannot run here.
    static EngineOutcome appleScriptUnavailable(const std::optional<std::string>& name);
    // Text cut to maxReportedOutput bytes (at a character boundary), saying
    // how much was left out.
    static std::string capped(const std::string& text);

    // ---- build-step scripts

    using StepFinished = std::function<void(const std::shared_ptr<BuildTaskGroup>&,
                                            const std::shared_ptr<AppMessageEntry>&)>;
    // Queues the group's script; it runs after every script queued before
    // it has finished, and `finished` hears of its report.
    void runBuildStep(const std::shared_ptr<BuildTaskGroup>& group, StepFinished finished);
    // Whether a step's script is one that would run but is switched off:
    // one that came with a configuration file and awaits approval.
    static bool isSwitchedOff(const LPUserScript* script);
    // Runs the script now (no queue) and gives its outcome.
    static Task<EngineOutcome> performBuildStep(LPUserScript* script, std::shared_ptr<BuildTaskGroup> group);
    // Whether a script is running or waiting.
    bool hasPendingBuildSteps() const { return running_ || !queue_.empty(); }

    HookEngine();
    ~HookEngine();
    HookEngine(const HookEngine&) = delete;
    HookEngine& operator=(const HookEngine&) = delete;

private:
    struct Pending {
        std::shared_ptr<BuildTaskGroup> group;
        StepFinished finished;
    };
    void startNext();
    static Task<void> runOne(Pending pending, HookEngine* hook, LivenessToken::Watch alive);

    std::deque<Pending> queue_;
    bool running_ = false;
    LivenessToken alive_;
};

}  // namespace pelorin
