#pragma once
// The busy rule of the model controller and what waits on it: structural
// requests (adding folders, refreshing projects) go to the batch runner when
// the controller is idle and are queued while it is busy; at the end of a
// batch the queue is served (the index queue policy picks what runs next)
// and, once nothing is left, the idle waiters run. Also the cancellation
// flag of the running batch.
//
// Main thread, except cancellationTest()'s answer.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/ModelQueueItem.h"
#include "platform/Observable.h"

namespace pelorin {

class LPFilesystemItem;
class ModelController;
class LPProject;
class ModelBatchRunner;

// Whether the running batch was asked to stop; read from any thread.
struct ModelBatchAbort {
    std::atomic<bool> shouldAbort{false};
};

class ModelBatchQueue {
public:
    explicit ModelBatchQueue(ModelController& controller);
    ~ModelBatchQueue();
    ModelBatchQueue(const ModelBatchQueue&) = delete;
    ModelBatchQueue& operator=(const ModelBatchQueue&) = delete;

    Observable<bool>& busy() { return busy_; }
    bool isBusy() const { return busy_.get(); }
    // When busy ends, requests queued and idle waiters registered meanwhile
    // are served on a later turn, unless a batch has begun by then.
    void setBusy(bool busy);
    // Not busy and nothing queued.
    bool isIdle() const { return !busy_.get() && queue_.empty(); }
    const std::vector<ModelQueueItem>& queue() const { return queue_; }
    void enqueue(ModelQueueItem item) { queue_.push_back(std::move(item)); }

    // Runs `work` now when idle, else once the controller next becomes idle.
    void whenIdle(std::function<void()> work);
    // Runs every registered idle waiter once, in registration order.
    void runIdleWaiters();
    // Serves the queue at the end of a batch: asks the index queue policy
    // what to run next, keeps the rest queued; runs the idle waiters when
    // there is nothing to do.
    void processBusyQueue();

    bool canAbortQueue() const { return canAbortQueue_; }
    void setCanAbortQueue(bool v) { canAbortQueue_ = v; }
    void setShouldAbortQueue(bool v) { abort_->shouldAbort.store(v); }
    // True once the queue is gone or a cancel was asked for; any thread.
    std::function<bool()> cancellationTest() const;
    std::weak_ptr<ModelBatchAbort> abortState() const { return abort_; }

    // Begin sets busy (after the configuration-file writes asked for are on
    // disk); finish saves, drops the work context, clears the cancellation
    // and busy, turns configuration-file syncing back on and serves the queue.
    void beginBatch();
    void finishBatch();

    // Structural requests: queued while busy, otherwise handed to the batch
    // runner. A refresh of everything while busy is queued only when the
    // controller itself asks (sender == the controller). Empty lists do
    // nothing.
    void addNewProjects(const std::vector<std::string>& paths,
                        const std::optional<std::string>& notificationName = std::nullopt);
    void addNewFrameworks(const std::vector<std::string>& paths);
    void refreshProjectsOrFrameworks(const std::vector<LPProject*>& projects);
    void refreshAllProjectsAndFrameworks(const void* sender);
    // Refreshes the project whose root folder is `path` or holds it; a path
    // outside every project does nothing, busy or not.
    void refreshProjectContainingPath(const std::string& path);
    // A framework's item refreshes everything, a project's item its project,
    // after which the files that import the item at its new name are built.
    void updateEntityForRenamedFilesystemItem(LPFilesystemItem* item);

private:
    void startBatchRequest(const std::function<void(ModelBatchRunner&)>& start);
    std::vector<LPProject*> projectsForQueuedPaths(const std::vector<std::string>& paths);

    ModelController& c_;
    Observable<bool> busy_{false};
    bool canAbortQueue_ = false;
    std::shared_ptr<ModelBatchAbort> abort_ = std::make_shared<ModelBatchAbort>();
    std::vector<ModelQueueItem> queue_;
    std::vector<std::function<void()>> idleWaiters_;
};

}  // namespace pelorin
