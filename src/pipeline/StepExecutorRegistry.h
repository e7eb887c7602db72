#pragma once
// Ties engines to the plan executor: one StepExecutor per kind of step,
// each finding the file's entity among the live files of its task group,
// checking its kind and asking its engine for the step's plan. A file that
// left its group, or is of another kind, is refused with a message that
// asks for a refresh. Main thread.
#include <functional>
#include <string>

#include "pipeline/FileSnapshot.h"
#include "pipeline/PipelineTaskGroup.h"

namespace pelorin {

class LPFile;
class PlanExecutor;

class StepExecutorRegistry {
  public:
    StepExecutorRegistry() = delete;

    // What the executors need of the compiler; each call is made on the
    // main thread and may find the compiler gone (then it does nothing).
    struct CompilerServices {
        // The path's next changes are the application's own writes.
        std::function<void(const std::string& path)> skipNextChange;
    };

    // Registers the executors of the engines this build has: the JSON, copy,
    // Sass, PostCSS, LightningCSS and cache-busting steps, and the one of
    // every hook step.
    static void registerEngines(PlanExecutor& executor, CompilerServices services);

    // The file stored under the snapshot's input path among the group's
    // live files, or null.
    static LPFile* fileEntity(const FileSnapshot& file, PipelineTaskGroup& group);
};

}  // namespace pelorin
