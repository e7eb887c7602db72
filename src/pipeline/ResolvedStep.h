#pragma once
// One step of a resolved plan: the step, its descriptor, the file it reads
// and the file it writes.
#include <string>
#include <vector>

#include "pipeline/EngineDescriptor.h"
#include "pipeline/PipelineStep.h"

namespace pelorin {

struct ResolvedStep {
    PipelineStep step;  // for fused steps: the first of them
    EngineDescriptor descriptor;
    std::string inputPath;
    std::string outputPath;  // in-place and diagnostics-only steps: the input
    // The directly following steps run together with this one (PostCSS only).
    std::vector<PipelineStep> fusedWith;
    // `outputPath` is the chain's staged output: a hidden name of this run
    // that becomes the output only once the chain has succeeded, so the step
    // may write it directly.
    bool writesStagedOutput = false;
    // The project's folder, below which the step's own writes follow no link
    // (empty when unknown).
    std::string projectRoot;
    // The next step of the chain may read this step's staged output from
    // memory: a step that can may hand it over in its outcome
    // (EngineOutcome::outputInMemory) instead of writing it.
    bool mayKeepOutputInMemory = false;

    // The same step reading `path`; an in-place or diagnostics-only step
    // writes there too, any other keeps its output path.
    ResolvedStep reading(const std::string& path) const;

    friend bool operator==(const ResolvedStep&, const ResolvedStep&) = default;
};

}  // namespace pelorin
