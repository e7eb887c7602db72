#pragma once
// The structural batches of the model controller: adding folders as
// projects or frameworks, refreshing projects. The controller queues these
// requests while it is busy and, when idle, hands them to its runner. A
// runner begins a batch with LPModelController::beginBatch() and must end
// it with LPModelController::finishBatch(), which serves the queue. Work
// done in the work context (LPModelController::backgroundMOC()) reaches the
// main context through LPModelController::saveBackgroundContext(), never
// through the context's own save, so that what indexing brings in (hooks
// from a configuration file above all) is not taken for the user's edits.
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

class LPProject;

class ModelBatchRunner {
public:
    virtual ~ModelBatchRunner() = default;

    virtual void addNewProjects(const std::vector<std::string>& paths,
                                const std::optional<std::string>& notificationNameOnSuccess) = 0;
    virtual void addNewFrameworks(const std::vector<std::string>& paths) = 0;
    // Projects of the main context.
    virtual void refreshProjectsOrFrameworks(const std::vector<LPProject*>& projects) = 0;
    virtual void refreshAllProjectsAndFrameworks(const void* sender) = 0;
};

}  // namespace pelorin
