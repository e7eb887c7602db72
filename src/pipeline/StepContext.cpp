/*
 * Binds one step's inputs by reference, so they must outlive the context, and looks up the live
 * file once, during construction.
 */
#include "pipeline/StepContext.h"

#include "model/Entities.h"
#include "pipeline/BuildTaskGroup.h"

namespace pelorin {

StepContext::StepContext(const ResolvedStep& step, const FileSnapshot& snapshot,
                         const ProjectSnapshot& project, PipelineTaskGroup& taskGroup, StandardResult& result,
                         const StepServices& services)
    : step(step),
      snapshot(snapshot),
      project(project),
      taskGroup(taskGroup),
      result(result),
      services(services),
      group_(taskGroup.buildTaskGroup()) {
    if (!group_) return;
    LPFile* file = group_->liveFileForInputPath(snapshot.inputPath);
    // A file the group still lists but the model has deleted counts as none, so hasLiveFile() is
    // false.
    if (file && !file->isDeleted()) liveFile_ = file;
}

}  // namespace pelorin
