/*
 * Chooses, plans and runs the user's own scripts: Hooks, which run as steps of a file, and build
 * steps, which run for a whole group. determineHooksToRun stores the indexes of the matching
 * Hooks, and makePlan later finds the Hook again and wraps its script in an in-process run. Build
 * steps enter through runBuildStep and wait in queue_, and startNext and runOne take them one at a
 * time, with running_ telling whether one is under way. Both paths meet in makeShellRequest,
 * runShellHook and outcomeOfRun, where a missing name means a build step.
 */
#include "pipeline/HookEngine.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <string_view>

#include "log/AppMessageEntry.h"
#include "log/StandardResult.h"
#include "model/BuildSteps.h"
#include "model/Entities.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/PipelineSnapshots.h"
#include "pipeline/ProjectToolRules.h"
#include "pipeline/StepContext.h"
#include "platform/KeyedArchive.h"
#include "platform/TextFolding.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ManagedObject.h"
#include "shared/QuotedName.h"
#include "shared/SpinnerItem.h"

// g++ 12 destroys twice the temporaries that a co_await expression passes
// by value to the coroutine it awaits, so every awaited task here is made
// first and awaited by name.

namespace pelorin {

namespace {

namespace fs = std::filesystem;

// Gives nothing for a null or deleted project, or one without a root folder, so callers have one
// case to handle.
std::optional<std::string> rootPathOf(LPProject* project) {
    LPProjectRootFolder* root = project && !project->isDeleted() ? project->rootFolder() : nullptr;
    return root ? root->inputFullPath() : std::nullopt;
}

bool exists(const std::string& path) {
    std::error_code ec;
    // The error_code form does not throw; a path that cannot be examined counts as missing.
    return fs::exists(path, ec);
}

// The item's value for a dotted key path: relationships are followed, the
// last key is an attribute. Nothing for a key the entity does not have.
std::optional<Value> valueForKeyPath(const ManagedObject& item, const std::string& keyPath) {
    // For "folder.name" the first pass follows the relationship "folder" and moves start to 7, and
    // the second finds no further dot and reads the attribute "name". Each key is looked up in the
    // entity before it is used, so a misspelt key ends the walk instead of reaching the object.
    const ManagedObject* object = &item;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = keyPath.find('.', start);
        const std::string key = keyPath.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (dot == std::string::npos) {
            if (!object->entity().attribute(key)) return std::nullopt;
            return object->valueForKey(key);
        }
        if (!object->entity().relationship(key)) return std::nullopt;
        object = object->objectForKey(key);
        // A relationship that leads nowhere gives a default Value, which differs from the nothing
        // returned for an unknown key.
        if (!object) return Value();
        start = dot + 1;
    }
}

// Back to the last character boundary at or before `size`.
std::size_t boundary(const std::string& text, std::size_t size) {
    while (size > 0 && size < text.size() && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
    // Bytes of the form 10xxxxxx continue a character. In "aé" (61 C3 A9) a size of 2 lands on A9
    // and steps back to 1, so the character is dropped whole.
    return size;
}

// What a script wrote, trimmed; nothing when it wrote only white space. A
// script's text need not be UTF-8 (a message in Latin-1, a file name), and
// is no less there for it.
std::optional<std::string> writtenText(const std::string& bytes) {
    return ToolRunner::trimmedString(decodedLossily(bytes));
}

}  // namespace

HookEngine::HookEngine() = default;

// A build step may still be running when the engine goes. Ending the token makes runOne skip its
// call to startNext, which would otherwise use a destroyed object.
HookEngine::~HookEngine() { alive_.end(); }

// ---------------------------------------------------------------- choosing

std::optional<bool> HookEngine::evaluate(const Predicate& predicate, const ManagedObject& item,
                                         std::string* error) {
    PredicateEvaluation e =
        predicate.evaluate([&item](const std::string& keyPath) { return valueForKeyPath(item, keyPath); });
    // There are three answers: true, false, and nothing when the evaluation failed. The caller has
    // to tell the last two apart, because a failure ends the choosing of Hooks while false just
    // skips one.
    if (e.failed()) {
        if (error) *error = e.error->empty() ? std::string("Unknown") : *e.error;
        return std::nullopt;
    }
    return e.matches;
}

void HookEngine::determineHooksToRun(const LPFilesystemItem& item, const std::vector<LPHook*>& sortedHooks,
                                     StandardResult& result) {
    // Indexes are positions in sortedHooks as passed in, with skipped Hooks counted. If the first
    // of three Hooks is disabled and only the third matches, the set is {2}, not {1}.
    std::set<std::size_t> indexes;
    for (std::size_t i = 0; i < sortedHooks.size(); ++i) {
        LPHook* hook = sortedHooks[i];
        if (!hook || hook->isDeleted() || !hook->enabled().value_or(false)) continue;
        std::optional<Bytes> archive = hook->predicate();
        // A Hook without a predicate, or with one that cannot be unarchived below, is passed over
        // without a message; it does not count as matching every file.
        if (!archive || archive->empty()) continue;
        std::optional<Predicate> predicate =
            unarchivePredicate(std::string_view(reinterpret_cast<const char*>(archive->data()), archive->size()));
        if (!predicate) continue;
        std::string error;
        std::optional<bool> verdict = evaluate(*predicate, item, &error);
        if (!verdict) {
            std::fprintf(stderr, "Exception thrown while evaluating a Hook: %s\n", error.c_str());
            result.addResultMessage("The Hook \"" + hook->name().value_or("Unknown") +
                                    "\" contains an invalid Regular Expression for the \"matches\" rule. It "
                                    "cannot be evaluated. See " +
                                    std::string(regexDocumentationAddress) +
                                    " for the correct RegEx syntax to use.");
            // The type is only ever raised: a result already above warning keeps what it has.
            if (result.resultType() <= LPCompilerResultType::warning)
                result.setResultType(LPCompilerResultType::error);
            // One predicate that fails drops the matches found before it too, so no Hook runs on
            // the file.
            result.setIndexesOfSortedHooksToRunOnThisFile(std::nullopt);
            return;
        }
        if (*verdict) indexes.insert(i);
    }
    // With no match the result is left as it came, so an empty set is never stored.
    if (!indexes.empty()) result.setIndexesOfSortedHooksToRunOnThisFile(std::move(indexes));
}

// ---------------------------------------------------------------- planning

ToolRunner::Request HookEngine::makeShellRequest(const std::string& source, std::int64_t scriptType,
                                                 const std::string& projectRoot,
                                                 const std::optional<std::string>& inputPath,
                                                 const std::optional<std::string>& outputPath,
                                                 std::map<std::string, std::string> launchEnvironment) {
    ToolRunner::Request request;
    // Anything but zsh ends at /bin/sh, so callers check the type first; both callers here let
    // only the two shell types through.
    request.executablePath = scriptType == shellZsh ? "/bin/zsh" : "/bin/sh";
    // The whole script is one argument after "-c", so its quotes, spaces and line breaks reach the
    // shell unchanged.
    request.arguments = {"-c", source};
    request.workingDirectory = projectRoot;
    // The singular and plural names get the same value. They are written over the launch
    // environment even when a path is absent, so a script cannot pick up a value that was
    // inherited from there.
    launchEnvironment["PN_INPUT_PATH"] = inputPath.value_or("");
    launchEnvironment["PN_INPUT_PATHS"] = inputPath.value_or("");
    launchEnvironment["PN_OUTPUT_PATH"] = outputPath.value_or("");
    launchEnvironment["PN_OUTPUT_PATHS"] = outputPath.value_or("");
    launchEnvironment["PN_PROJECT_ROOT"] = projectRoot;
    // The user's own commands, approved as they are: they run with the
    // user's rights, not the build tools' rules.
    ProjectToolRules::takeAway(launchEnvironment);
    request.environment = std::move(launchEnvironment);
    request.timeLimit = timeLimit;
    return request;
}

EngineStepPlan HookEngine::makePlan(LPHook* hook, const LPFilesystemItem& item,
                                    const std::optional<std::string>& outputPath,
                                    const std::map<std::string, std::string>& launchEnvironment) {
    // The Hook may have been deleted between choosing and planning, and makePlan(context) passes
    // null when it no longer finds it.
    if (!hook || hook->isDeleted())
        return EngineStepPlan::failure(
            "Error: a Hook of this Project was removed while this file was being processed, so it did not run.");
    const std::string name = hook->name().value_or("Unknown");
    // Switched off since the file's hooks were chosen (for example because
    // the configuration file brought a script that was not approved).
    if (!hook->enabled().value_or(false))
        return EngineStepPlan::failure("The Hook \"" + name +
                                       "\" did not run because it is disabled. A Hook whose script came from a "
                                       "project's configuration file runs only after you approve it on this "
                                       "computer.");
    const std::int64_t type = hook->scriptType().value_or(-1);
    const std::string source = hook->scriptSourceString().value_or("");
    // Tested before the type, so a blank script of an unknown type is reported as blank.
    if (source.empty())
        return EngineStepPlan::failure("Error: The Hook \"" + name + "\" could not be run because it has no source code.");
    if (type == shellSh || type == shellZsh) {
        // The root becomes the script's working directory, so it is checked here, where the
        // message can name the folder, rather than left to fail at the launch.
        const std::optional<std::string> root = rootPathOf(item.parentProject());
        if (!root || !exists(*root))
            return EngineStepPlan::failure("Error: While running the Hook \"" + name +
                                           "\", Pelorin could not set the current working directory to the "
                                           "project's root folder: " +
                                           root.value_or("nil") + ". Verify that this directory exists on disk.");
        ToolRunner::Request request =
            makeShellRequest(source, type, *root, item.inputFullPath(), outputPath, launchEnvironment);
        // The request and the name are copied into the closure because the plan is carried out
        // after this call has returned. They live in the closure and not in the coroutine's frame,
        // so the closure must still exist when the body reads them.
        return EngineStepPlan::runInProcess([request = std::move(request), name]() -> Task<EngineOutcome> {
            Task<EngineOutcome> running = runShellHook(request, name);
            co_return co_await running;
        });
    }
    if (type == appleScript) {
        // The plan counts as a run, and the failure arrives as that run's outcome.
        EngineOutcome outcome = appleScriptUnavailable(name);
        return EngineStepPlan::runInProcess([outcome]() -> Task<EngineOutcome> { co_return outcome; });
    }
    return EngineStepPlan::failure("Error: The Hook \"" + name + "\" could not be run because it is an invalid type.");
}

// ---------------------------------------------------------------- running

std::string HookEngine::capped(const std::string& text) {
    // A text of exactly the limit is kept whole. The count in the note starts from the boundary:
    // were the limit 10, a 12-byte text whose bytes 9 and 10 form one character would keep 9 bytes
    // and report 3 left out. The note itself comes on top of the limit.
    if (text.size() <= maxReportedOutput) return text;
    const std::size_t keep = boundary(text, maxReportedOutput);
    return text.substr(0, keep) + "\n[... " + std::to_string(text.size() - keep) +
           " more bytes of output were left out]";
}

EngineOutcome HookEngine::outcomeOfFailedStart(const std::string& description,
                                               const std::optional<std::string>& name) {
    return EngineOutcome::failure(name ? "The Hook \"" + *name + "\" threw an exception while running: " + description
                                       : "This step threw an exception while running: " + description);
}

EngineOutcome HookEngine::outcomeOfRun(const ToolRunner::Result& result,
                                       const std::optional<std::string>& name) {
    const std::string status = std::to_string(result.terminationStatus);
    const std::optional<std::string> err = writtenText(result.standardError);
    // Text on standard error is a failure even with exit code 0, so a script that merely prints a
    // warning there is reported as "exited with code 0 and wrote this to StdErr". White space
    // alone does not count. What the script wrote to standard output is not reported in this
    // branch.
    if (result.terminationStatus != 0 || err) {
        const std::string lead = name ? "The Hook \"" + *name + "\" exited with code " : "This step exited with code ";
        if (err) return EngineOutcome::failure(lead + status + " and wrote this to StdErr:\n\n" + capped(*err));
        return EngineOutcome::failure(lead + status + ", but did not write anything to StdErr.");
    }
    EngineOutcome outcome;
    // A normal run ends with the type none; the script's output, or a line saying there was none,
    // still goes along as a message.
    outcome.resultType = LPCompilerResultType::none;
    if (std::optional<std::string> out = writtenText(result.standardOutput))
        outcome.messages.push_back((name ? "\"" + *name + "\" Result: " : std::string("Output: ")) + capped(*out));
    else
        outcome.messages.push_back(name ? "The Hook \"" + *name +
                                              "\" ran normally (exit code 0), but did not write anything to StdOut."
                                        : "This step ran normally (exit code 0), but did not write anything to StdOut.");
    return outcome;
}

EngineOutcome HookEngine::appleScriptUnavailable(const std::optional<std::string>& name) {
    const std::string description =
        "Reason:     AppleScript does not exist on this system, so AppleScript Hooks and Build Steps cannot run "
        "here. Rewrite the script as a shell script (/bin/sh or /bin/zsh).\nLocation:   Unknown\nError Code: Unknown";
    return EngineOutcome::failure(name ? "The AppleScript Hook \"" + *name + "\" failed to compile.\n\n" + description
                                       : "Error: The AppleScript for this step failed to compile.\n\n" + description);
}

Task<EngineOutcome> HookEngine::runShellHook(ToolRunner::Request request, std::optional<std::string> name) {
    // Stays empty when the run threw, which is how a script that never gave a result is told from
    // one that ended with a bad exit code. Both exception kinds become text here, so a failed
    // launch reaches the caller as an outcome.
    std::optional<ToolRunner::Result> ran;
    std::string failure;
    try {
        Task<ToolRunner::Result> running = ToolRunner::run(std::move(request));
        ran = co_await running;
    } catch (const ToolRunner::Failure& e) {
        failure = e.errorDescription();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (!ran) co_return outcomeOfFailedStart(failure, name);
    co_return outcomeOfRun(*ran, name);
}

// ---------------------------------------------------------------- build steps

void HookEngine::runBuildStep(const std::shared_ptr<BuildTaskGroup>& group, StepFinished finished) {
    // Without a group the callback is not called, as there is nothing to hand it.
    if (!group) return;
    LPBuildStep* step = group->associatedBuildStep();
    std::shared_ptr<TaskGroupParentBuild> build = group->parentBuild();
    // A group that belongs to a build shows its progress on the build's spinner; its own is used
    // only when it stands alone.
    std::shared_ptr<SpinnerItem> spinner = build ? build->spinnerItem() : group->spinnerItem();
    if (spinner)
        spinner->setMessage(step ? "Running " + QuotedName::quoted(step->name().value_or(""))
                                 : std::string("Running a Build Step"));
    queue_.push_back(Pending{group, std::move(finished)});
    // While a script runs, the new entry just waits: runOne calls startNext after each step, and
    // that takes the next one in order of arrival.
    if (!running_) startNext();
}

void HookEngine::startNext() {
    if (queue_.empty()) {
        // The chain ends here, and the next runBuildStep has to start it again.
        running_ = false;
        return;
    }
    // Set, and the entry taken off the queue, before the task is made, so a step added meanwhile
    // is queued behind this one and not started beside it.
    running_ = true;
    Pending next = std::move(queue_.front());
    queue_.pop_front();
    // The detached task owns what it needs: the entry moves in, and its shared pointer keeps the
    // group alive. The engine is passed as a plain pointer, which may be used only while the watch
    // holds.
    Task<void> running = runOne(std::move(next), this, alive_.watch());
    running.detach();
}

Task<void> HookEngine::runOne(Pending pending, HookEngine* hook, LivenessToken::Watch alive) {
    std::shared_ptr<BuildTaskGroup> group = pending.group;
    LPBuildStep* step = group->associatedBuildStep();
    LPUserScript* script = step ? step->userScript() : nullptr;
    LPBuildStep* owner = script ? script->parentBuildStep() : nullptr;
    std::string stepName = "Unknown";
    // The step that owns the script gives the title; the group's own step is asked only when there
    // is no such owner or it has no name.
    if (owner && owner->name())
        stepName = *owner->name();
    else if (step && step->name())
        stepName = *step->name();
    LPProject* project = group->associatedProject();
    // Read before the script is awaited, so nothing of the project is touched once the script has
    // ended.
    const std::string projectName = project ? project->displayValue().value_or("") : "";

    std::shared_ptr<AppMessageEntry> entry =
        AppMessageEntry::resultWithTitle("Build Step " + QuotedName::quoted(stepName), "", projectName);
    entry->setResultType(LPCompilerResultType::success);

    Task<EngineOutcome> performing = performBuildStep(script, group);
    EngineOutcome outcome = co_await performing;
    entry->setResultType(outcome.resultType);
    std::string message;
    for (const std::string& m : outcome.messages) message += (message.empty() ? "" : "\n") + m;
    entry->setMessage(message);

    // running_ is still true here, so a step queued from inside the callback waits for the
    // startNext below. The callback may also lead to the engine's end, which is why alive is
    // tested after it and not before.
    if (pending.finished) pending.finished(group, entry);
    if (alive) hook->startNext();
}

bool HookEngine::isSwitchedOff(const LPUserScript* script) {
    const std::string source = script ? script->scriptSourceString().value_or("") : "";
    // Blank and placeholder sources are not switched off, since they hold nothing to approve. A
    // null script has a blank source, so the chain stops before script is dereferenced.
    return !source.empty() && source != BuildSteps::fileScriptPlaceholder &&
           source != BuildSteps::newScriptPlaceholder && !script->enabled().value_or(false);
}

// The first check that applies decides the outcome: stopped, blank, placeholder, switched off,
// then type and root folder. The order shows in the result: a disabled step that still holds the
// placeholder ends as a success with nothing to run, not as a failure.
Task<EngineOutcome> HookEngine::performBuildStep(LPUserScript* script,
                                                 std::shared_ptr<BuildTaskGroup> group) {
    // A build stopped while this script waited for the one before it.
    std::shared_ptr<TaskGroupParentBuild> build = group->parentBuild();
    if (group->abortProcessing() || (build && build->wasCancelled()))
        co_return EngineOutcome::failure("The build was stopped, so this build step's script did not run.");
    const std::string source = script ? script->scriptSourceString().value_or("") : "";
    if (source.empty())
        co_return EngineOutcome::failure(
            "Error: this step failed to run because it is incomplete. (Did you leave the source code field blank?)");
    // The placeholder a new step starts with is no script yet.
    if (source == BuildSteps::fileScriptPlaceholder || source == BuildSteps::newScriptPlaceholder)
        co_return EngineOutcome::withResult(LPCompilerResultType::success,
                                            {"This build step has no script, so there was nothing to run."});
    if (isSwitchedOff(script))
        co_return EngineOutcome::failure(
            "This build step's script did not run because it is switched off. A script that arrives with a "
            "project's configuration file runs only after you approve it in the Build Steps pane.");
    // The script cannot be null from here on, because a null one gave a blank source and returned
    // above.
    const std::optional<std::int64_t> type = script->scriptType();
    if (!type) co_return EngineOutcome::failure("This step cannot run because it is an invalid type.");
    if (*type == shellSh || *type == shellZsh) {
        LPBuildStep* step = group->associatedBuildStep();
        // The root comes from the step's parent project, not from the group's associated project
        // that runOne uses for the log entry.
        const std::optional<std::string> root = rootPathOf(step ? step->parentProject() : nullptr);
        if (!root || !exists(*root))
            co_return EngineOutcome::failure(
                "Error: While running this step, the current working directory could not be set to the project's "
                "root folder: " +
                root.value_or("nil") + ". Verify that this directory exists on disk.");
        // A build step has no file of its own, so of the PN_ variables only PN_PROJECT_ROOT tells
        // the script something.
        ToolRunner::Request request =
            makeShellRequest(source, *type, *root, std::string(), std::string(), group->launchEnvironment());
        Task<EngineOutcome> running = runShellHook(std::move(request), std::nullopt);
        co_return co_await running;
    }
    if (*type == appleScript) co_return appleScriptUnavailable(std::nullopt);
    co_return EngineOutcome::failure("This step cannot run because it is an invalid type.");
}

EngineStepPlan HookEngine::makePlan(const StepContext& context) {
    BuildTaskGroup& group = context.liveGroup();
    const std::string identifier = context.step.step.engine.hookIdentifier().value_or("");
    LPHook* hook = nullptr;
    // The Hook is looked up by its identifier because the step holds no pointer to the live
    // object, which may be gone. No match leaves null, which the other makePlan reports as a
    // removed Hook; the loop does not stop early, so the last match would win.
    for (LPHook* candidate : group.sortedProjectHooks())
        if (candidate && PipelineSnapshots::toolIdentifier(candidate) == identifier) hook = candidate;
    // The place this run writes the output, not the stored one, which may
    // lead out of the project unconfirmed.
    std::optional<std::string> output = group.outputPathFor(*context.liveFile());
    // A file without an output path does not stop the Hook, unlike a GIF or Haml step: the plan is
    // still made, with no output to name.
    if (output) output = group.finalPathOf(*output);
    return makePlan(hook, *context.liveFile(), output, group.launchEnvironment());
}

}  // namespace pelorin
