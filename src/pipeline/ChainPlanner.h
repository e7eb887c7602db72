/*
 * Declares a stateless planner with one public entry, defaultChain, which picks a private builder
 * by file kind. The builders share hookSteps, and those for pages and opaque files also share
 * documentPostProcessing, so a change to either reaches several kinds at once.
 */
#pragma once
// Chooses the chain of steps of one file from its kind, its settings, its
// project's matching hooks and why it is processed. Pure; main thread.
#include <vector>

#include "pipeline/FileSnapshot.h"
#include "pipeline/PipelineStep.h"
#include "pipeline/PlanIntent.h"
#include "pipeline/ProjectSnapshot.h"

namespace pelorin {

class ChainPlanner {
public:
    // There is no state to hold, so instances are ruled out.
    ChainPlanner() = delete;

    // The result may be empty, for example for a script that is ignored and has no checker, so
    // callers must accept a chain without steps.
    static std::vector<PipelineStep> defaultChain(const FileSnapshot& file, const ProjectSnapshot& project,
                                                  const PlanIntent& intent);

private:
    using Chain = std::vector<PipelineStep>;
    static Chain hookSteps(const ProjectSnapshot& project);
    static Chain stylesheetChain(const FileSnapshot& file, const ProjectSnapshot& project);
    static Chain scriptChain(const FileSnapshot& file, const ProjectSnapshot& project, const PlanIntent& intent);
    static Chain coffeeScriptChain(const FileSnapshot& file, const ProjectSnapshot& project);
    static Chain typeScriptChain(const FileSnapshot& file, const ProjectSnapshot& project);
    static Chain templateChain(const FileSnapshot& file, const ProjectSnapshot& project);
    static Chain documentPostProcessing(const FileSnapshot& file, const ProjectSnapshot& project,
                                        bool cacheBusterFirst);
    static Chain rasterImageChain(const FileSnapshot& file, const ProjectSnapshot& project);
    static Chain opaqueChain(const FileSnapshot& file, const ProjectSnapshot& project);
};

}  // namespace pelorin
