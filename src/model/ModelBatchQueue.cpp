#include "model/ModelBatchQueue.h"

#include <algorithm>

#include "model/ConfigFileSync.h"
#include "model/Entities.h"
#include "model/FetchTemplates.h"
#include "model/IndexQueuePolicy.h"
#include "model/ModelBatchRunner.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "model/ProjectBatchSteps.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/store/ObjectContext.h"
#include "shared/LPConstants.h"

namespace pelorin {

ModelBatchQueue::ModelBatchQueue(ModelController& controller) : c_(controller) {}

ModelBatchQueue::~ModelBatchQueue() = default;

void ModelBatchQueue::whenIdle(std::function<void()> work) {
    if (!work) return;
    if (isIdle())
        work();
    else
        idleWaiters_.push_back(std::move(work));
}

void ModelBatchQueue::runIdleWaiters() {
    std::vector<std::function<void()>> waiters;
    waiters.swap(idleWaiters_);
    // A waiter may end the controller: the others are then dropped.
    const ModelController::Ref controller = c_.ref();
    for (auto& w : waiters) {
        if (!controller.controllerForWorkQueue()) return;
        w();
    }
}

std::function<bool()> ModelBatchQueue::cancellationTest() const {
    std::weak_ptr<ModelBatchAbort> weak = abort_;
    return [weak] {
        auto state = weak.lock();
        return !state || state->shouldAbort.load();
    };
}

void ModelBatchQueue::setBusy(bool busy) {
    const bool ended = busy_.get() && !busy;
    busy_.set(busy);
    if (!ended) return;
    // Requests queued and idle waiters registered while busy are served at
    // the end of a batch. Busy may also end without a batch (a guarded edit,
    // a configuration-file export, the window's own busy span): what came in
    // meanwhile is then served on a later turn, unless a batch has begun by
    // then. With nothing waiting that does nothing.
    MainLoop::post([ref = c_.ref()] {
        ModelController* c = ref.controllerForWorkQueue();
        if (c && !c->queue().isBusy()) c->queue().processBusyQueue();
    });
}

void ModelBatchQueue::beginBatch() {
    busy_.set(true);
    // A batch may read configuration files back: the writes asked for
    // before it are on disk first.
    c_.configFiles().waitForSettingsFileWrites();
}

void ModelBatchQueue::finishBatch() {
    c_.contexts().saveDataToDisk();
    c_.contexts().discardBackgroundContext();
    canAbortQueue_ = false;
    busy_.set(false);
    c_.configFiles().setSyncAttributeChangesToProjectSettingsFile(true);
    processBusyQueue();
}

std::vector<LPProject*> ModelBatchQueue::projectsForQueuedPaths(const std::vector<std::string>& paths) {
    std::vector<LPProject*> found;
    for (const std::string& path : paths)
        if (LPProject* p = ModelLookups::projectOrFramework(path, c_.contexts().mainContextIfOpen()))
            if (std::find(found.begin(), found.end(), p) == found.end()) found.push_back(p);
    return found;
}

void ModelBatchQueue::processBusyQueue() {
    std::vector<IndexQueuePolicy::Request> requests;
    requests.reserve(queue_.size());
    for (const ModelQueueItem& item : queue_)
        requests.push_back({item.action(), item.paths(), item.nameOfNotificationToPostWhenDone()});

    IndexQueuePolicy::Outcome outcome = IndexQueuePolicy::next(requests);
    using Kind = IndexQueuePolicy::Decision::Kind;
    if (outcome.decision.kind == Kind::nothing) {
        // What is left can never be acted on (requests without paths): it
        // would keep the controller from ever counting as idle.
        if (!queue_.empty()) {
            c_.log("LPModelController dropped " + std::to_string(queue_.size()) +
                   " queued request(s) that named nothing to work on.");
            queue_.clear();
        }
        runIdleWaiters();
        return;
    }
    queue_.clear();
    for (IndexQueuePolicy::Request& r : outcome.remaining)
        queue_.emplace_back(r.action, std::move(r.paths), std::move(r.notificationName));

    const IndexQueuePolicy::Decision& d = outcome.decision;
    switch (d.kind) {
        case Kind::addProjects:
            addNewProjects(d.paths, d.notificationName);
            break;
        case Kind::addFrameworks:
            addNewFrameworks(d.paths);
            break;
        case Kind::refreshProjects: {
            std::vector<LPProject*> projects = projectsForQueuedPaths(d.paths);
            if (projects.empty())
                processBusyQueue();
            else
                refreshProjectsOrFrameworks(projects);
            break;
        }
        case Kind::rewriteSettingsFiles:
            // Queued work after a batch may read the files back.
            c_.configFiles().rewriteProjectSettingsFilesForDirtyProjects();
            c_.configFiles().waitForSettingsFileWrites();
            processBusyQueue();
            break;
        case Kind::refreshEverything:
            refreshAllProjectsAndFrameworks(&c_);
            break;
        case Kind::nothing:
            break;
    }
}

void ModelBatchQueue::startBatchRequest(const std::function<void(ModelBatchRunner&)>& start) {
    if (std::shared_ptr<ModelBatchRunner> runner = c_.batchRunner()) {
        start(*runner);
        // A request that started no batch (nothing to refresh, everything
        // refused at once) must not hold up what waits behind it.
        if (!isBusy() && (!queue_.empty() || !idleWaiters_.empty())) processBusyQueue();
        return;
    }
    c_.log("LPModelController has no batch runner, so the request was not carried out.");
    processBusyQueue();
}

void ModelBatchQueue::addNewProjects(const std::vector<std::string>& paths,
                                     const std::optional<std::string>& notificationNameOnSuccess) {
    if (paths.empty()) return;
    if (isBusy()) {
        enqueue(ModelQueueItem(ModelQueueAction::addProjects, paths, notificationNameOnSuccess));
        return;
    }
    startBatchRequest([&](ModelBatchRunner& r) { r.addNewProjects(paths, notificationNameOnSuccess); });
}

void ModelBatchQueue::addNewFrameworks(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    if (isBusy()) {
        enqueue(ModelQueueItem(ModelQueueAction::addFrameworks, paths));
        return;
    }
    startBatchRequest([&](ModelBatchRunner& r) { r.addNewFrameworks(paths); });
}

void ModelBatchQueue::refreshProjectsOrFrameworks(const std::vector<LPProject*>& projects) {
    if (projects.empty()) return;
    if (isBusy()) {
        std::vector<std::string> paths;
        for (LPProject* p : projects) {
            LPProjectRootFolder* root = p ? p->rootFolder() : nullptr;
            if (std::optional<std::string> path = root ? root->inputFullPath() : std::nullopt)
                paths.push_back(*path);
        }
        enqueue(ModelQueueItem(ModelQueueAction::refreshProjects, std::move(paths)));
        return;
    }
    startBatchRequest([&](ModelBatchRunner& r) { r.refreshProjectsOrFrameworks(projects); });
}

void ModelBatchQueue::refreshAllProjectsAndFrameworks(const void* sender) {
    if (isBusy()) {
        if (sender == &c_) enqueue(ModelQueueItem(ModelQueueAction::refreshEverything, {}));
        return;
    }
    startBatchRequest([&](ModelBatchRunner& r) { r.refreshAllProjectsAndFrameworks(sender); });
}

void ModelBatchQueue::refreshProjectContainingPath(const std::string& path) {
    ObjectContext* main = c_.contexts().mainContext();
    if (!main) return;
    for (LPProject* p : FetchTemplates::allProjectsAndFrameworks(*main)) {
        std::optional<std::string> root = ModelLookups::rootPath(p);
        if (!root) continue;
        if (path != *root && !isPathAChildOfPath(path, *root)) continue;
        if (isBusy()) {
            enqueue(ModelQueueItem(ModelQueueAction::refreshProjects, {*root}));
            return;
        }
        std::string text = "Refreshing '" + p->displayValue().value_or("") + "'...";
        startBatchRequest([&](ModelBatchRunner& r) { r.refresh({p}, text); });
        return;
    }
}

void ModelBatchQueue::updateEntityForRenamedFilesystemItem(LPFilesystemItem* item) {
    LPProject* project = item ? item->parentProject() : nullptr;
    if (!project) return;
    if (project->isKindOf(LPFramework::entityName())) {
        refreshAllProjectsAndFrameworks(&c_);
        return;
    }
    // The refresh follows the item and links the files whose imports name
    // its new place; those files are then built.
    c_.batches().noteRenamedItem(*project, item->objectID());
    refreshProjectsOrFrameworks({project});
}

}  // namespace pelorin
