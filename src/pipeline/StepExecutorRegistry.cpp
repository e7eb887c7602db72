#include "pipeline/StepExecutorRegistry.h"

#include "model/Entities.h"
#include "model/FileProtocols.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/EngineBABEL.h"
#include "pipeline/EngineCACHE.h"
#include "pipeline/EngineCOFFEE.h"
#include "pipeline/EngineCOPY.h"
#include "pipeline/EngineCSS.h"
#include "pipeline/EngineESLINT.h"
#include "pipeline/EngineGIF.h"
#include "pipeline/EngineHAML.h"
#include "pipeline/EngineHOOK.h"
#include "pipeline/EngineHTMLMIN.h"
#include "pipeline/EngineJPG.h"
#include "pipeline/EngineJSON.h"
#include "pipeline/EngineKIT.h"
#include "pipeline/EngineLESS.h"
#include "pipeline/EngineMARKDOWN.h"
#include "pipeline/EnginePNG.h"
#include "pipeline/EnginePOSTCSS.h"
#include "pipeline/EnginePUG.h"
#include "pipeline/EngineROLLUP.h"
#include "pipeline/EngineSASS.h"
#include "pipeline/EngineSLIM.h"
#include "pipeline/EngineSTYLUS.h"
#include "pipeline/EngineSVG.h"
#include "pipeline/EngineTERSER.h"
#include "pipeline/EngineTS.h"
#include "pipeline/EngineWEBP.h"
#include "pipeline/ImageOptimizer.h"
#include "pipeline/PipelineSnapshots.h"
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

    auto compileFile = services.processFileForKitCompileStatement;
    executor.registerExecutor(
        stepExecutor<LPFileKIT>(
            "This file could not be compiled because it is not a Kit file. Refresh the Project and try again.",
            [skip, compileFile](LPFileKIT& entity, const ResolvedStep& step, const FileSnapshot&,
                                PipelineTaskGroup& group, StandardResult&) {
                std::weak_ptr<BuildTaskGroup> asking;
                if (auto* buildGroup = dynamic_cast<BuildTaskGroup*>(&group)) asking = buildGroup->shared_from_this();
                auto compile = [compileFile, asking](std::string path) -> Task<KitCompileStatementOutcome> {
                    auto group = asking.lock();
                    if (!compileFile || !group) return EngineKIT::nothingToCompile();
                    return compileFile(std::move(path), std::move(group));
                };
                return EngineKIT::makeCompilePlan(entity, step.outputPath,
                                                  EngineKIT::waitingOnMainThread(std::move(compile)),
                                                  [skip](const std::string& path) {
                                                      if (skip) skip(path);
                                                  });
            },
            StepExecutor::doesNotLaunchATool()),
        EngineID::kit);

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

    auto less = std::make_shared<EngineLESS>();
    executor.registerExecutor(
        stepExecutor<LPFileLESS>(
            "This file could not be compiled because it is not a Less file. Refresh the Project and try again.",
            [less](LPFileLESS& entity, const ResolvedStep&, const FileSnapshot&, PipelineTaskGroup& group,
                   StandardResult&) {
                return less->makeCompileRequest(entity, static_cast<BuildTaskGroup&>(group));
            },
            [](ToolRunner::Request request, ResolvedStep) -> Task<EngineOutcome> {
                Task<EngineOutcome> run = EngineLESS::compile(std::move(request));
                co_return co_await run;
            }),
        EngineID::less);

    auto stylus = std::make_shared<EngineSTYLUS>();
    executor.registerExecutor(
        stepExecutor<LPFileSTYLUS>(
            "This file could not be compiled because it is not a Stylus file. Refresh the Project and try again.",
            [stylus](LPFileSTYLUS& entity, const ResolvedStep&, const FileSnapshot&, PipelineTaskGroup& group,
                     StandardResult&) {
                return stylus->makeCompileRequest(entity, static_cast<BuildTaskGroup&>(group));
            },
            [](ToolRunner::Request request, ResolvedStep) -> Task<EngineOutcome> {
                Task<EngineOutcome> run = EngineSTYLUS::compile(std::move(request));
                co_return co_await run;
            }),
        EngineID::stylus);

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

    auto eslint = std::make_shared<EngineESLINT>();
    executor.registerExecutor(stepExecutor<LPFileJS>(
                                  EngineESLINT::refusalMessage,
                                  [eslint](LPFileJS& entity, const ResolvedStep&, const FileSnapshot& file,
                                           PipelineTaskGroup& group, StandardResult&) {
                                      return eslint->makeLintPlan(entity, file.settings.hasES6Imports,
                                                                  static_cast<BuildTaskGroup&>(group));
                                  },
                                  StepExecutor::doesNotLaunchATool()),
                              EngineID::esLint);

    auto terser = std::make_shared<EngineTERSER>();
    StepExecutor terserExecutor;
    terserExecutor.makeRequest = [terser](const ResolvedStep& step, const FileSnapshot& file, const ProjectSnapshot&,
                                          PipelineTaskGroup& group, StandardResult&) {
        LPFile* entity = fileEntity(file, group);
        if (!entity || entity->isDeleted() || !adoptsProtocol(*entity, FileProtocol::Terserable))
            return EngineStepPlan::failure(
                "This file could not be minified because it is not JavaScript. Refresh the Project and try again.");
        return terser->makeProcessPlan(*entity, step.inputPath == file.inputPath,
                                       static_cast<BuildTaskGroup&>(group));
    };
    terserExecutor.run = [](ToolRunner::Request request, ResolvedStep) -> Task<EngineOutcome> {
        Task<EngineOutcome> run = EngineTERSER::minify(std::move(request));
        co_return co_await run;
    };
    executor.registerExecutor(std::move(terserExecutor), EngineID::terser);

    executor.registerExecutor(
        stepExecutor<LPFilePUG>(
            "This file could not be compiled because it is not a Pug file. Refresh the Project and try again.",
            [](LPFilePUG& entity, const ResolvedStep& step, const FileSnapshot&, PipelineTaskGroup& group,
               StandardResult&) {
                return EnginePUG::makeCompileRequest(entity, step.inputPath, static_cast<BuildTaskGroup&>(group));
            },
            [](ToolRunner::Request request, ResolvedStep) -> Task<EngineOutcome> {
                Task<EngineOutcome> run = EnginePUG::compile(std::move(request));
                co_return co_await run;
            }),
        EngineID::pug);
    executor.registerExecutor(
        stepExecutor<LPFileHAML>(
            "This file could not be compiled because it is not a Haml file. Refresh the Project and try again.",
            [](LPFileHAML& entity, const ResolvedStep&, const FileSnapshot&, PipelineTaskGroup& group,
               StandardResult&) {
                return EngineHAML::makeCompileRequest(entity, static_cast<BuildTaskGroup&>(group));
            },
            [](ToolRunner::Request request, ResolvedStep) -> Task<EngineOutcome> {
                Task<EngineOutcome> run = EngineHAML::compile(std::move(request));
                co_return co_await run;
            }),
        EngineID::haml);
    executor.registerExecutor(
        stepExecutor<LPFileSLIM>(
            "This file could not be compiled because it is not a Slim file. Refresh the Project and try again.",
            [](LPFileSLIM& entity, const ResolvedStep&, const FileSnapshot&, PipelineTaskGroup& group,
               StandardResult&) {
                return EngineSLIM::makeCompileRequest(entity, static_cast<BuildTaskGroup&>(group));
            },
            [](ToolRunner::Request request, ResolvedStep) -> Task<EngineOutcome> {
                Task<EngineOutcome> run = EngineSLIM::compile(std::move(request));
                co_return co_await run;
            }),
        EngineID::slim);
    executor.registerExecutor(
        stepExecutor<LPFile>(
            "This file could not be minified because it is no longer part of this build. Refresh the Project and "
            "try again.",
            [](LPFile& entity, const ResolvedStep& step, const FileSnapshot&, PipelineTaskGroup& group,
               StandardResult&) {
                return EngineHTMLMIN::makeMinifyRequest(entity, step.inputPath, static_cast<BuildTaskGroup&>(group));
            },
            [](ToolRunner::Request request, ResolvedStep) -> Task<EngineOutcome> {
                Task<EngineOutcome> run = EngineHTMLMIN::minify(std::move(request));
                co_return co_await run;
            }),
        EngineID::htmlMinifier);

    // One Markdown engine for the compiler's life; its service starts with
    // the first Markdown file.
    std::shared_ptr<EngineMARKDOWN> markdown =
        services.markdownEngine ? services.markdownEngine : std::make_shared<EngineMARKDOWN>();
    executor.registerExecutor(
        stepExecutor<LPFileMARKDOWN>(
            "This file could not be compiled because it is not a Markdown file. Refresh the Project and try again.",
            [markdown](LPFileMARKDOWN& entity, const ResolvedStep& step, const FileSnapshot&, PipelineTaskGroup&,
                       StandardResult&) { return markdown->makeCompilePlan(entity, step.outputPath); },
            StepExecutor::doesNotLaunchATool()),
        EngineID::markdown);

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
        // The place this run writes the output, not the stored one, which may
        // lead out of the project unconfirmed.
        std::optional<std::string> output = buildGroup.outputPathFor(*entity);
        if (output) output = buildGroup.finalPathOf(*output);
        return EngineHOOK::makeHookPlan(hook, *entity, output, buildGroup.launchEnvironment());
    };
    hookExecutor.run = StepExecutor::doesNotLaunchATool();
    executor.registerHookExecutor(std::move(hookExecutor));

    registerScriptEngines(executor);
    registerImageEngines(executor);
}

