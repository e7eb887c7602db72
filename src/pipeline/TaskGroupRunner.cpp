/*
 * Drives task groups from registration to removal. A new group, or the next group of a build,
 * enters through beginExecutingTaskGroup(); continueExecutingTaskGroup() then starts its copies
 * and file runs while the scheduler has capacity. Ended work comes back through
 * finishedCompilingFile() or runCopyBatch(), which continue the group and then give other waiting
 * groups a turn. Once nothing is left to do or in flight, finalizeTaskGroup() ends the group and,
 * inside a build, begins the next. These steps share the list of active groups and the collection
 * of their output paths, so a group is registered first and removed last.
 */
#include "pipeline/TaskGroupRunner.h"

#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <filesystem>
#include <set>
#include <system_error>

#include "log/AppMessageEntry.h"
#include "log/StandardResult.h"
#include "model/BuildFolderName.h"
#include "model/BuildSteps.h"
#include "model/Entities.h"
#include "model/ProjectSettingValues.h"
#include "pipeline/BuildFolderCleaner.h"
#include "pipeline/BuildScheduler.h"
#include "pipeline/FileResultFactory.h"
#include "pipeline/HookEngine.h"
#include "platform/AtomicFile.h"
#include "platform/BeneathFolder.h"
#include "platform/MainLoop.h"
#include "platform/PathContainment.h"
#include "platform/Trash.h"
#include "shared/SpinnerItem.h"

