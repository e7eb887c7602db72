#pragma once
// The model controller's side of add and refresh batches, which the batch
// runner drives: starting a batch (busy, counts, spinner), counting each
// folder or project as it is done, each project's completion (watching,
// building what a refresh found), the end of a batch, and cancelling an add.
//
// Main thread.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pelorin {

class ModelController;
class LPProject;
struct ModelSpinnerItem;

class ProjectBatchSteps {
public:
    explicit ProjectBatchSteps(ModelController& controller) : c_(controller) {}

    std::int64_t numberOfProjectsToProcess() const { return numberOfProjectsToProcess_; }
    std::int64_t numberOfProjectsProcessed() const { return numberOfProjectsProcessed_; }
    bool currentBatchIsFrameworkAdd() const { return currentBatchIsFrameworkAdd_; }
    bool skipAutoBuildAfterRefresh() const { return skipAutoBuildAfterRefresh_; }
    void setSkipAutoBuildAfterRefresh(bool v) { skipAutoBuildAfterRefresh_ = v; }

    // Starts an add batch of `count` folders: busy, counts, spinner.
    void beginAdding(std::size_t count, bool asFramework);
    // Whether to replace the projects inside a folder being added; asks the
    // user only when the controller's resolution is `ask`.
    bool userApprovesReplacing(const std::string& message, const std::string& details);
    // Lets go of the projects a new folder replaces: announced, deleted,
    // saved to disk before the folder is created.
    void replaceProjects(const std::vector<LPProject*>& projects);
    // The alert for a folder that could not be added, then the folder is
    // counted without a project.
    void reportAddFailure(const std::string& path, const std::string& noun, const std::string& reason);
    // Counts a folder or project of the running batch that gave no project;
    // the last one ends the batch.
    void countWithoutProject(bool wasRefresh);
    // The per-project completion of add and refresh batches; `found`: the
    // items a refresh found new, taken off the project's list of items to
    // process by the worker that saved them.
    void didFinishProcessing(LPProject* project, bool successfully, bool wasRefresh,
                             std::vector<std::int64_t> found = {});
    // While a refresh of the project finishes: the items it found new.
    std::vector<std::int64_t> itemsFoundByRefresh(const LPProject& project) const;
    void autoBuildAnythingFound(LPProject* project, bool wasRefresh, bool arrivedWhileWatched = false);
    // Items taken into the project on their own, as they arrived while it
    // was watched: built when its settings say new files are, with or
    // without a build folder, and before the first refresh too.
    void autoBuildInsertedItems(LPProject* project, std::vector<std::int64_t> found);
    // An item of the project renamed or moved inside it: once a refresh has
    // followed it to its new name (and linked the files whose imports it
    // now satisfies), those files are built.
    void noteRenamedItem(const LPProject& project, std::int64_t item);
    // The end of an add or refresh batch.
    void finishBatch(LPProject* lastProject, bool successfully, bool wasRefresh);
    // Starts a refresh batch of `projects` with the spinner `text` and
    // answers them in refresh order (frameworks first); nothing when no
    // batch started.
    std::vector<LPProject*> beginRefresh(std::vector<LPProject*> projects, const std::string& text);

    // Cancels the running add when `item` is the controller's cancellable
    // spinner.
    void cancelSpinnerItem(const ModelSpinnerItem& item);

private:
    void finishCancelling();

    ModelController& c_;
    std::int64_t numberOfProjectsToProcess_ = 0;
    std::int64_t numberOfProjectsProcessed_ = 0;
    bool currentBatchIsFrameworkAdd_ = false;
    bool skipAutoBuildAfterRefresh_ = true;
    // By project, while didFinishProcessing runs.
    std::map<std::int64_t, std::vector<std::int64_t>> foundByRefresh_;
    // Renamed items waiting for a refresh to follow them, by project.
    std::map<std::int64_t, std::vector<std::int64_t>> renamed_;
    void buildRenamedItems(LPProject* project);
};

}  // namespace pelorin
