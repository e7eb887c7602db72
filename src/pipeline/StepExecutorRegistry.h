#pragma once
// Ties engines to the plan executor: one StepExecutor per kind of step,
// each finding the file's entity among the live files of its task group,
// checking its kind and asking its engine for the step's plan. A file that
// left its group, or is of another kind, is refused with a message that
// asks for a refresh. Main thread.
#include <functional>
#include <memory>
#include <string>

#include "pipeline/FileSnapshot.h"
#include "pipeline/KitEnvironment.h"
#include "pipeline/PipelineTaskGroup.h"
#include "platform/Task.h"

namespace pelorin {

class BuildTaskGroup;
class EngineMARKDOWN;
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
        // Builds the file at the path for a Kit "@compile" statement of a
        // file of the group.
        std::function<Task<KitCompileStatementOutcome>(std::string path, std::shared_ptr<BuildTaskGroup> group)>
            processFileForKitCompileStatement;
        // The compiler's Markdown engine; one of its own when absent.
        std::shared_ptr<EngineMARKDOWN> markdownEngine;
    };

    // Registers the executors of the engines this build has: the JSON, copy,
    // Sass, PostCSS, LightningCSS, Less, Stylus, ESLint, Terser, Kit, Pug,
    // Haml, Slim, Markdown, HTML minifier and cache-busting steps, the one of
    // every hook step, the script steps and the image steps below.
    static void registerEngines(PlanExecutor& executor, CompilerServices services);
    // The TypeScript, Babel, Rollup and CoffeeScript steps.
    static void registerScriptEngines(PlanExecutor& executor);
    // The PNG, JPEG, GIF, SVG and WebP steps.
    static void registerImageEngines(PlanExecutor& executor);

    // The file stored under the snapshot's input path among the group's
    // live files, or null.
    static LPFile* fileEntity(const FileSnapshot& file, PipelineTaskGroup& group);
};

}  // namespace pelorin
