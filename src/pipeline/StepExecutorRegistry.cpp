#include "pipeline/StepExecutorRegistry.h"

#include "model/Entities.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/EngineCOPY.h"
#include "pipeline/EngineCSS.h"
#include "pipeline/EngineGIF.h"
#include "pipeline/EngineJPG.h"
#include "pipeline/EngineJSON.h"
#include "pipeline/EnginePNG.h"
#include "pipeline/EnginePOSTCSS.h"
#include "pipeline/EngineSASS.h"
#include "pipeline/EngineSVG.h"
#include "pipeline/EngineWEBP.h"
#include "pipeline/ImageOptimizer.h"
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

    registerImageEngines(executor);
}

void StepExecutorRegistry::registerImageEngines(PlanExecutor& executor) {
    static constexpr const char* notAnImage =
        "This file could not be optimized because it is not an image, or it is no longer part of this build. "
        "Refresh the Project and try again.";
    // After an optimiser: the size of what is now at the output, and
    // whether the step succeeded.
    auto recordImage = [](const EngineOutcome& outcome, const ResolvedStep& step, const FileSnapshot& file,
                          PipelineTaskGroup& group, StandardResult&) {
        LPFile* entity = fileEntity(file, group);
        if (!entity || entity->isDeleted() || !adoptsProtocol(*entity, FileProtocol::RasterImageFile)) return;
        if (std::optional<std::int64_t> size = ImageOptimizer::fileSize(step.outputPath))
            setProtocolValue(*entity, FileProtocol::RasterImageFile, "currentSize", Value(*size));
        if (adoptsProtocol(*entity, FileProtocol::WebpExportable))
            setProtocolValue(*entity, FileProtocol::WebpExportable, "optimized",
                             Value(outcome.resultType != LPCompilerResultType::error));
    };
    struct Raster {
        EngineID engine;
        const char* entityName;
        const char* wrongKind;
    };
    for (const Raster& r : {Raster{EngineID::optiPNG, LPFilePNG::entityName(),
                                   "This file could not be optimized because it is not a PNG."},
                            Raster{EngineID::jpegOptim, LPFileJPG::entityName(),
                                   "This file could not be optimized because it is not a JPEG."},
                            Raster{EngineID::gifsicle, LPFileGIF::entityName(),
                                   "This file could not be optimized because it is not a GIF."}}) {
        StepExecutor raster;
        const EngineID engine = r.engine;
        raster.makeRequest = [r](const ResolvedStep&, const FileSnapshot& file, const ProjectSnapshot&,
                                 PipelineTaskGroup& group, StandardResult&) {
            LPFile* entity = fileEntity(file, group);
            if (!entity || entity->isDeleted() || !adoptsProtocol(*entity, FileProtocol::RasterImageFile))
                return EngineStepPlan::failure(notAnImage);
            if (!entity->isKindOf(r.entityName)) return EngineStepPlan::failure(r.wrongKind);
            const auto& buildGroup = static_cast<BuildTaskGroup&>(group);
            if (r.engine == EngineID::optiPNG)
                return EnginePNG::makeOptimizeRequest(*static_cast<LPFilePNG*>(entity), buildGroup);
            if (r.engine == EngineID::jpegOptim)
                return EngineJPG::makeOptimizeRequest(*static_cast<LPFileJPG*>(entity), buildGroup);
            return EngineGIF::makeOptimizeRequest(*static_cast<LPFileGIF*>(entity), buildGroup);
        };
        // The new size travels to the entity through the file at the output.
        raster.run = [engine](ToolRunner::Request request, ResolvedStep step) -> Task<EngineOutcome> {
            Task<ImageOptimizationOutcome> optimizing =
                engine == EngineID::optiPNG     ? EnginePNG::optimize(std::move(request), std::move(step))
                : engine == EngineID::jpegOptim ? EngineJPG::optimize(std::move(request), std::move(step))
                                                : EngineGIF::optimize(std::move(request), std::move(step));
            ImageOptimizationOutcome optimized = co_await optimizing;
            co_return optimized.outcome;
        };
        raster.applyOutcome = recordImage;
        executor.registerExecutor(std::move(raster), engine);
    }

    StepExecutor svgo;
    svgo.makeRequest = [](const ResolvedStep&, const FileSnapshot& file, const ProjectSnapshot&,
                          PipelineTaskGroup& group, StandardResult&) {
        LPFile* entity = fileEntity(file, group);
        if (!entity || entity->isDeleted() || !entity->isKindOf(LPFileSVG::entityName()))
            return EngineStepPlan::failure(
                "This file could not be optimized because it is not an SVG. Refresh the Project and try "
                "again.");
        return EngineSVG::makeOptimizeRequest(*static_cast<LPFileSVG*>(entity),
                                              static_cast<BuildTaskGroup&>(group));
    };
    svgo.run = [](ToolRunner::Request request, ResolvedStep step) -> Task<EngineOutcome> {
        Task<EngineOutcome> optimizing = EngineSVG::optimize(std::move(request), std::move(step));
        co_return co_await optimizing;
    };
    svgo.applyOutcome = [](const EngineOutcome& outcome, const ResolvedStep&, const FileSnapshot& file,
                           PipelineTaskGroup& group, StandardResult&) {
        LPFile* entity = fileEntity(file, group);
        if (entity && !entity->isDeleted() && entity->isKindOf(LPFileSVG::entityName()))
            static_cast<LPFileSVG*>(entity)->setOptimized(outcome.resultType != LPCompilerResultType::error);
    };
    executor.registerExecutor(std::move(svgo), EngineID::svgo);

    // Made on first use: looking for the encoders may raise the
    // missing-components alert.
    auto webp = std::make_shared<std::unique_ptr<EngineWEBP>>();
    StepExecutor webpExecutor;
    webpExecutor.makeRequest = [webp](const ResolvedStep&, const FileSnapshot& file, const ProjectSnapshot&,
                                      PipelineTaskGroup& group, StandardResult& result) {
        LPFile* entity = fileEntity(file, group);
        if (!entity || entity->isDeleted() || !adoptsProtocol(*entity, FileProtocol::WebpExportable))
            return EngineStepPlan::failure(
                "This file could not be exported to WebP because it is not an image Pelorin can convert. "
                "Refresh "
                "the Project and try again.");
        if (!*webp) *webp = std::make_unique<EngineWEBP>();
        const auto& buildGroup = static_cast<BuildTaskGroup&>(group);
        if (entity->isKindOf(LPFileGIF::entityName()))
            return (*webp)->makeGifProcessPlan(*static_cast<LPFileGIF*>(entity), buildGroup, result);
        return (*webp)->makeProcessPlan(*entity, buildGroup, result);
    };
    webpExecutor.run = StepExecutor::doesNotLaunchATool();
    webpExecutor.applyOutcome = [](const EngineOutcome& outcome, const ResolvedStep&,
                                   const FileSnapshot& file, PipelineTaskGroup& group, StandardResult&) {
        LPFile* entity = fileEntity(file, group);
        if (!entity || entity->isDeleted() || !adoptsProtocol(*entity, FileProtocol::WebpExportable) ||
            !outcome.imageResult)
            return;
        const ImageOptimizationResult& image = *outcome.imageResult;
        if (image.newSizeInBytes)
            setProtocolValue(*entity, FileProtocol::WebpExportable, "webpCurrentSize",
                             Value(*image.newSizeInBytes));
        setProtocolValue(*entity, FileProtocol::WebpExportable, "optimized", Value(image.wasOptimized));
        if (image.wasOptimizedInPlaceLossy)
            setProtocolValue(*entity, FileProtocol::WebpExportable, "optimizedInPlaceLossy", Value(true));
    };
    executor.registerExecutor(std::move(webpExecutor), EngineID::webP);
}

}  // namespace pelorin