namespace pelorin {

namespace {

using Type = BuildTaskGroupType;

// Accepts null, because a group's project may have left the model; a project without a display
// value gets the same placeholder.
std::string projectName(LPProject* project) {
    return project ? project->displayValue().value_or("Unknown Project") : std::string("Unknown Project");
}

// A group outside a build gives false, so one failing file there does not hold back the rest.
bool buildAbortsOnFirstError(const BuildTaskGroup& group) {
    auto build = group.parentBuild();
    return build && build->abortBuildOnFirstError();
}

// Why the build folder must not be emptied, or nothing when it may: it
// must lie inside the project, where the project is on disk (no link on
// its way leads elsewhere), be neither the project nor hold the source
// folder.
std::optional<std::string> reasonNotToEmpty(const std::filesystem::path& folder,
                                            const std::filesystem::path& projectRoot,
                                            LPProjectSettings* settings) {
    namespace fs = std::filesystem;
    const auto inside = [](const fs::path& path, const fs::path& root) {
        return liesBelow(path.native(), root.native());
    };
    // The first check works on names alone, before the disk is asked: with the project at /p, a
    // folder given as /p/../x becomes /x and is refused.
    const fs::path rootNormal = projectRoot.lexically_normal();
    const fs::path normal = folder.lexically_normal();
    if (!inside(normal, rootNormal)) return "the Build Folder does not lie inside the project folder.";
    std::error_code ec;
    // The second check resolves links. If /p/out is a link to /elsewhere, it passes the check on
    // names, but its real path is outside /p and it is refused. weakly_canonical() accepts a path
    // whose end does not exist yet, so a missing build folder is no error; a path that cannot be
    // resolved is refused like one that lies outside.
    const fs::path realRoot = fs::weakly_canonical(rootNormal, ec);
    const fs::path real = ec ? fs::path() : fs::weakly_canonical(normal, ec);
    if (ec || !inside(real, realRoot)) return "the Build Folder does not lie inside the project folder.";
    if (std::optional<std::string> source = settings->sourceFolderName(); source && !source->empty()) {
        // With the build folder /p/out, a source folder of "out" or "out/src" is refused and "src"
        // passes. A source folder that is the project folder itself is let through, since the
        // build folder was just found to lie below it.
        const fs::path sourceFolder = fs::weakly_canonical((rootNormal / *source).lexically_normal(), ec);
        if (!ec && sourceFolder != realRoot && (sourceFolder == real || inside(sourceFolder, real)))
            return "the Source Folder lies inside the Build Folder.";
    }
    return std::nullopt;
}

// The first of the project's build steps whose script is switched off until
// it is approved: the build fails there (or stops, aborting on an error), so
// the outputs of the last build are not to be taken away before it.
std::optional<std::string> stepSwitchedOff(LPProject& project) {
    for (LPBuildStep* step : project.buildSteps())
        if (step && step->stepType().value_or(-1) == BuildSteps::runScript &&
            HookEngine::isSwitchedOff(step->userScript()))
            return step->name().value_or("Unknown");
    return std::nullopt;
}

// What cleaning the build folder did: the failure's description ("" when it
// worked), and what it moved to the trash or left in place for want of one.
struct Emptied {
    // The early returns in emptyBuildFolder() fill in this member alone, so after a failure the
    // other two stay at zero and empty. cleanBuildFolder() tests this one before it reads them.
    std::string failure;
    std::size_t movedToTrash = 0;
    std::vector<std::string> leftInPlace;
};

// Empties the build folder `relative` below the project's folder `root` and
// makes it again when missing, through descriptors that follow no link: a
// file or link standing at the build folder's name, or a link on the way to
// it, stops the cleaning with nothing removed. The outputs the project's
// model names (`own`) are removed; the rest goes to the user's
// trash, as BuildFolderCleaner describes.
Emptied emptyBuildFolder(const std::string& root, const std::string& relative, bool gitIgnore,
                         std::set<std::string> own) {
    std::error_code ec;
    const std::optional<BeneathFolder> top = BeneathFolder::open(root, ec);
    if (!top) return {ec.message()};
    // Splits off the last part of the path, so that what stands at that name can be looked at
    // before it is opened: "build/out" gives the parent "build" and the name "out", while "out"
    // gives an empty parent.
    const std::size_t slash = relative.rfind('/');
    const std::string parentPath = slash == std::string::npos ? std::string() : relative.substr(0, slash);
    const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    const std::optional<BeneathFolder> parent = BeneathFolder::openBelow(*top, parentPath, true, ec);
    if (!parent) {
        // A link met on the way shows up as this error code. It gets a message of its own, which
        // also tells the user that nothing was removed; other errors keep the system's text.
        if (ec == std::errc::too_many_symbolic_link_levels)
            return {"a symbolic link stands on the way to the Build Folder, so nothing was removed."};
        return {ec.message()};
    }
    // Looked at before the folder is opened, so that a file or link at the name gets a message
    // saying what stands there. Nothing at the name is fine, as the folder is then made.
    if (const std::optional<struct stat> present = parent->statAt(name);
        present && !S_ISDIR(present->st_mode))
        return {"the Build Folder \"" + relative + "\" is " +
                (S_ISLNK(present->st_mode) ? "a symbolic link" : "a file") +
                ", not a folder, so nothing was removed. Choose another Build Folder."};
    const std::optional<BeneathFolder> folder = BeneathFolder::openBelow(*parent, name, true, ec);
    if (!folder) return {ec.message()};
    // What is not the build's own goes to the user's trash, never away for
    // good: a configuration file that arrived with the project can name a
    // folder of handwritten files as the build folder. Without a trash on
    // the build folder's file system it stays where it is.
    struct stat st {};
    // The device number comes from the open descriptor and not from the path, so the trash is
    // chosen for the file system of the very folder that is about to be emptied.
    if (::fstat(folder->fd(), &st) != 0) return {std::error_code(errno, std::generic_category()).message()};
    std::optional<TrashItem> trash = TrashItem::make(root + "/" + relative, st.st_dev, ec);
    // The ignore file is written anew below.
    if (gitIgnore) own.insert(root + "/" + relative + "/.gitignore");
    const BuildFolderCleaner::Outcome cleaned =
        BuildFolderCleaner::clean(*folder, root + "/" + relative, own, trash ? &trash->folder() : nullptr);
    // The trash item was made before it was known whether anything would go into it. This comes
    // before the test for success, so a failed cleaning leaves no empty item behind either.
    if (trash) trash->discardIfEmpty();
    if (!cleaned.succeeded) return {cleaned.error.message()};
    // The two patterns make Git ignore all that lies in the folder except this file.
    if (gitIgnore && !folder->writeFile(".gitignore", "*\n!.gitignore", ec)) return {ec.message()};
    return {"", cleaned.movedToTrash.size(), cleaned.leftInPlace};
}

// The absolute paths of what the project's model names as outputs: each
// file's output and its map, and the output of a folder copied whole. What
// is also an item's input is never among them.
std::set<std::string> ownOutputsOf(LPProject& project) {
    std::set<std::string> outputs;
    std::set<std::string> inputs;
    for (LPFilesystemItem* item : project.memberItems()) {
        if (!item || item->isDeleted()) continue;
        // Noted before the output action is looked at, so the input of an item that is ignored is
        // also kept out of the result.
        if (const std::optional<std::string> input = item->inputFullPath()) inputs.insert(*input);
        if (item->outputActionOr(OutputAction::ignore) == OutputAction::ignore) continue;
        const std::optional<std::string> output = item->outputFullPath();
        if (!output || output->empty()) continue;
        if (item->isKindOf(LPFile::entityName())) {
            outputs.insert(*output);
            // The map is named whether or not the file makes one.
            outputs.insert(*output + ".map");
        } else if (item->isKindOf(LPFolder::entityName()) &&
                   !static_cast<LPFolder*>(item)->shouldIndex().value_or(false)) {
            // A folder with no indexing setting counts as copied whole. An indexed folder is not
            // named itself, since that would claim as the build's own whatever else lies in it.
            outputs.insert(*output);
        }
    }
    // Done after the loop, because the input of a later item can be the output of an earlier one.
    // If a.js is written to lib.js and lib.js is an item too, lib.js is taken out again, while
    // lib.js.map stays in unless it is an input as well.
    for (const std::string& input : inputs) outputs.erase(input);
    return outputs;
}

}  // namespace

TaskGroupRunner::TaskGroupRunner(BuildScheduler& scheduler, Hooks hooks)
    : scheduler_(scheduler), hooks_(std::move(hooks)) {
    // runCopyBatch() calls this hook without testing it, unlike the others, so it must not stay
    // empty.
    if (!hooks_.copyBatch) hooks_.copyBatch = &AtomicCopier::copyBatch;
}

// Delayed calls, output path observers and a copy batch in progress hold a plain pointer to the
// runner. They ask this token before they use it.
TaskGroupRunner::~TaskGroupRunner() { alive_.end(); }

// One item is named and several are counted: a single a.scss gives Processing "a.scss"..., three
// files give Processing 3 Items.... Types without a text give an empty string, and the caller then
// leaves the spinner's message as it is.
std::string TaskGroupRunner::startMessage(BuildTaskGroupType type,
                                          const std::vector<LPFilesystemItem*>& items) {
    const char* start;
    const char* fallback;
    const char* end;
    switch (type) {
        case Type::processFiles:
            start = "Processing ", fallback = "Unknown File", end = " Items...";
            break;
        case Type::optimizeImages:
            start = "Optimizing ", fallback = "Unknown Image", end = " Images...";
            break;
        case Type::checkSyntax:
            start = "Checking Syntax in ", fallback = "Unknown File", end = " Files...";
            break;
        default:
            return {};
    }
    if (items.size() == 1) {
        auto name = items.front() ? items.front()->inputFilename() : std::nullopt;
        return std::string(start) + "\"" + name.value_or(fallback) + "\"...";
    }
    return std::string(start) + std::to_string(items.size()) + end;
}

// Gives null when there are no items or no group can be made. The group returned may already be
// finalized, which happens when none of its files could be started. The spinner's message is set
// before the group begins, because beginning it hands the spinner item to the hook.
std::shared_ptr<BuildTaskGroup> TaskGroupRunner::makeAndExecuteTaskGroup(
    BuildTaskGroupType type, const std::vector<LPFilesystemItem*>& items, std::size_t leadingCount) {
    if (items.empty()) return nullptr;
    auto group = BuildTaskGroup::make(type, items);
    if (!group) return nullptr;
    std::unordered_set<LPFile*> leading;
    // The first `leadingCount` items are the leading ones. A count beyond the list is harmless,
    // and items that are not files are passed over, so 3 with a folder among the first three marks
    // two files.
    for (std::size_t i = 0; i < leadingCount && i < items.size(); ++i)
        if (auto* file = dynamic_cast<LPFile*>(items[i])) leading.insert(file);
    group->setLeadingFiles(std::move(leading));
    const std::string message = startMessage(type, items);
    if (!message.empty()) group->spinnerItem()->setMessage(message);
    beginExecutingTaskGroup(group);
    return group;
}

void TaskGroupRunner::registerTaskGroup(const std::shared_ptr<BuildTaskGroup>& group) {
    // Removing a group does not lower this count, so a serial is not given out again when groups
    // come and go.
    group->setSerial(++registeredGroupCount_);
    activeTaskGroups_.push_back(group);
    activeTaskGroupsCount_.set(static_cast<std::int64_t>(activeTaskGroups_.size()));
}

void TaskGroupRunner::addOutputPath(BuildTaskGroup& group, const std::string& path) {
    // A running group tells the runner itself; a path below a staged
    // output's place counts as the output's.
    group.addAssociatedOutputPath(path);
}

void TaskGroupRunner::beginExecutingTaskGroup(const std::shared_ptr<BuildTaskGroup>& group) {
    registerTaskGroup(group);
    if (group->groupType() != Type::kitCompileStatement && hooks_.pushSpinnerItem)
        hooks_.pushSpinnerItem(group->spinnerItem());
    for (const auto& path : group->associatedOutputPaths()) activeOutputPaths_.insert(path);
    // What its steps add on the way (a source map, the place an output was
    // moved to) counts from then on.
    group->setOutputPathObserver([alive = alive_.watch(), this](const std::string& path) {
        // Groups are shared and can outlive the runner, so the token is asked before the
        // collection is touched.
        if (alive) activeOutputPaths_.insert(path);
    });

    switch (group->groupType()) {
        case Type::cleanBuildFolder:
            group->setActivityMessage("Cleaning the Build Folder...");
            // Cleaning runs to its end within this call. A group that was already aborted skips it
            // but is still finalized, so that its build is ended or moved on too.
            if (!group->abortProcessing()) cleanBuildFolder(*group);
            finalizeTaskGroup(group);
            return;
        case Type::runBuildStep:
            // A build that was stopped runs no further script.
            if (group->abortProcessing() || !hooks_.runBuildStep) {
                group->setSkipBrowserRefresh(true);
                finalizeTaskGroup(group);
                return;
            }
            // The group stays open until didFinishRunningUserScript() finalizes it;
            // resumeStalledTaskGroups() passes such a group over in the meantime.
            hooks_.runBuildStep(*group);
            return;
        default:
            continueExecutingTaskGroup(group);
            return;
    }
}

// Starts what the capacity allows, then finalizes the group if nothing remains. It may be called
// again at any time, as it returns at once when finalization has begun. An aborted group with work
// in flight starts nothing more and is finalized by a later call, when that work has ended.
void TaskGroupRunner::continueExecutingTaskGroup(const std::shared_ptr<BuildTaskGroup>& group) {
    if (group->finalizationHasStarted()) return;
    // A group for a compile statement ignores both capacity and abort. A page is waiting for its
    // output, and that page's own run may hold the very capacity the group would otherwise wait
    // for.
    const bool partial = group->groupType() == Type::kitCompileStatement;
    if (group->abortProcessing() && !partial && !group->hasWorkInFlight()) {
        group->setSkipBrowserRefresh(true);
        finalizeTaskGroup(group);
        return;
    }
    auto hasCapacity = [&] { return partial || scheduler_.hasCapacity(); };
    bool finishedInline = false;
    if (hasCapacity()) {
        if (!group->itemsToCopy().empty() && (!group->abortProcessing() || partial)) startCopyBatch(group);
        // Both conditions are asked anew for each file: a started run may take up capacity, and a
        // file that fails at once can abort the group through countFinishedFile().
        while (hasCapacity() && (!group->abortProcessing() || partial)) {
            LPFile* file = group->nextFileToProcess();
            if (!file) break;
            auto result = makeFileResult(*file, group->buildEnvironment());
            if (!result) {
                logMessage(
                    file->inputAbbreviatedPath().value_or("Unknown File"),
                    "This file could not be processed because critical information about it is missing. "
                    "Refresh the containing Project in Pelorin to update that information and try again.",
                    projectName(file->parentProject()), LPCompilerResultType::error, true, true);
                // Without a result there is no reservation to release and nothing to report, so
                // countFinishedFile() is not used. The file must still be counted, or the number
                // completed would never reach the total and the group would stay open.
                group->finishedProcessingFile(file);
                if (buildAbortsOnFirstError(*group)) group->setAbortProcessing(true);
                continue;
            }
            group->appendResultNode(result);
            if (hooks_.prepareFile) hooks_.prepareFile(*group, file, *result);
            const bool started = hooks_.startFileRun && hooks_.startFileRun(*group, file, result);
            // A file that could not be planned counts as finished at once
            // (without going round through continue for every such file).
            if (!started) {
                countFinishedFile(file, group, result);
                finishedInline = true;
            }
        }
    }
    if (finishedInline) {
        // Files that ended inside the loop did not pass through finishedCompilingFile(), which
        // would have given the other groups their turn. That is made up for on a later turn of the
        // main loop, not from within this call. The captured pointer keeps the group alive until
        // then, so its address still names the group to leave out.
        MainLoop::post([alive = alive_.watch(), this, self = group] {
            if (alive) resumeStalledTaskGroups(self.get());
        });
    }
    if (group->finalizationHasStarted()) return;
    // With 3 of 5 items completed the group waits for the other two. Once aborted it no longer
    // needs them, but the next test still holds it open until the work in flight has ended.
    if (group->numberOfItemsCompleted() < group->numberOfItemsTotal() && !group->abortProcessing()) return;
    if (group->hasWorkInFlight()) return;
    if (group->abortProcessing() && !partial) group->setSkipBrowserRefresh(true);
    finalizeTaskGroup(group);
}

// The file is counted first, so that the pass over its group sees the new number and the released
// capacity. The file's own group is offered that capacity before the others.
void TaskGroupRunner::finishedCompilingFile(LPFile* file, const std::shared_ptr<BuildTaskGroup>& group,
                                            const std::shared_ptr<StandardResult>& result) {
    countFinishedFile(file, group, result);
    continueExecutingTaskGroup(group);
    resumeStalledTaskGroups(group.get());
}

void TaskGroupRunner::countFinishedFile(LPFile* file, const std::shared_ptr<BuildTaskGroup>& group,
                                        const std::shared_ptr<StandardResult>& result) {
    // Released before anything else, so that the capacity is free when the caller goes on to start
    // more work.
    if (result) releasePipelineReservation(*result);
    group->finishedProcessingFile(file);
    // The file may have left the model while its run went on (deleted on
    // disk, say): its pointer is then only a key, never read.
    if (file && group->isLive(file)) {
        if (std::optional<std::string> output = group->outputPathFor(*file)) {
            const std::string final = group->finalPathOf(*output);
            // Hears of the output at its final place whether or not the run succeeded. The map is
            // added only when the group lists it among its output paths.
            if (hooks_.leftOutputs) {
                std::vector<std::string> left{final};
                if (group->associatedOutputPaths().count(final + ".map")) left.push_back(final + ".map");
                hooks_.leftOutputs(left);
            }
            const bool wentWell = result && (result->resultType() == LPCompilerResultType::success ||
                                             result->resultType() == LPCompilerResultType::warning);
            // Told only of a success or warning whose output stayed at its planned path. An output
            // planned as a.css that ended up as b.css is reported to leftOutputs, but not here.
            if (hooks_.builtOutput && wentWell && final == *output) hooks_.builtOutput(*group, final);
        }
    }
    auto build = group->parentBuild();
    // Inside a build the spinner shows the progress of the whole build, not that of this group.
    group->spinnerItem()->setProgressPercentage(build ? build->progressPercentage()
                                                      : group->progressPercentage());
    if (result && result->resultType() == LPCompilerResultType::error && build &&
        build->abortBuildOnFirstError())
        group->setAbortProcessing(true);
    if (group->groupType() != Type::kitCompileStatement && hooks_.processedFile && result)
        hooks_.processedFile(*group, result);
}

void TaskGroupRunner::resumeStalledTaskGroups(const BuildTaskGroup* excluding) {
    // A copy is walked because continuing a group can finalize it, which for a group of a build
    // takes it out of the list at once and may register the next one.
    const auto groups = activeTaskGroups_;
    for (const auto& group : groups) {
        if (!scheduler_.hasCapacity()) return;
        // A group with work in flight needs no push from here, as it is continued when that work
        // ends. Capacity is asked again for each group, since the one before may have used it up.
        if (group.get() == excluding || group->groupType() == Type::kitCompileStatement ||
            group->finalizationHasStarted() || group->hasWorkInFlight())
            continue;
        // Package and framework groups are ended by their own work.
        if (isPackageAction(group->groupType()) || isFrameworkInstall(group->groupType())) continue;
        if (group->groupType() == Type::runBuildStep) continue;
        continueExecutingTaskGroup(group);
    }
}

void TaskGroupRunner::releasePipelineReservation(StandardResult& result) {
    // Zero means that nothing is reserved. The token is set back to zero below, so a second call
    // for the same result does nothing.
    if (result.reservationToken() == 0) return;
    scheduler_.endStep(result.reservationToken());
    result.setReservationToken(0);
}

void TaskGroupRunner::startCopyBatch(const std::shared_ptr<BuildTaskGroup>& group) {
    // The whole batch is one light step for the scheduler, however many files it holds.
    // runCopyBatch() gives the token back.
    const auto token = scheduler_.beginStep(BuildScheduler::WorkCost::light);
    group->setActivityMessage("Copying Files...");
    CopyBatch batch = prepareCopyBatch(*group);
    for (auto& entry : batch.skippedItemMessages)
        if (hooks_.logAppMessage) hooks_.logAppMessage(entry, true, true);
    // Noted before the task starts, so that finishedCopyingAllItems() cannot come first, however
    // soon the copying ends.
    group->startedCopyingAllItems();
    auto task = runCopyBatch(group, std::move(batch), token);
    task.detach();
}

// The group and the batch are taken by value, because the coroutine is detached and goes on after
// startCopyBatch() has returned.
Task<void> TaskGroupRunner::runCopyBatch(std::shared_ptr<BuildTaskGroup> group, CopyBatch batch,
                                         std::uint64_t token) {
    // Copied into the coroutine before it waits. The runner may be gone on return, and then even
    // reading its own token would be wrong; in that case the scheduler is not touched either.
    const LivenessToken::Watch alive = alive_.watch();
    auto copying = hooks_.copyBatch(batch.requests);
    std::vector<BatchCopyResult> verdicts = co_await copying;
    if (!alive) co_return;
    TaskGroupRunner& runner = *this;
    applyCopyVerdicts(batch, verdicts, *group);

    runner.scheduler_.endStep(token);
    group->finishedCopyingAllItems();
    for (const auto& result : batch.results)
        if (runner.hooks_.processedFile && group->groupType() != Type::kitCompileStatement)
            runner.hooks_.processedFile(*group, result);
    // The abort has to be set before the group is continued below, or that pass would start
    // further files after a failed copy.
    if (buildAbortsOnFirstError(*group)) {
        for (const auto& result : batch.results)
            if (result->resultType() == LPCompilerResultType::error) group->setAbortProcessing(true);
    }
    group->setActivityMessage(copyingFilesFinishedMessage(*group));
    runner.continueExecutingTaskGroup(group);
    runner.resumeStalledTaskGroups(group.get());
}

void TaskGroupRunner::finalizeTaskGroup(const std::shared_ptr<BuildTaskGroup>& group) {
    // Several paths lead here, and this flag lets the first of them through alone.
    if (group->finalizationHasStarted()) return;
    group->setFinalizationHasStarted(true);
    group->noteFinished();
    // Such a group pushed no spinner item when it began, so it pops none, and the hook for
    // finished groups is not told of it.
    if (group->groupType() == Type::kitCompileStatement) {
        destroyTaskGroup(group);
        return;
    }
    auto build = group->parentBuild();
    // An aborted group ends its build only when the build stops on errors or was cancelled. After
    // a failed cleaning in a build that goes on despite errors, the normal path below asks for the
    // next group.
    if (build && group->abortProcessing() && (build->abortBuildOnFirstError() || build->wasCancelled())) {
        if (hooks_.buildAborted) hooks_.buildAborted(*build);
        auto item = build->spinnerItem();
        if (item) {
            item->setMessage("Build Aborted");
            if (hooks_.popSpinnerItem) hooks_.popSpinnerItem(item, false);
        }
        // Groups of a build are removed at once, so the runner no longer lists this one when
        // buildEnded is called. The same order is kept at the end of a finished build.
        destroyTaskGroup(group);
        if (hooks_.buildEnded) hooks_.buildEnded(*build);
        return;
    }
    switch (group->groupType()) {
        case Type::processFiles:
            group->setActivityMessage("Finished Compiling");
            break;
        case Type::optimizeImages:
            group->setActivityMessage("Finished Optimizing Images");
            break;
        case Type::checkSyntax:
            group->setActivityMessage("Finished Checking Syntax");
            break;
        case Type::cleanBuildFolder:
            group->setActivityMessage("Finished Cleaning Build Folder");
            break;
        default:
            break;
    }
    if (hooks_.finishedProcessingTaskGroup) hooks_.finishedProcessingTaskGroup(*group);
    if (build) {
        if (auto next = build->nextTaskGroupToProcess()) {
            // Removed before the next group begins, so the finished group's output paths are out
            // of the active ones when the next group's are entered.
            destroyTaskGroup(group);
            beginExecutingTaskGroup(next);
            return;
        }
        // A finished build calls buildFinished where an aborted one calls buildAborted; buildEnded
        // comes last in both cases.
        if (hooks_.buildFinished) hooks_.buildFinished(*build);
        if (auto item = build->spinnerItem()) {
            item->setIsFinished(true);
            item->setMessage("Build Complete");
            if (hooks_.popSpinnerItem) hooks_.popSpinnerItem(item, false);
        }
        destroyTaskGroup(group);
        if (hooks_.buildEnded) hooks_.buildEnded(*build);
        return;
    }
    group->ownSpinnerItem()->setIsFinished(true);
    if (hooks_.popSpinnerItem) hooks_.popSpinnerItem(group->ownSpinnerItem(), false);
    destroyTaskGroup(group);
}

void TaskGroupRunner::removeGroupNow(const std::shared_ptr<BuildTaskGroup>& group) {
    // Taken away first, as a path reported after the loop below would be entered with nothing left
    // to remove it.
    group->setOutputPathObserver({});
    for (const auto& path : group->associatedOutputPaths()) {
        auto it = activeOutputPaths_.find(path);
        // Erasing by iterator takes out one entry, where erasing by value would take out all equal
        // ones.
        if (it != activeOutputPaths_.end()) activeOutputPaths_.erase(it);
    }
    auto it = std::find(activeTaskGroups_.begin(), activeTaskGroups_.end(), group);
    if (it != activeTaskGroups_.end()) activeTaskGroups_.erase(it);
    activeTaskGroupsCount_.set(static_cast<std::int64_t>(activeTaskGroups_.size()));
}

void TaskGroupRunner::destroyTaskGroup(const std::shared_ptr<BuildTaskGroup>& group) {
    if (group->parentBuild()) {
        removeGroupNow(group);
        return;
    }
    // The group stays in the list until the delay is over, yet when it is the last one the count
    // goes to zero now. With other groups in the list the count changes when this one is removed.
    if (activeTaskGroups_.size() == 1 && activeTaskGroups_.front() == group) activeTaskGroupsCount_.set(0);
    MainLoop::after(groupRemovalDelay, [alive = alive_.watch(), this, group] {
        if (alive) removeGroupNow(group);
    });
}

void TaskGroupRunner::removeFromLog(const StandardResult& result, BuildTaskGroup& group) {
    group.removeResultNode(&result);
}

// The caller resumes with the group itself once it has finished, and can then look at how the file
// went; null means that no group could be made.
Task<std::shared_ptr<BuildTaskGroup>> TaskGroupRunner::makeAndExecutePartialBuildTaskGroup(LPFile* file) {
    auto group = BuildTaskGroup::make(Type::kitCompileStatement, {file});
    if (!group) co_return nullptr;
    group->setActivityMessage("Processing @compile File \"" + file->inputFilename().value_or("Unknown File") +
                              "\"");
    beginExecutingTaskGroup(group);
    auto finished = group->finished();
    co_await finished;
    co_return group;
}

void TaskGroupRunner::didFinishRunningUserScript(const std::shared_ptr<BuildTaskGroup>& group,
                                                 const std::shared_ptr<AppMessageEntry>& entry) {
    // Without an entry there is nothing to log, but the group is finalized all the same so that
    // its build does not stand still. An abort has to be set before that, since
    // finalizeTaskGroup() picks its way by it.
    if (entry) {
        if (entry->resultType() == LPCompilerResultType::error && buildAbortsOnFirstError(*group))
            group->setAbortProcessing(true);
        // A project that left the model meanwhile keeps the name the entry
        // was given.
        if (LPProject* project = group->associatedProject()) entry->setProjectName(projectName(project));
        if (hooks_.logAppMessage) hooks_.logAppMessage(entry, false, false);
    }
    group->setActivityMessage("Finished Build Step");
    finalizeTaskGroup(group);
}

// Works through its checks before anything is removed. Each failure logs an error and marks the
// group as aborted; the caller finalizes the group in either case.
void TaskGroupRunner::cleanBuildFolder(BuildTaskGroup& group) {
    namespace fs = std::filesystem;
    LPProject* project = group.associatedProject();
    LPProjectSettings* settings = project ? project->settings() : nullptr;
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    auto rootPath = root ? root->inputFullPath() : std::nullopt;
    auto folderName = settings ? settings->buildFolderName() : std::nullopt;
    const std::string name = projectName(project);
    if (!rootPath || !folderName || folderName->empty()) {
        group.setAbortProcessing(true);
        logMessage(
            "Cleaning Failed",
            "Unable to clean the Build Folder because this project is malformed. Remove and re-add it to "
            "Pelorin.",
            name, LPCompilerResultType::error, false, false);
        return;
    }
    // A project that no longer uses its build folder has nothing to clean:
    // what lies in a folder of that name belongs to the user.
    if (!settings->buildFolderActive().value_or(false)) return;
    const std::optional<std::string> source = settings->sourceFolderName();
    std::string failure;
    // The checks form a chain, so the first reason found is the one reported, and the folder is
    // emptied only when none applies.
    if (std::optional<std::string> refused = BuildFolderName::refusal(
            *folderName, source ? std::optional<std::string_view>(*source) : std::nullopt)) {
        failure = *refused;
    } else if (std::optional<std::string> step = stepSwitchedOff(*project)) {
        failure =
            "the build step \u201c" + *step +
            "\u201d is switched off until you approve its script in the Build Steps pane, so nothing was "
            "removed.";
    } else if (std::optional<std::string> why =
                   reasonNotToEmpty(fs::path(*rootPath) / *folderName, fs::path(*rootPath), settings)) {
        failure = *why;
    } else {
        // The normalized name is dereferenced without a test, so this counts on refusal() above
        // turning away any name for which normalizedInside() gives nothing.
        Emptied emptied =
            emptyBuildFolder(*rootPath, *BuildFolderName::normalizedInside(*folderName),
                             ProjectSettingValues::gitIgnoreBuildFolder(*settings), ownOutputsOf(*project));
        failure = std::move(emptied.failure);
        // Files left in place are a warning and not a failure, so the build goes on. This message
        // wins even if other files were moved to the trash.
        if (failure.empty() && !emptied.leftInPlace.empty()) {
            std::string listed;
            for (const std::string& path : emptied.leftInPlace) listed += "\n" + path;
            logMessage(
                "Cleaned Build Folder",
                "Removed the old outputs from the Build Folder. There is no trash to move the other files "
                "and folders in it to, so they stay where they are:" +
                    listed,
                name, LPCompilerResultType::warning, false, false);
            return;
        }
        // When nothing was moved, the message leaves the trash out; with 3 files moved, the last
        // message below is used instead.
        if (failure.empty() && emptied.movedToTrash == 0) {
            logMessage("Cleaned Build Folder", "Removed the old outputs from the Build Folder.", name,
                       LPCompilerResultType::success, false, false);
            return;
        }
    }
    if (!failure.empty()) {
        group.setAbortProcessing(true);
        logMessage("Cleaning Failed",
                   "An error occurred while attempting to clean the Build Folder (items in that folder may "
                   "be in use "
                   "by another app, preventing them from being deleted): " +
                       failure,
                   name, LPCompilerResultType::error, false, false);
        return;
    }
    logMessage("Cleaned Build Folder", "Moved all old files and folders from the Build Folder to the Trash.",
               name, LPCompilerResultType::success, false, false);
}

namespace {

bool belongsTo(const BuildTaskGroup& group, const std::string& projectRootPath) {
    LPProject* project = group.associatedProject();
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    auto path = root ? root->inputFullPath() : std::nullopt;
    // The paths are compared as plain strings, so the caller must spell the root as the model
    // does. A group without a project or root path belongs to none.
    return path && *path == projectRootPath;
}

}  // namespace

void TaskGroupRunner::forgetProject(const LPProject* project) {
    if (!project) return;
    // Has the groups let go of the project that is leaving, finished ones that still wait for
    // their removal included.
    for (const auto& group : activeTaskGroups_)
        if (group->associatedProject() == project) group->forgetProject();
}

bool TaskGroupRunner::hasRunningTaskGroups() const {
    return std::any_of(activeTaskGroups_.begin(), activeTaskGroups_.end(),
                       [](const auto& group) { return !group->hasFinished(); });
}

bool TaskGroupRunner::isOutputPathOfRunningGroup(const std::string& path) const {
    // The quick lookup settles most paths. A hit is not enough, because a finished group's paths
    // stay entered until it is removed, so the groups are then asked one by one.
    if (!isActiveOutputPath(path)) return false;
    return std::any_of(activeTaskGroups_.begin(), activeTaskGroups_.end(), [&](const auto& group) {
        return !group->hasFinished() && group->associatedOutputPaths().count(path) > 0;
    });
}

bool TaskGroupRunner::hasRunningTaskGroups(const std::string& projectRootPath) const {
    return std::any_of(activeTaskGroups_.begin(), activeTaskGroups_.end(), [&](const auto& group) {
        return !group->hasFinished() && belongsTo(*group, projectRootPath);
    });
}

void TaskGroupRunner::logMessage(const std::string& title, const std::string& message,
                                 const std::string& projectName, LPCompilerResultType type,
                                 bool bringLogForward, bool beep) {
    // Tested first, so that no entry is made when there is nobody to hand it to.
    if (!hooks_.logAppMessage) return;
    auto entry = makeLogNode<AppMessageEntry>(title, message, projectName);
    entry->setResultType(type);
    hooks_.logAppMessage(entry, bringLogForward, beep);
}

}  // namespace pelorin
