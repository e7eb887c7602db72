#include "pipeline/StepExecutorRegistry.h"

#include "model/Entities.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/EngineCACHE.h"
#include "pipeline/EngineCOPY.h"
#include "pipeline/EngineHOOK.h"
#include "pipeline/PipelineSnapshots.h"
#include "pipeline/EngineCSS.h"
#include "pipeline/EngineJSON.h"
#include "pipeline/EnginePOSTCSS.h"
#include "pipeline/EngineSASS.h"
#include "model/FileProtocols.h"
#include "pipeline/PlanExecutor.h"

namespace pelorin {

namespace {

// An executor for entities of kind T: the generic lookup and refusal around
// the engine's own request maker.
template <class T>
StepExecutor stepExecutor(std::string refusal,
                          std::function<EngineStepPlan(T&, const ResolvedStep&, const FileSnapshot&,
                                                       PipelineTaskGroup&, StandardResult&)>
                              makeRequest,
                          StepExecutor::Run run) {
    StepExecutor executor;
    executor.makeRequest = [refusal = std::move(refusal), makeRequest = std::move(makeRequest)](
                               const ResolvedStep& step, const FileSnapshot& file, const ProjectSnapshot&,
                               PipelineTaskGroup& group, StandardResult& result) {
        LPFile* entity = StepExecutorRegistry::fileEntity(file, group);
        if (!entity || entity->isDeleted() || !entity->isKindOf(T::entityName()))
            return EngineStepPlan::failure(refusal);
        return makeRequest(*static_cast<T*>(entity), step, file, group, result);
    };
    executor.run = std::move(run);
    return executor;
}

}  // namespace

LPFile* StepExecutorRegistry::fileEntity(const FileSnapshot& file, PipelineTaskGroup& group) {
    auto* buildGroup = dynamic_cast<BuildTaskGroup*>(&group);
    return buildGroup ? buildGroup->liveFileForInputPath(file.inputPath) : nullptr;
}

void StepExecutorRegistry::registerEngines(PlanExecutor& executor, CompilerServices services) {
    auto skip = services.skipNextChange;
    executor.registerExecutor(stepExecutor<LPFileJSON>(
                                  "This file could not be processed because it is not a JSON file. Refresh "
                                  "the Project and try again.",
                                  [skip](LPFileJSON& entity, const ResolvedStep& step, const FileSnapshot&,
                                         PipelineTaskGroup&, StandardResult&) {
                                      return EngineJSON::makeCompilePlan(entity, step.inputPath,
                                                                         step.outputPath,
                                                                         [skip](const std::string& path) {
                                                                             if (skip) skip(path);
                                                                         });
                                  },
                                  StepExecutor::doesNotLaunchATool()),
                              EngineID::json);
    executor.registerExecutor(
        stepExecutor<LPFile>(
            "This file could not be copied because it is no longer part of this build. Refresh the Project "
            "and try "
            "again.",
            [](LPFile&, const ResolvedStep& step, const FileSnapshot&, PipelineTaskGroup&, StandardResult&) {
                return EngineCOPY::makeCopyPlan(step.inputPath, step.outputPath);
            },
            StepExecutor::doesNotLaunchATool()),
        EngineID::copy);

    auto sass = std::make_shared<EngineSASS>();
    StepExecutor sassExecutor;
    sassExecutor.makeRequest = [sass](const ResolvedStep&, const FileSnapshot& file, const ProjectSnapshot&,
                                      PipelineTaskGroup& group, StandardResult&) {
        LPFile* entity = fileEntity(file, group);
        if (!entity || entity->isDeleted() || !adoptsProtocol(*entity, FileProtocol::SassFile))
            return EngineStepPlan::failure(EngineSASS::missingPathsMessage);
        return sass->makePlan(*entity, static_cast<BuildTaskGroup&>(group));
    };
    sassExecutor.run = [](ToolRunner::Request request, ResolvedStep step) -> Task<EngineOutcome> {
        Task<EngineOutcome> run = EngineSASS::runDartSass(EngineSASS::requestFromToolRequest(request, step.outputPath));
        co_return co_await run;
    };
    executor.registerExecutor(std::move(sassExecutor), EngineID::sass);

    StepExecutor postcssExecutor;
    postcssExecutor.makeRequest = [](const ResolvedStep& step, const FileSnapshot& file, const ProjectSnapshot&,
                                     PipelineTaskGroup& group, StandardResult& result) {
        LPFile* entity = fileEntity(file, group);
        if (!entity || entity->isDeleted() || !adoptsProtocol(*entity, FileProtocol::PostCSSable))
            return EngineStepPlan::failure(
                "This file could not be processed by PostCSS because it is not a stylesheet. Refresh the Project "
                "and try again.");
        return EnginePOSTCSS::makeProcessRequest(*entity, step.inputPath, static_cast<BuildTaskGroup&>(group),
                                                 result);
    };
    postcssExecutor.run = [](ToolRunner::Request request, ResolvedStep) -> Task<EngineOutcome> {
        Task<EngineOutcome> run = EnginePOSTCSS::process(std::move(request));
        co_return co_await run;
    };
    executor.registerExecutor(std::move(postcssExecutor), EngineID::postCSS);

    StepExecutor lightningExecutor;
    lightningExecutor.makeRequest = [](const ResolvedStep& step, const FileSnapshot& file, const ProjectSnapshot&,
                                       PipelineTaskGroup& group, StandardResult& result) {
        LPFile* entity = fileEntity(file, group);
        if (!entity || entity->isDeleted() || !adoptsProtocol(*entity, FileProtocol::PostCSSable))
            return EngineStepPlan::failure(
                "This file could not be minified because it is not a stylesheet. Refresh the Project and try "
                "again.");
        return EngineCSS::makeMinifyRequest(*entity, step.inputPath, static_cast<BuildTaskGroup&>(group), result);
    };
    lightningExecutor.run = [](ToolRunner::Request request, ResolvedStep) -> Task<EngineOutcome> {
        Task<EngineOutcome> run = EngineCSS::minify(std::move(request));
        co_return co_await run;
    };
    executor.registerExecutor(std::move(lightningExecutor), EngineID::lightningCSS);

    executor.registerExecutor(stepExecutor<LPFile>(
                                  "This file could not be cache-busted because it is no longer part of this "
                                  "build. Refresh the Project and try again.",
                                  [](LPFile& entity, const ResolvedStep& step, const FileSnapshot&,
                                     PipelineTaskGroup&, StandardResult&) {
                                      return EngineCACHE::makeProcessPlan(entity, step.inputPath, step.outputPath);
                                  },
                                  StepExecutor::doesNotLaunchATool()),
                              EngineID::cacheBuster);

    // Every hook step: the hook is found again by its identifier among the
    // group's hooks, so one removed or switched off meanwhile does not run.
    StepExecutor hookExecutor;
    hookExecutor.makeRequest = [](const ResolvedStep& step, const FileSnapshot& file, const ProjectSnapshot&,
                                  PipelineTaskGroup& group, StandardResult&) {
        LPFile* entity = fileEntity(file, group);
        if (!entity || entity->isDeleted())
            return EngineStepPlan::failure(
                "This file's Hooks could not run because it is no longer part of this build. Refresh the Project "
                "and try again.");
        auto& buildGroup = static_cast<BuildTaskGroup&>(group);
        const std::string identifier = step.step.engine.hookIdentifier().value_or("");
        LPHook* hook = nullptr;
        for (LPHook* candidate : buildGroup.sortedProjectHooks())
            if (candidate && PipelineSnapshots::toolIdentifier(candidate) == identifier) hook = candidate;
        return EngineHOOK::makeHookPlan(hook, *entity, buildGroup.launchEnvironment());
    };
    hookExecutor.run = StepExecutor::doesNotLaunchATool();
    executor.registerHookExecutor(std::move(hookExecutor));
}

}  // namespace pelorin
