/*
 * Keeps the books of a batch of projects being added or refreshed. A begin method marks the queue
 * busy and sets the expected total, each project then reports its end, and the report that reaches
 * the total runs finishBatch, which saves, frees the queue and serves what waited. Cancelling
 * takes another way out through finishCancelling, which undoes the same state. Between those
 * points, item IDs noted per project feed the automatic builds that follow a refresh.
 */
#include "model/ProjectBatchSteps.h"

#include <algorithm>
#include <any>
#include <filesystem>
#include <optional>
#include <set>

#include "model/ApplicationLink.h"
#include "model/ConfigFileSync.h"
#include "model/Entities.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "model/ProjectGroups.h"
#include "model/ProjectLifecycle.h"
#include "model/ProjectSettingValues.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/store/ObjectContext.h"
#include "shared/LPConstants.h"

namespace pelorin {

namespace {

// Null counts as no framework; finishBatch relies on this when the last project of a batch failed.
bool isFramework(const LPProject* project) { return project && project->isKindOf(LPFramework::entityName()); }

}  // namespace

// ---------------------------------------------------------------- adding

void ProjectBatchSteps::beginAdding(std::size_t count, bool asFramework) {
    // While this is set, beginRefresh queues its projects instead of starting a second batch over
    // these counters.
    c_.queue().setBusy(true);
    currentBatchIsFrameworkAdd_ = asFramework;
    numberOfProjectsProcessed_ = 0;
    numberOfProjectsToProcess_ = static_cast<std::int64_t>(count);
    // One project gives "Adding Project...", three frameworks give "Adding Frameworks...".
    std::string text = std::string("Adding ") + (asFramework ? "Framework" : "Project") + (count == 1 ? "..." : "s...");
    c_.app().showCancellableSpinnerMessage(text);
}

bool ProjectBatchSteps::userApprovesReplacing(const std::string& message, const std::string& details) {
    const LPNestedProjectResolution resolution = c_.nestedProjectResolution();
    // A stored choice answers without asking: replace gives true, any other choice but ask gives
    // false.
    if (resolution != LPNestedProjectResolution::ask) return resolution == LPNestedProjectResolution::replace;
    auto bridge = c_.appBridge();
    if (!bridge) {
        c_.log("Suppressed question (no application): " + message + " — " + details + " Answered: Cancel.");
        return false;
    }
    ModelAlert alert;
    alert.messageText = message;
    alert.informativeText = details;
    alert.buttons = {"Cancel", "Add Project"};
    // Cancel is the first button, so the first-button code means no and any other answer approves.
    return bridge->runModalAlert(alert) != kAlertFirstButtonReturn;
}

void ProjectBatchSteps::replaceProjects(const std::vector<LPProject*>& projects) {
    if (projects.empty()) return;
    // The counts, the save and the trees follow once after the loop, not once per removed project.
    for (LPProject* p : projects) c_.lifecycle().removeNow(p, false);
    c_.groups().updateProjectCounts();
    c_.contexts().saveDataToDisk();
    c_.app().rearrangeProjectAndFileTrees();
}

void ProjectBatchSteps::reportAddFailure(const std::string& path, const std::string& noun,
                                         const std::string& reason) {
    c_.app().presentIndexingAlert("Cannot add \"" + lastPathComponent(path) + "\" as a " + noun, reason, false);
    // A project that could not be added still counts as processed, or the batch would never reach
    // its total and the queue would stay busy.
    countWithoutProject(false);
}

void ProjectBatchSteps::countWithoutProject(bool wasRefresh) {
    ++numberOfProjectsProcessed_;
    c_.groups().updateProjectCounts();
    // After a cancel both counters are 0, so a late report makes this 1 against 0 and does not
    // finish a batch that has already been closed.
    if (numberOfProjectsProcessed_ != 0 && numberOfProjectsProcessed_ == numberOfProjectsToProcess_)
        finishBatch(nullptr, false, wasRefresh);
}

void ProjectBatchSteps::didFinishProcessing(LPProject* project, bool successfully, bool wasRefresh,
                                            std::vector<std::int64_t> found) {
    ++numberOfProjectsProcessed_;
    c_.groups().updateProjectCounts();
    // Read up front, because the ID is needed again after the builds below; 0 stands for no
    // project.
    const std::int64_t projectID = project ? project->objectID() : 0;
    if (project && !found.empty()) foundByRefresh_[projectID] = std::move(found);
    if (project && !project->isDeleted()) {
        LPProjectRootFolder* root = project->rootFolder();
        // An unset valid or enabled flag counts as false. A project that fails this test after a
        // refresh has its watch stopped, while one just added is left alone.
        if (root && root->valid().value_or(false) && project->enabled().value_or(false))
            c_.app().startWatchingFolder(root->inputFullPath());
        else if (wasRefresh)
            c_.app().stopWatchingFolder(ModelLookups::rootPath(project));
    }
    // The found IDs must be in the map by now, since this call reads them there. They are erased
    // after both builds, so a later run does not build them again.
    autoBuildAnythingFound(project, wasRefresh);
    if (wasRefresh) buildRenamedItems(project);
    foundByRefresh_.erase(projectID);
    if (numberOfProjectsProcessed_ != 0 && numberOfProjectsProcessed_ == numberOfProjectsToProcess_)
        finishBatch(project, successfully, wasRefresh);
}

void ProjectBatchSteps::noteRenamedItem(const LPProject& project, std::int64_t item) {
    std::vector<std::int64_t>& waiting = renamed_[project.objectID()];
    // An item renamed twice before the next refresh is listed once, in the place of its first
    // rename.
    if (std::find(waiting.begin(), waiting.end(), item) == waiting.end()) waiting.push_back(item);
}

void ProjectBatchSteps::buildRenamedItems(LPProject* project) {
    if (!project || project->isDeleted()) return;
    auto it = renamed_.find(project->objectID());
    ObjectContext* main = c_.contexts().mainContextIfOpen();
    if (it == renamed_.end() || !main) return;
    std::vector<LPFilesystemItem*> followed;
    std::vector<std::int64_t> waiting;
    for (std::int64_t id : it->second) {
        auto* item = main->objectWithID<LPFilesystemItem>(id);
        // Items deleted or moved to another project go into neither list and so are forgotten.
        if (!item || item->isDeleted() || item->parentProject() != project) continue;
        // A refresh that began before the rename has not followed it: the
        // item waits for the next.
        std::error_code ec;
        // symlink_status looks at the link itself, so a link with a missing target still counts as
        // present, and the error code overload reports failures without throwing.
        const std::optional<std::string> path = item->inputFullPath();
        if (path &&
            std::filesystem::symlink_status(*path, ec).type() != std::filesystem::file_type::not_found)
            followed.push_back(item);
        else
            waiting.push_back(id);
    }
    // With three noted items, one deleted, one present on disk and one not yet there, the list
    // keeps just the last. It is settled before the importers are built, so the iterator is not
    // used after that call.
    if (waiting.empty())
        renamed_.erase(it);
    else
        it->second = std::move(waiting);
    if (!followed.empty()) c_.app().buildImportersOf(followed);
}

std::vector<std::int64_t> ProjectBatchSteps::itemsFoundByRefresh(const LPProject& project) const {
    // Hands out a copy, so the caller can keep it while the map entry is replaced or erased.
    auto it = foundByRefresh_.find(project.objectID());
    return it == foundByRefresh_.end() ? std::vector<std::int64_t>{} : it->second;
}

void ProjectBatchSteps::autoBuildAnythingFound(LPProject* project, bool wasRefresh, bool arrivedWhileWatched) {
    if (!project || project->isDeleted()) return;
    // Items still on the project's list (a run that ended before it took
    // them) and those the refresh took off it.
    std::vector<LPFilesystemItem*> items = project->itemsToProcessAfterRefreshing().toVector();
    // The list is emptied even when nothing will be built, so its items do not turn up in a later
    // run. The vector is a snapshot, which makes removal during the loop possible.
    for (LPFilesystemItem* item : items) project->removeItemsToProcessAfterRefreshingObject(item);
    // Items a refresh found are built while the build folder is in use, once
    // the refresh after the start has passed; files that arrive while the
    // project is watched are built as they come, as a save builds them.
    LPProjectSettings* settings = project->settings();
    const bool build = wasRefresh && settings && ProjectSettingValues::autoBuildNewItems(*settings) &&
                       (arrivedWhileWatched ||
                        (!skipAutoBuildAfterRefresh_ && settings->buildFolderActive().value_or(false)));
    // What the refresh found is looked up only when it is to be built.
    if (!build) return;
    ObjectContext* main = c_.contexts().mainContextIfOpen();
    if (auto it = foundByRefresh_.find(project->objectID()); it != foundByRefresh_.end() && main) {
        // Keeps an item that is both on the list and among the found IDs from being built twice:
        // list A with found A and B gives A, B.
        const std::set<LPFilesystemItem*> listed(items.begin(), items.end());
        for (std::int64_t id : it->second) {
            LPFilesystemItem* item = main->objectWithID<LPFilesystemItem>(id);
            if (item && !item->isDeleted() && !listed.count(item)) items.push_back(item);
        }
    }
    if (!items.empty()) {
        std::vector<ManagedObject*> objects(items.begin(), items.end());
        c_.app().autoBuildItemsFound(objects);
    }
}

void ProjectBatchSteps::autoBuildInsertedItems(LPProject* project, std::vector<std::int64_t> found) {
    if (!project || found.empty()) return;
    const std::int64_t projectID = project->objectID();
    // Beside what a refresh under way found, if any.
    std::vector<std::int64_t> earlier = itemsFoundByRefresh(*project);
    // autoBuildAnythingFound takes its IDs from the map, so the new ones stand in for the earlier
    // ones during the call. With 7 noted and 9 arriving, only 9 is looked up, and 7 is put back
    // afterwards.
    foundByRefresh_[projectID] = std::move(found);
    // The first true passes the refresh condition; the second lifts the need for an active build
    // folder.
    autoBuildAnythingFound(project, true, true);
    if (earlier.empty())
        foundByRefresh_.erase(projectID);
    else
        foundByRefresh_[projectID] = std::move(earlier);
}

void ProjectBatchSteps::finishBatch(LPProject* lastProject, bool successfully, bool wasRefresh) {
    if (wasRefresh) {
        if (auto bridge = c_.appBridge()) bridge->endRefreshHolds();
        // Cleared at the end of the whole refresh, so the skip covers all its projects and not
        // just the first to report.
        skipAutoBuildAfterRefresh_ = false;
        c_.app().finishSpinner("Refresh complete");
        NotificationCenter::defaultCenter().post(ModelController::FinishedRefreshingNotification, &c_);
    } else {
        if (auto bridge = c_.appBridge()) bridge->endRefreshHolds();
        c_.app().dismissSpinnerImmediately();
        // A batch whose last report was a failure posts no notification, even if earlier projects
        // were added.
        if (lastProject && successfully)
            NotificationCenter::defaultCenter().post(
                ModelController::FinishedAddingProjectsNotification, &c_,
                {{ModelController::lastProjectAddedKey, std::any(lastProject)}});
    }
    c_.contexts().saveDataToDisk();
    // Saved and discarded while the queue is still busy, before a waiting request can start new
    // work.
    c_.contexts().discardBackgroundContext();
    c_.queue().setCanAbortQueue(false);
    c_.queue().setBusy(false);
    c_.configFiles().setSyncAttributeChangesToProjectSettingsFile(true);
    // Must be read before the flag is reset below. The flag covers a framework batch whose last
    // project failed, where lastProject is null.
    const bool refreshEverything = !wasRefresh && (isFramework(lastProject) || currentBatchIsFrameworkAdd_);
    currentBatchIsFrameworkAdd_ = false;
    if (refreshEverything) {
        c_.queue().refreshAllProjectsAndFrameworks(&c_);
        // Nothing to refresh: the queue is served here instead of at the
        // end of a refresh that never began.
        if (!c_.queue().isBusy()) c_.queue().processBusyQueue();
    } else {
        c_.queue().processBusyQueue();
    }
}

// ---------------------------------------------------------------- refreshing

std::vector<LPProject*> ProjectBatchSteps::beginRefresh(std::vector<LPProject*> projects, const std::string& text) {
    // The result is what the caller has to refresh; an empty one means that no refresh was begun
    // here.
    projects.erase(std::remove(projects.begin(), projects.end(), nullptr), projects.end());
    if (projects.empty()) return {};
    if (c_.queue().isBusy()) {
        c_.queue().refreshProjectsOrFrameworks(projects);  // queues
        return {};
    }
    if (LPProject* building = c_.app().projectCurrentlyBuilding()) {
        if (std::find(projects.begin(), projects.end(), building) != projects.end()) {
            c_.log("Removing project '" + building->displayValue().value_or("") +
                   "' from refresh, because it is actively building.");
            // The total is taken from what remains: three projects with one building give a total
            // of 2, and the skipped one does not report.
            projects.erase(std::remove(projects.begin(), projects.end(), building), projects.end());
            if (projects.empty()) {
                didFinishProcessing(building, true, true, {});
                return {};
            }
        }
    }
    c_.app().showSpinnerMessage(text);
    NotificationCenter::defaultCenter().post(ModelController::StartedRefreshingNotification, &c_);
    c_.app().captureAnyTextEditInProgress();
    // Edits made before the refresh (that text edit among them) are
    // announced now, while they still mark their projects as edits made
    // before it.
    if (ObjectContext* main = c_.contexts().mainContext()) main->processPendingChanges();
    c_.queue().setBusy(true);
    // The refresh reads the configuration files back: the writes asked for
    // before it are on disk first.
    c_.configFiles().waitForSettingsFileWrites();
    c_.configFiles().setSyncAttributeChangesToProjectSettingsFile(false);
    numberOfProjectsToProcess_ = static_cast<std::int64_t>(projects.size());
    numberOfProjectsProcessed_ = 0;
    // What is saved while the folders are read is acted on once each is
    // watched again.
    if (auto bridge = c_.appBridge())
        for (LPProject* p : projects)
            if (std::optional<std::string> path = ModelLookups::rootPath(p)) bridge->holdChangesDuringRefresh(*path);
    // Frameworks go first, with the given order kept inside both groups: P1, F1, P2, F2 becomes
    // F1, F2, P1, P2.
    std::stable_partition(projects.begin(), projects.end(), [](LPProject* p) { return isFramework(p); });
    return projects;
}

// ---------------------------------------------------------------- cancelling

void ProjectBatchSteps::cancelSpinnerItem(const ModelSpinnerItem& item) {
    // Compared by address, so a cancel from an item other than the current spinner's has no
    // effect.
    if (&item != &c_.app().spinnerItem() || !c_.queue().canAbortQueue()) return;
    if (!c_.contexts().workContext()) return;
    c_.app().showSpinnerMessage("Canceling...");
    // Runs behind the block that is being stopped and the blocks that will
    // now do nothing.
    c_.performInBackground([](ObjectContext&, const ModelController::Ref& r) {
        // The background block waits until the main thread has finished cleaning up, so nothing
        // queued behind it runs before that.
        r.onMainAndWait([](ModelController& c) { c.batches().finishCancelling(); });
    });
    // Stays set until finishCancelling clears it, which happens after the blocks ahead of it have
    // had their turn.
    c_.queue().setShouldAbortQueue(true);
}

void ProjectBatchSteps::finishCancelling() {
    if (auto bridge = c_.appBridge()) bridge->endRefreshHolds();
    // Zero totals keep reports that still come in from ending the batch a second time.
    numberOfProjectsProcessed_ = 0;
    numberOfProjectsToProcess_ = 0;
    c_.contexts().saveDataToDisk();
    c_.app().dismissSpinnerImmediately();
    c_.app().rearrangeProjectAndFileTrees();
    c_.contexts().discardBackgroundContext();
    // Cleared before the queue is served again, or the waiting requests would meet the abort meant
    // for this batch.
    c_.queue().setShouldAbortQueue(false);
    c_.queue().setCanAbortQueue(false);
    currentBatchIsFrameworkAdd_ = false;
    c_.queue().setBusy(false);
    // beginRefresh turned this off; without turning it on here, edits made after a cancelled
    // refresh would not reach the configuration file.
    c_.configFiles().setSyncAttributeChangesToProjectSettingsFile(true);
    // Comes last, because a waiting request may start a new batch that sets the busy flag and the
    // counters anew.
    c_.queue().processBusyQueue();
}

}  // namespace pelorin