void StepExecutorRegistry::registerScriptEngines(PlanExecutor& executor) {
    executor.registerExecutor(
        stepExecutor<LPFileTS>(
            "This file could not be compiled because it is not a TypeScript file. Refresh the Project and try "
            "again.",
            [](LPFileTS& entity, const ResolvedStep& step, const FileSnapshot&, PipelineTaskGroup& group,
               StandardResult& result) {
                return EngineTS::makeCompileRequest(entity, step.outputPath, static_cast<BuildTaskGroup&>(group),
                                                    result);
            },
            [](ToolRunner::Request request, ResolvedStep step) -> Task<EngineOutcome> {
                Task<EngineOutcome> run = EngineTS::compile(std::move(request), step.outputPath);
                co_return co_await run;
            }),
        EngineID::typescript);

    executor.registerExecutor(
        stepExecutor<LPFile>(
            "This file could not be transpiled because it is no longer part of this build. Refresh the Project "
            "and try again.",
            [](LPFile& entity, const ResolvedStep& step, const FileSnapshot& file, PipelineTaskGroup& group,
               StandardResult& result) {
                return EngineBABEL::makeTranspilePlan(entity, step.inputPath == file.inputPath,
                                                      static_cast<BuildTaskGroup&>(group), result);
            },
            [](ToolRunner::Request request, ResolvedStep) -> Task<EngineOutcome> {
                Task<EngineOutcome> run = EngineBABEL::transpile(std::move(request));
                co_return co_await run;
            }),
        EngineID::babel);

    StepExecutor rollupExecutor;
    rollupExecutor.makeRequest = [](const ResolvedStep& step, const FileSnapshot& file, const ProjectSnapshot&,
                                    PipelineTaskGroup& group, StandardResult& result) {
        LPFile* entity = fileEntity(file, group);
        if (!entity || entity->isDeleted() || !adoptsProtocol(*entity, FileProtocol::BundlableFile))
            return EngineStepPlan::failure(
                "This file could not be bundled because it is neither JavaScript nor TypeScript. Refresh the "
                "Project and try again.");
        return EngineROLLUP::makeCompilePlan(*entity, step.inputPath, step.outputPath,
                                             static_cast<BuildTaskGroup&>(group), result);
    };
    rollupExecutor.run = StepExecutor::doesNotLaunchATool();
    executor.registerExecutor(std::move(rollupExecutor), EngineID::rollup);

    auto coffee = std::make_shared<EngineCOFFEE>();
    StepExecutor coffeeExecutor;
    coffeeExecutor.makeRequest = [coffee](const ResolvedStep&, const FileSnapshot& file, const ProjectSnapshot&,
                                          PipelineTaskGroup& group, StandardResult& result) {
        LPFile* entity = fileEntity(file, group);
        if (!entity || entity->isDeleted() || !adoptsProtocol(*entity, FileProtocol::CoffeeFile))
            return EngineStepPlan::failure(
                "This file could not be compiled because it is not a CoffeeScript file. Refresh the Project and "
                "try again.");
        return coffee->makeCompileRequest(*entity, static_cast<BuildTaskGroup&>(group), result);
    };
    coffeeExecutor.run = [](ToolRunner::Request request, ResolvedStep) -> Task<EngineOutcome> {
        Task<EngineOutcome> run = EngineCOFFEE::compile(std::move(request));
        co_return co_await run;
    };
    executor.registerExecutor(std::move(coffeeExecutor), EngineID::coffeeScript);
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
