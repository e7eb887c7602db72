#include "pipeline/PipelinePlan.h"

#include <filesystem>

#include "pipeline/PipelinePlanError.h"

namespace pelorin {

namespace {

// The same file by its spelling: "." and ".." parts and doubled slashes do
// not hide it. Exact otherwise, as paths are here.
bool isSamePath(const std::string& a, const std::string& b) {
    if (a == b) return true;
    return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
}

// The image optimisers may write over their source: they replace a file only
// with a smaller image that reads back whole, through a rename, and leave it
// untouched otherwise.
bool replacesSourceSafely(const EngineID& engine) {
    return engine == EngineID::optiPNG || engine == EngineID::jpegOptim || engine == EngineID::gifsicle ||
           engine == EngineID::svgo;
}

}  // namespace

PipelinePlan PipelinePlan::resolve(const std::vector<PipelineStep>& steps, LPFileType startingType,
                                   const std::string& inputPath, const std::string& outputPath,
                                   const std::optional<std::string>& intermediatePath) {
    PipelinePlan plan;
    plan.outputPath = outputPath;
    LPFileType currentType = startingType;
    std::string currentInput = inputPath;

    for (std::size_t i = 0; i < steps.size(); ++i) {
        const PipelineStep& step = steps[i];
        EngineDescriptor descriptor = step.engine.descriptor();
        if (!descriptor.canAccept(currentType)) throw PipelinePlanError::incompatibleInput(step.engine, currentType);

        std::vector<PipelineStep> fused;
        if (descriptor.fusionGroup) {
            while (i + 1 < steps.size() && steps[i + 1].engine.descriptor().fusionGroup == descriptor.fusionGroup) {
                fused.push_back(steps[++i]);
            }
        }

        const StepProduct produces = descriptor.produces;
        std::string stepOutput;
        if (step.emitsIntermediate && intermediatePath)
            stepOutput = *intermediatePath;
        else if (produces.writesWhereItReads())
            stepOutput = currentInput;
        else
            stepOutput = outputPath;

        // A new file written over the source would destroy what the user
        // wrote. The copy step onto itself copies nothing and says so.
        if (!produces.writesWhereItReads() && step.engine != EngineID::copy && !replacesSourceSafely(step.engine) &&
            isSamePath(stepOutput, inputPath))
            throw PipelinePlanError::outputOverwritesSource(step.engine, inputPath);

        plan.steps.push_back(ResolvedStep{step, std::move(descriptor), currentInput, stepOutput, std::move(fused)});

        if (produces.kind != StepProduct::Kind::diagnosticsOnly) currentInput = stepOutput;
        if (produces.kind == StepProduct::Kind::artifact) currentType = produces.type;
    }
    return plan;
}

BuildScheduler::WorkCost PipelinePlan::reservationCost() const {
    if (steps.empty()) return BuildScheduler::WorkCost::medium;
    auto dearest = BuildScheduler::WorkCost::light;
    for (const ResolvedStep& s : steps) {
        auto c = BuildScheduler::cost(s.step.engine);
        if (BuildScheduler::units(c) > BuildScheduler::units(dearest)) dearest = c;
    }
    return dearest;
}

bool PipelinePlan::isDiagnosticsOnly() const {
    for (const ResolvedStep& s : steps)
        if (s.descriptor.produces.kind != StepProduct::Kind::diagnosticsOnly) return false;
    return true;
}

std::optional<std::size_t> PipelinePlan::stageableStepCount() const {
    std::size_t count = 0;
    std::size_t writers = 0;
    for (const ResolvedStep& s : steps) {
        const StepProduct::Kind kind = s.descriptor.produces.kind;
        if (kind == StepProduct::Kind::inPlace) break;
        ++count;
        if (s.outputPath != outputPath || kind == StepProduct::Kind::diagnosticsOnly) continue;
        // The compiler that emits one file per input picks the names itself.
        if (s.step.engine == EngineID::typescript) return std::nullopt;
        ++writers;
    }
    if (writers < 2) return std::nullopt;
    return count;
}

void PipelinePlan::stage(const std::string& stagedPath, std::size_t count) {
    stagedOutputPath = stagedPath;
    stagedStepCount = count;
    for (std::size_t i = 0; i < count && i < steps.size(); ++i) {
        if (steps[i].inputPath == outputPath) steps[i].inputPath = stagedPath;
        if (steps[i].outputPath == outputPath) {
            steps[i].outputPath = stagedPath;
            steps[i].writesStagedOutput = true;
        }
    }
}

}  // namespace pelorin
