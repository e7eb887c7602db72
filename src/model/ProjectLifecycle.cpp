/*
 * Switches projects on and off and takes projects or single items out of the model. Switching is
 * refused with false while the queue is busy, whereas removing a project from the main context
 * waits until the queue is idle. A project's removal is announced before the object is deleted,
 * because observers and the folder watch need its path while it can still be read. Counting,
 * saving and rearranging the trees come last, and only when the caller asks for them.
 */
#include "model/ProjectLifecycle.h"

#include <any>
#include <stdexcept>

#include "model/ApplicationLink.h"
#include "model/ConfigFileSync.h"
#include "model/Entities.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "model/ProjectGroups.h"
#include "platform/NotificationCenter.h"
#include "platform/store/ObjectContext.h"

namespace pelorin {

// Busy is tested first, so during a batch even a null or already enabled project gives false;
// otherwise those give true with nothing done.
bool ProjectLifecycle::enableProject(LPProject* project) {
    if (c_.queue().isBusy()) return false;
    if (!project || project->enabled().value_or(false)) return true;
    c_.configFiles().willChangeNonsyncingAttribute(project);
    project->setEnabled(true);
    c_.queue().refreshProjectsOrFrameworks({project});
    NotificationCenter::defaultCenter().post(ModelController::DidChangeEnabledStateOnProject, &c_,
                                             {{"project", std::any(project)}});
    return true;
}

bool ProjectLifecycle::disableProject(LPProject* project) {
    if (c_.queue().isBusy()) return false;
    if (!project) return true;
    // Held busy until the end of the method; a return added in between would have to clear it as
    // well.
    c_.queue().setBusy(true);
    if (project->enabled().value_or(false)) {
        ConfigFileSync& files = c_.configFiles();
        // A settings rewrite still waiting is written now, before the project is switched off. It
        // leaves the queue first, so that it is not written a second time.
        if (files.isProjectAwaitingSettingsFileRewrite(project)) {
            files.forgetQueuedSettingsFileRewrite(project);
            files.exportSettingsFile(project);
        }
        files.willChangeNonsyncingAttribute(project);
        project->setEnabled(false);
        c_.app().stopWatchingFolder(ModelLookups::rootPath(project));
        NotificationCenter::defaultCenter().post(ModelController::DidChangeEnabledStateOnProject, &c_,
                                                 {{"project", std::any(project)}});
    }
    c_.queue().setBusy(false);
    return true;
}

void ProjectLifecycle::remove(LPProject* project, bool thenSaveAndRebuild) {
    if (!project) return;
    if (c_.queue().isBusy()) {
        // A running batch may be working on this project in the work
        // context: the removal waits for the batch to end, and finds the
        // project again by its identifier then.
        std::int64_t id = project->objectID();
        ObjectContext* context = project->context();
        // Only an object of the main context can wait, as the identifier is looked up there later.
        if (context != c_.contexts().mainContextIfOpen()) {
            c_.log("LPModelController refused to remove a project because it was indexing. The caller should have "
                   "awaited -waitUntilIdle() first.");
            return;
        }
        // Captures the controller's reference and the identifier instead of pointers, since either
        // object may be gone when the queue falls idle. It calls remove again and not removeNow,
        // so a queue that is busy once more makes it wait again.
        c_.queue().whenIdle([r = c_.ref(), id, thenSaveAndRebuild] {
            ModelController* self = r.controllerForWorkQueue();
            ObjectContext* main = self ? self->contexts().mainContextIfOpen() : nullptr;
            if (!main) return;
            LPProject* p = main->objectWithID<LPProject>(id);
            if (p && !p->isDeleted()) self->lifecycle().remove(p, thenSaveAndRebuild);
        });
        return;
    }
    removeNow(project, thenSaveAndRebuild);
}

void ProjectLifecycle::removeNow(LPProject* project, bool thenSaveAndRebuild) {
    if (!project) return;
    // Has to come before deleteObject: it reads the root path from the project and hands the
    // project itself to observers.
    announceRemovalAndStopWatching(project);
    ObjectContext* context = project->context();
    if (!context) {
        c_.app().rearrangeProjectAndFileTrees();
        return;
    }
    context->deleteObject(project);
    context->processPendingChanges();
    // With false, the counts, the save and the trees are left to the caller, who can then do them
    // once after several removals.
    if (!thenSaveAndRebuild) return;
    c_.groups().updateProjectCounts();
    c_.contexts().saveDataToDisk();
    c_.app().rearrangeProjectAndFileTrees();
}

void ProjectLifecycle::announceRemovalAndStopWatching(LPProject* project) {
    if (!project) return;
    std::string path = ModelLookups::rootPath(project).value_or("");
    NotificationCenter::defaultCenter().post(
        ModelController::WillRemoveProjectOrFrameworkNotification, &c_,
        {{"project", std::any(project)}, {"rootFolderPath", std::any(path)}});
    if (auto bridge = c_.appBridge()) bridge->stopWatchingFolders({path});
    // Drops the waiting settings rewrite, so that none is left queued for a project about to be
    // deleted.
    c_.configFiles().forgetQueuedSettingsFileRewrite(project);
}

// Makes the announcement only; the deletion is left to the caller. It takes an identifier because
// the lookup is done in the main context on the main loop, and it waits for that, so observers
// have been told by the time it returns.
void ProjectLifecycle::prepareToRemoveProject(std::int64_t objectID) {
    auto work = [r = c_.ref(), objectID] {
        ModelController* self = r.controllerForWorkQueue();
        ObjectContext* main = self ? self->contexts().mainContextIfOpen() : nullptr;
        if (!main) return;
        if (LPProject* p = main->objectWithID<LPProject>(objectID))
            self->lifecycle().announceRemovalAndStopWatching(p);
    };
    try {
        MainLoop::postAndWait(work);
    } catch (const std::runtime_error&) {
    }
}

// The first item decides the context: if it is null or has none, nothing is removed, and items of
// another context are skipped. Nothing is announced or saved here.
void ProjectLifecycle::removeFilesystemItems(const std::vector<LPFilesystemItem*>& items) {
    if (items.empty() || !items.front()) return;
    ObjectContext* context = items.front()->context();
    if (!context) return;
    for (LPFilesystemItem* item : items)
        if (item && item->context() == context) context->deleteObject(item);
    context->processPendingChanges();
}

}  // namespace pelorin
