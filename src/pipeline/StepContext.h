#pragma once
// What one step of a file's chain is planned and finished with: the step,
// the file's snapshots and result, the task group it runs in and the
// closures the compiler lends its steps. In the compiler's groups it also
// carries the group itself and the file's live entity, looked up afresh
// for each call. Main thread; a context lives for one call.
#include <functional>
#include <memory>
#include <string>

#include "pipeline/FileSnapshot.h"
#include "pipeline/KitEnvironment.h"
#include "pipeline/OutputInMemory.h"
#include "pipeline/PipelineTaskGroup.h"
#include "pipeline/ProjectSnapshot.h"
#include "pipeline/ResolvedStep.h"
#include "platform/Task.h"

namespace pelorin {

class BuildTaskGroup;
class MarkdownEngine;
class LPFile;
class StandardResult;

// What steps need of the compiler; each call is made on the main thread and
// may find the compiler gone (then it does nothing). Empty closures do
// nothing.
struct StepServices {
    // The path's next changes are the application's own writes.
    std::function<void(const std::string& path)> skipNextChange;
    // Builds the file at the path for a Kit "@compile" statement of a file
    // of the group.
    std::function<Task<KitCompileStatementOutcome>(std::string path, std::shared_ptr<BuildTaskGroup> group)>
        processFileForKitCompileStatement;
    // The compiler's Markdown engine.
    std::shared_ptr<MarkdownEngine> markdownEngine;
};

class StepContext {
  public:
    StepContext(const ResolvedStep& step, const FileSnapshot& snapshot, const ProjectSnapshot& project,
                PipelineTaskGroup& taskGroup, StandardResult& result, const StepServices& services);

    const ResolvedStep& step;
    const FileSnapshot& snapshot;  // the file as its chain began
    const ProjectSnapshot& project;
    PipelineTaskGroup& taskGroup;
    StandardResult& result;
    const StepServices& services;
    // The output of the step before, when it kept it in memory: what the
    // step would otherwise read at its input path. A step that reads it from
    // here marks it taken while it plans; otherwise it is written to the
    // input path before the step runs.
    OutputInMemory* inputInMemory = nullptr;

    // The compiler's group behind the task group; null for a group that
    // holds no files of the model.
    BuildTaskGroup* group() const { return group_; }
    // The file stored under the snapshot's input path among the group's
    // live files; null when it left the group or the model deleted it.
    LPFile* liveFile() const { return liveFile_; }

    // Whether both are there: the step has a file to work on.
    bool hasLiveFile() const { return group_ && liveFile_; }
    // Only with hasLiveFile(), for the engine that checked the file's kind.
    BuildTaskGroup& liveGroup() const { return *group_; }
    template <class File>
    File& fileAs() const {
        return static_cast<File&>(*liveFile_);
    }

  private:
    BuildTaskGroup* group_ = nullptr;
    LPFile* liveFile_ = nullptr;
};

}  // namespace pelorin
