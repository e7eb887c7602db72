/*
 * Passes compiler events on to the log, the notifier, the agent activity monitor and the hooks.
 * Hooks and notifier may be absent: a processed file then goes straight to the log and a console
 * line to standard error, while the other calls are skipped. When a build ends, the monitor is
 * told first, then the log, then the notifier.
 */
#include "app/AppCompilerListener.h"

#include <iostream>

#include "agent/answers/AgentActivityMonitor.h"
#include "app/UserNotifier.h"
#include "log/AppMessageEntry.h"
#include "log/FrameworkActionResult.h"
#include "log/LogModel.h"
#include "log/LogText.h"
#include "log/StandardResult.h"
#include "model/Entities.h"
#include "pipeline/Build.h"
#include "pipeline/BuildTaskGroup.h"

namespace pelorin {

namespace {

// Copies what the log needs into a value of its own. The project can be gone or marked deleted
// while its build is still reported, so the name then comes from the build.
LogBuildInfo buildInfo(const Build& build) {
    LogBuildInfo info;
    if (LPProject* project = build.associatedProject(); project && !project->isDeleted())
        info.projectDisplayValue = project->displayValue();
    else
        info.projectDisplayValue = build.nameOfForgottenProject();
    info.abortBuildOnFirstError = build.abortBuildOnFirstError();
    info.wasCancelled = build.wasCancelled();
    return info;
}

}  // namespace

AppCompilerListener::AppCompilerListener(LogModel& log, Hooks hooks) : log_(log), hooks_(std::move(hooks)) {}

void AppCompilerListener::console(const std::string& line) const {
    if (hooks_.console)
        hooks_.console(line);
    else
        std::cerr << line << std::endl;
}

void AppCompilerListener::compilerFinishedProcessingTaskGroup(BuildTaskGroup& group) {
    if (hooks_.taskGroupFinished) hooks_.taskGroupFinished(group);
}

void AppCompilerListener::compilerWillBeginBuild(Build& build) {
    const LogBuildInfo info = buildInfo(build);
    log_.noteBuildWillBegin(info);
    // Announces the items planned, whereas the notice at the end gives the items completed.
    if (notifier_) notifier_->buildWillBegin(info.projectDisplayValue, build.numberOfItemsTotal());
}

void AppCompilerListener::compilerDidAbortBuild(Build& build) {
    // The agents waiting for this build hear first.
    if (AgentActivityMonitor* monitor = hooks_.monitor ? hooks_.monitor() : nullptr)
        monitor->noteBuildAborted(build.identifier());
    const LogBuildInfo info = buildInfo(build);
    log_.noteBuildAborted(info);
    if (notifier_) notifier_->buildAborted(info.projectDisplayValue);
}

void AppCompilerListener::compilerFinishedBuild(Build& build) {
    // The hook may be unset or may return null, and both end in no call. It is asked anew for each
    // event, so the monitor can change between builds.
    if (AgentActivityMonitor* monitor = hooks_.monitor ? hooks_.monitor() : nullptr)
        monitor->noteBuildFinished(build.identifier());
    const LogBuildInfo info = buildInfo(build);
    log_.noteBuildFinished(info);
    if (notifier_) notifier_->buildFinished(info.projectDisplayValue, build.numberOfItemsCompleted());
}

void AppCompilerListener::compilerProcessedFile(BuildTaskGroup& group,
                                                const std::shared_ptr<StandardResult>& result) {
    if (!result) return;
    // With a hook set, the result is not added to the log here, so adding it is left to the hook.
    if (hooks_.processedFile)
        hooks_.processedFile(group, result);
    else
        log_.addEntry(result);
}

void AppCompilerListener::pushSpinnerItem(const std::shared_ptr<SpinnerItem>& item) {
    if (hooks_.pushSpinnerItem) hooks_.pushSpinnerItem(item);
}

void AppCompilerListener::popSpinnerItem(const std::shared_ptr<SpinnerItem>& item, bool removeImmediately) {
    if (hooks_.popSpinnerItem) hooks_.popSpinnerItem(item, removeImmediately);
}

void AppCompilerListener::logAppMessage(const std::shared_ptr<AppMessageEntry>& entry, bool, bool) {
    if (!entry) return;
    log_.addEntry(entry);
    // The log receives the entry itself, while the console line carries the message only after
    // LogText::bounded.
    console(entry->title() + ": " + LogText::bounded(entry->message()));
}

void AppCompilerListener::compilerPerformedFrameworkAction(
    const std::shared_ptr<FrameworkActionResult>& result) {
    if (!result) return;
    log_.addEntry(result);
    console(result->anchorRowPrimaryText() + ": " + result->coalescedResultMessagesForUI());
}

void AppCompilerListener::compilerInstalledZurbFoundation(
    const std::shared_ptr<FrameworkActionResult>& result, FoundationInstallType installType) {
    if (!result) return;
    // Runs for failures too, so an installation that went wrong is still logged and printed.
    compilerPerformedFrameworkAction(result);
    // Any result other than an error counts as installed, including one with warnings.
    if (result->resultType() != LPCompilerResultType::error && hooks_.foundationInstalled)
        hooks_.foundationInstalled(result->associatedProjectFullPath(), installType);
}

}  // namespace pelorin
