#pragma once
// The SVG step: svgo, run by the engines' node through the template
// engines/templates/svgoAPI.js, writes an optimised copy of an SVG file.
// The file's plug-in mask chooses the plug-ins (in a fixed order), with
// pretty printing and multiple passes as the file says; all of it reaches
// the script as one JSON object. The script writes a temporary file beside
// the output, which replaces the output only once it reads back as an SVG;
// an SVG optimised in place is replaced only by a smaller one.
#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/EngineOutcome.h"
#include "pipeline/EngineStepPlan.h"
#include "pipeline/ResolvedStep.h"
#include "pipeline/ToolRunner.h"
#include "platform/Task.h"

namespace pelorin {

class BuildTaskGroup;
class LPFileSVG;
class StepContext;

class SvgEngine {
public:
    SvgEngine() = delete;

    static constexpr const char* missingSettingsMessage =
        "Optimization failed because either the input/output path for this file was nil or SVGO's settings "
        "were "
        "missing.";

    // The plug-ins of the set bits, in the table's order (not bit order).
    static std::vector<std::string> plugins(std::int64_t pluginMask);

    // The node run for the file, or a failure. Main thread.
    static EngineStepPlan makePlan(const LPFileSVG& file, const BuildTaskGroup& group);
    // The step of the engine table: the plan for the context's live file.
    static EngineStepPlan makePlan(const StepContext& context);
    // The step's tool run (the engine table's run).
    static Task<EngineOutcome> run(ToolRunner::Request request, ResolvedStep step);
    // After the step ran on a file it takes (the engine table's apply).
    static void applyOutcome(const EngineOutcome& outcome, const StepContext& context);

    // Runs the request with the step's paths; never throws.
    static Task<EngineOutcome> optimize(ToolRunner::Request request, ResolvedStep step);
    // The outcome of a finished run whose product is at `writtenPath`
    // (removed in every case). Any thread.
    static EngineOutcome judge(const ToolRunner::Result& result, const std::string& writtenPath,
                               const ResolvedStep& step, std::optional<std::int64_t> originalSize);
};

}  // namespace pelorin
