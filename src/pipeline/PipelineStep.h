#pragma once
// One step of a file's planned chain.
#include <cstddef>
#include <functional>

#include "pipeline/EngineID.h"
#include "pipeline/FailurePolicy.h"

namespace pelorin {

struct PipelineStep {
    EngineID engine;
    FailurePolicy onFailure = FailurePolicy::stopChain;
    // The step writes a scratch file that the next step reads, instead of the
    // final output.
    bool emitsIntermediate = false;

    friend bool operator==(const PipelineStep&, const PipelineStep&) = default;
};

}  // namespace pelorin

template <>
struct std::hash<pelorin::PipelineStep> {
    std::size_t operator()(const pelorin::PipelineStep& step) const noexcept {
        std::size_t h = step.engine.hash();
        h = h * 31 + static_cast<std::size_t>(step.onFailure);
        return h * 31 + (step.emitsIntermediate ? 1 : 0);
    }
};
