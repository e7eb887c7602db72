#include "pipeline/ChangedFileBuilds.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>

#include "indexing/ImportLinker.h"
#include "indexing/ItemValidation.h"
#include "log/AppMessageEntry.h"
#include "model/Entities.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/CompilerListener.h"
#include "pipeline/FolderWatch.h"
#include "pipeline/ImportGraphWalks.h"
#include "pipeline/TaskGroupExecution.h"
#include "pipeline/TaskGroupRunner.h"
#include "platform/FileStamp.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "shared/DefaultsKeys.h"
#include "shared/LPConstants.h"

namespace pelorin {

namespace {

LPFile* asFile(LPFilesystemItem* item) {
    return item && item->isKindOf(LPFile::entityName()) ? static_cast<LPFile*>(item) : nullptr;
}

void addFilesBelow(LPFolder* folder, std::vector<LPFile*>& files) {
    for (LPFilesystemItem* child : folder->childItems()) {
        if (LPFile* file = asFile(child)) {
            files.push_back(file);
        } else if (child && child->isKindOf(LPFolder::entityName())) {
            auto* sub = static_cast<LPFolder*>(child);
            if (sub->shouldIndex().value_or(false)) addFilesBelow(sub, files);
        }
    }
}

}  // namespace

ChangedFileBuilds::ChangedFileBuilds(ModelController& modelController, TaskGroupExecution& execution,
                                     const FolderWatch& watch, CompilerListener* const& listener,
                                     BrowserRefreshListener* const& refreshListener,
                                     LivenessToken::Watch alive)
    : modelController_(modelController),
      execution_(execution),
      watch_(watch),
      listener_(listener),
      refreshListener_(refreshListener),
      alive_(std::move(alive)) {}

bool ChangedFileBuilds::isWaiting(const LPFile& file) const {
    return busyQueue_.count(file.objectID()) || deferredUntilGroupEnds_.count(file.objectID()) ||
           waitingForQuiet_.count(file.objectID());
}

void ChangedFileBuilds::changeAskedForInFiles(const std::vector<LPFile*>& files) {
    for (LPFile* file : files)
        if (file) quietRounds_.insert(file->objectID());
    changeNoticedInFiles(files);
    quietRounds_.clear();
}

void ChangedFileBuilds::autoBuildItemsAffectedDuringProjectRefresh(
    const std::vector<LPFilesystemItem*>& items) {
    std::vector<LPFile*> files;
    for (LPFilesystemItem* item : items) {
        if (LPFile* file = asFile(item)) {
            files.push_back(file);
        } else if (item && item->isKindOf(LPFolder::entityName())) {
            auto* folder = static_cast<LPFolder*>(item);
            if (folder->shouldIndex().value_or(false)) addFilesBelow(folder, files);
        }
    }
    changeNoticedInFiles(files);
}

void ChangedFileBuilds::buildImportersOf(const std::vector<LPFilesystemItem*>& items) {
    std::vector<LPFile*> files;
    for (LPFilesystemItem* item : items) {
        if (LPFile* file = asFile(item)) {
            files.push_back(file);
        } else if (item && item->isKindOf(LPFolder::entityName())) {
            auto* folder = static_cast<LPFolder*>(item);
            if (folder->shouldIndex().value_or(false)) addFilesBelow(folder, files);
        }
    }
    std::vector<LPFile*> importers;
    std::set<LPFile*> seen(files.begin(), files.end());
    for (LPFile* file : files)
        if (file && execution_.takeFileThatLeftItsPlace(*file)) importers.push_back(file);
    for (LPFile* file : files)
        for (LPFile* importer : ImportGraphWalks::filesThatImport(file).files)
            if (seen.insert(importer).second) importers.push_back(importer);
    changeNoticedInFiles(importers);
}

void ChangedFileBuilds::changeNoticedInFiles(const std::vector<LPFile*>& files) {
    std::vector<LPFile*> kept;
    for (LPFile* file : files)
        if (file && !file->isDeleted() && file->context() && file->parentProject()) kept.push_back(file);
    if (kept.empty()) return;
    if (modelController_.queue().isBusy()) {
        for (LPFile* file : kept) busyQueue_.insert(file->objectID());
        return;
    }
    // Every saved file has its imports relinked now, whether it is built
    // or not: what it newly imports takes the action of an imported file at
    // once, and its importers are found from its current statements (a
    // build relinks once more when it starts the file, unless it starts it
    // right away, below; a deferred file's rebuild does not, as nothing
    // changed since, or its change would have been noticed anew).
    std::unordered_set<const LPFile*> linked;
    for (LPFile* file : kept) {
        // A saved picture's sizes follow what was written (one first indexed
        // empty takes its initial size now).
        const LPFileType type = file->fileType().value_or(LPFileTypeNone);
        if (hasAnyFileType(type, LPFileTypeMaskImage))
            if (const std::optional<std::string> input = file->inputFullPath())
                FilesystemIndexer::updateCurrentSize(file, type, *input);
        if (ImportLinker::importLanguageOf(file) == LPFileTypeNone) continue;
        const bool linkedAlready =
            rebuildingNow_.count(file->objectID()) && linkedWhenDeferred_.count(file->objectID());
        if (!linkedAlready) ImportLinker::linkImportsBeforeCompiling(file);
        linked.insert(file);
    }

    std::vector<LPFilesystemItem*> toBuild;
    std::set<LPFilesystemItem*> inBuild;
    // What changed that builds each file (a change made while the file was
    // not building, when there is one), for the files whose builds restart
    // themselves.
    struct Trigger {
        std::string path;
        std::int64_t modified = 0;
        bool whileBuilding = false;
    };
    std::map<LPFile*, Trigger> triggers;
    std::optional<Trigger> trigger;
    const std::int64_t now = SelfRestartingBuilds::now();
    auto build = [&](LPFile* file) {
        if (!file || file->isDeleted()) return;
        if (trigger) {
            const std::optional<std::string> input = file->inputFullPath();
            Trigger mine = *trigger;
            mine.whileBuilding = input && selfRestarting_.changedWhileBuilding(*input, mine.modified, now);
            auto [found, added] = triggers.emplace(file, mine);
            if (!added && found->second.whileBuilding && !mine.whileBuilding) found->second = mine;
        }
        if (inBuild.insert(file).second) toBuild.push_back(file);
    };
    std::vector<LPFile*> otherProjects;
    std::vector<std::string> considered;
    bool injectionAllowed = true;
    bool somethingConsidered = false;
    LPProject* project = nullptr;
    bool projectUsesTailwind = false;

    for (LPFile* file : kept) {
        if (!project) {
            project = file->parentProject();
            projectUsesTailwind = project->usesSpecialToolsMaskHas(ProjectUse::tailwindImport) ||
                                  project->usesSpecialToolsMaskHas(ProjectUse::tailwindJIT);
            // The sidebar follows the project whose files changed, when the
            // user asked for that and something is selected.
            auto bridge = modelController_.appBridge();
            if (bridge && modelController_.contexts().userDefaults().boolForKey(
                              DefaultsKeys::autoSwitchSelectedProject)) {
                LPProject* selected = bridge->selectedProjectOrFramework();
                if (selected && selected != project) bridge->selectProjectOrFramework(project);
            }
        } else if (file->parentProject() != project) {
            otherProjects.push_back(file);
            continue;
        }
        const LPFileType type = file->fileType().value_or(LPFileTypeNotYetKnown);
        const bool script = type == LPFileTypeJavaScript || type == LPFileTypeTypeScript;
        trigger.reset();
        if (file->createdByFile()) {
            // An output of the build itself: only what imports it is built.
            ImportGraphWalks::Importers importers = ImportGraphWalks::filesThatImport(file);
            if (importers.loops.empty() || script) {
                for (LPFile* importer : importers.files) build(importer);
            } else {
                reportImportLoop(file);
            }
            continue;
        }
        // A file built in place counts as written by its group for as long as
        // the group stays (its rebuild then passes over what the group left);
        // any other file only while the group runs.
        if (std::optional<std::string> output = file->outputFullPath();
            output &&
            (file->inputFullPath() == output ? execution_.runner().isActiveOutputPath(*output)
                                             : execution_.runner().isOutputPathOfRunningGroup(*output)) &&
            !rebuildingNow_.count(file->objectID())) {
            // A running group writes its output: the file changed again after
            // its build started, so it is built once more when that group has
            // finished. The run of the old content is no longer wanted: it
            // ends now rather than when its tool does (a tool that hangs would
            // hold the new content back until its time limit). A file built
            // in place (an optimised image) is the run's own write. Pages
            // hear of it once, when its next build ends: now they would only
            // fetch again what they already show.
            if (file->inputFullPath() != output) execution_.stopRunsOf(*file);
            deferredUntilGroupEnds_.insert(file->objectID());
            if (linked.count(file)) linkedWhenDeferred_.insert(file->objectID());
            continue;
        }
        if (const std::optional<std::string> input = file->inputFullPath())
            trigger = Trigger{*input, FileStamp::of(*input, FileStamp::Links::follow).modified};
        if (file->outputActionOr(OutputAction::ignore) != OutputAction::ignore) build(file);
        ImportGraphWalks::Importers importers = ImportGraphWalks::filesThatImport(file);
        if (!importers.loops.empty() && !script) {
            reportImportLoop(file);
            somethingConsidered = true;
            continue;
        }
        if (importers.files.empty()) {
            if (!isFileTypeAStylesheet(type)) injectionAllowed = false;
            importers.files = ImportGraphWalks::filesAffectedByUnlinkedFile(file, modelController_);
        }
        for (LPFile* importer : importers.files) build(importer);
        if (projectUsesTailwind) {
            if (isFileTypeAPage(type) || isFileTypeAScript(type) || type == LPFileTypeOther)
                for (LPFile* css : modelController_.allActiveCSSFilesThatImportTailwind(project)) build(css);
        }
        if (std::optional<std::string> path = file->inputFullPath()) considered.push_back(*path);
        somethingConsidered = true;
    }

    trigger.reset();
    // A file built again only because of what its own build wrote meanwhile
    // is one more round of a build that restarts itself.
    std::erase_if(toBuild, [&](LPFilesystemItem* item) {
        auto* file = static_cast<LPFile*>(item);
        const auto found = triggers.find(file);
        const std::optional<std::string> input = file->inputFullPath();
        if (found == triggers.end() || !input || quietRounds_.count(file->objectID())) return false;
        switch (selfRestarting_.rebuild(*input, found->second.path, found->second.modified, now)) {
            case SelfRestartingBuilds::Verdict::build:
                return false;
            case SelfRestartingBuilds::Verdict::wait:
                waitForQuiet(file);
                return true;
            case SelfRestartingBuilds::Verdict::stopNow:
                reportSelfRestartingBuild(file, found->second.path);
                return true;
            case SelfRestartingBuilds::Verdict::stopped:
                return true;
        }
        return false;
    });
    for (LPFilesystemItem* item : toBuild)
        if (const std::optional<std::string> input = item->inputFullPath())
            selfRestarting_.started(*input, now);

    if (!toBuild.empty()) {
        // What pages show is built first, before the rest starts: they are
        // restyled as soon as it is (the rest of the group keeps its order).
        std::size_t shown = 0;
        if (refreshListener_)
            shown = static_cast<std::size_t>(
                std::stable_partition(toBuild.begin(), toBuild.end(),
                                      [&](LPFilesystemItem* item) {
                                          std::optional<std::string> output = item->outputFullPath();
                                          return output && refreshListener_->pagesShowStylesheet(*output);
                                      }) -
                toBuild.begin());
        struct LinkedJustNow {
            TaskGroupExecution& execution;
            ~LinkedJustNow() { execution.setFilesLinkedJustNow(nullptr); }
        } linkedJustNow{execution_};
        execution_.setFilesLinkedJustNow(&linked);
        execution_.runner().makeAndExecuteTaskGroup(BuildTaskGroupType::processFiles, toBuild,
                                                    shown < toBuild.size() ? shown : 0);
    } else if (somethingConsidered && refreshListener_) {
        refreshListener_->changedFilesShouldReachBrowsers(considered, injectionAllowed);
    }
    if (!otherProjects.empty()) changeNoticedInFiles(otherProjects);
    // The group that wrote their outputs may have finished already (its
    // output paths stay marked for a moment after): nothing is left to wait
    // for.
    if (!deferredUntilGroupEnds_.empty()) {
        const auto& groups = execution_.runner().activeTaskGroups();
        const bool groupRunning = std::any_of(
            groups.begin(), groups.end(), [](const auto& group) { return !group->finalizationHasStarted(); });
        if (!groupRunning) postRebuildOfDeferredFiles();
    }
}

void ChangedFileBuilds::rebuildDeferredFiles() {
    if (deferredUntilGroupEnds_.empty()) return;
    ObjectContext* main = modelController_.contexts().mainContext();
    std::set<ObjectID> deferred;
    deferred.swap(deferredUntilGroupEnds_);
    if (!main) return;
    std::vector<LPFile*> files;
    // A file rewritten in place by the group (an optimised image) that is
    // still as the group left it did not change again.
    for (ObjectID id : deferred)
        if (LPFile* file = main->objectWithID<LPFile>(id))
            if (std::optional<std::string> input = file->inputFullPath();
                !input || file->outputFullPath() != input || !watch_.isAsABuildLeftIt(*input))
                files.push_back(file);
    // The group that wrote their outputs has ended; its output paths stay
    // marked a moment longer against the echo of its own writes, which is
    // no reason to pass these over.
    rebuildingNow_ = std::move(deferred);
    changeNoticedInFiles(files);
    for (ObjectID id : rebuildingNow_) linkedWhenDeferred_.erase(id);
    rebuildingNow_.clear();
}

void ChangedFileBuilds::reportImportLoop(LPFile* file) {
    LPProject* project = file->parentProject();
    std::shared_ptr<AppMessageEntry> entry = AppMessageEntry::resultWithTitle(
        file->inputAbbreviatedPath().value_or("Unknown File"),
        "The file \"" + file->inputFilename().value_or("Unknown File") +
            "\" changed and Pelorin attempted to determine which other files import it. However, during that "
            "process "
            "an infinite import loop was detected. You must fix this loop before compiling can continue.",
        project ? project->displayValue().value_or("Unknown Project") : "Unknown Project");
    entry->setResultType(LPCompilerResultType::error);
    if (listener_) listener_->logAppMessage(entry, true, true);
}

void ChangedFileBuilds::reportSelfRestartingBuild(LPFile* file, const std::string& written) {
    LPProject* project = file->parentProject();
    const std::optional<std::string> root =
        project && project->rootFolder() ? project->rootFolder()->inputFullPath() : std::nullopt;
    std::string shown = written;
    if (root && written.starts_with(*root + "/")) shown = written.substr(root->size() + 1);
    std::shared_ptr<AppMessageEntry> entry = AppMessageEntry::resultWithTitle(
        file->inputAbbreviatedPath().value_or("Unknown File"),
        "Pelorin stopped building \"" + file->inputFilename().value_or("Unknown File") +
            "\" again and again: its builds kept writing " + shown +
            " in the project while they ran, and each change started it anew, even once nothing else had "
            "changed for a while. Its tools (a plug-in, a configuration file) write into the project; it is "
            "built again at its next save.",
        project ? project->displayValue().value_or("Unknown Project") : "Unknown Project");
    entry->setResultType(LPCompilerResultType::error);
    if (listener_) listener_->logAppMessage(entry, true, false);
}

void ChangedFileBuilds::waitForQuiet(LPFile* file) {
    waitingForQuiet_.insert(file->objectID());
    // Two seconds after the last change put off.
    if (quietTimer_ && MainLoop::reschedule(*quietTimer_, kQuietDelay)) return;
    quietTimer_ = MainLoop::after(kQuietDelay, [alive = alive_, this] {
        if (alive) buildQuietRounds();
    });
}

void ChangedFileBuilds::buildQuietRounds() {
    quietTimer_.reset();
    ObjectContext* main = modelController_.contexts().mainContext();
    std::set<ObjectID> waiting;
    waiting.swap(waitingForQuiet_);
    if (!main) return;
    std::vector<LPFile*> files;
    const std::int64_t now = SelfRestartingBuilds::now();
    for (ObjectID id : waiting)
        if (LPFile* file = main->objectWithID<LPFile>(id))
            if (const std::optional<std::string> input = file->inputFullPath();
                input && selfRestarting_.quietRound(*input, now)) {
                files.push_back(file);
                quietRounds_.insert(id);
            }
    changeNoticedInFiles(files);
    quietRounds_.clear();
}

void ChangedFileBuilds::fileRunEnded(const std::string& inputPath) {
    selfRestarting_.ended(inputPath, SelfRestartingBuilds::now());
}

void ChangedFileBuilds::processBusyQueue() {
    if (busyQueue_.empty()) return;
    ObjectContext* main = modelController_.contexts().mainContext();
    std::set<ObjectID> queued;
    queued.swap(busyQueue_);
    if (!main) return;
    std::vector<LPFile*> files;
    for (ObjectID id : queued)
        if (LPFile* file = main->objectWithID<LPFile>(id)) files.push_back(file);
    changeNoticedInFiles(files);
}

void ChangedFileBuilds::taskGroupFinished() {
    if (!deferredUntilGroupEnds_.empty()) postRebuildOfDeferredFiles();
}

void ChangedFileBuilds::postRebuildOfDeferredFiles() {
    MainLoop::post([alive = alive_, this] {
        if (alive) rebuildDeferredFiles();
    });
}

}  // namespace pelorin
