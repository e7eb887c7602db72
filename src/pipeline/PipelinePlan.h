#pragma once
// A file's resolved chain: each step with the file it reads and the file it
// writes, checked against what the step before it leaves, consecutive
// PostCSS steps fused into one. Pure values; made on the main thread.
#include <optional>
#include <string>
#include <vector>

#include "pipeline/BuildScheduler.h"
#include "pipeline/PipelineStep.h"
#include "pipeline/ResolvedStep.h"
#include "shared/LPConstants.h"

namespace pelorin {

struct PipelinePlan {
    std::vector<ResolvedStep> steps;  // in run order
    std::string outputPath;           // the file's final output
    // When not empty, the first `stagedStepCount` steps write here instead
    // of to `outputPath` (a hidden name beside it), and the file reaches
    // `outputPath` by a rename once they have all succeeded.
    std::string stagedOutputPath;
    std::size_t stagedStepCount = 0;

    // Resolves `steps` for a file of `startingType` at `inputPath` whose
    // output is `outputPath`. A step that emits an intermediate writes
    // `intermediatePath` when one is given. Throws PipelinePlanError when a
    // step cannot take what the previous one leaves, or when a step that
    // writes a new file would write it over the source at `inputPath`
    // (diagnostics-only, in-place and copy steps are not refused: they never
    // write a new file over their input, the copy step says so itself).
    static PipelinePlan resolve(const std::vector<PipelineStep>& steps, LPFileType startingType,
                                const std::string& inputPath, const std::string& outputPath,
                                const std::optional<std::string>& intermediatePath = std::nullopt);

    // The cost of the dearest step (fused steps are not priced); medium for a
    // plan without steps.
    BuildScheduler::WorkCost reservationCost() const;

    // True when every step only reports.
    bool isDiagnosticsOnly() const;

    // How many steps from the start write the file's output before any
    // step changes it in place (a hook): the steps whose joint result a
    // staged write keeps from the output until the last of them is done.
    // Nothing when fewer than two steps write it, or when a step writes the
    // output under a name of its own choosing.
    std::optional<std::size_t> stageableStepCount() const;
    // Makes the first `count` steps write to `stagedPath` instead of the
    // output.
    void stage(const std::string& stagedPath, std::size_t count);

    friend bool operator==(const PipelinePlan&, const PipelinePlan&) = default;
};

}  // namespace pelorin
