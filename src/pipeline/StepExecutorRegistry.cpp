#include "pipeline/StepExecutorRegistry.h"

#include <concepts>
#include <memory>

#include "model/Entities.h"
#include "pipeline/BabelEngine.h"
#include "pipeline/CacheBusterEngine.h"
#include "pipeline/CoffeeScriptEngine.h"
#include "pipeline/CopyEngine.h"
#include "pipeline/ESLintEngine.h"
#include "pipeline/EngineAccepts.h"
#include "pipeline/GifEngine.h"
#include "pipeline/HamlEngine.h"
#include "pipeline/HookEngine.h"
#include "pipeline/HtmlMinifierEngine.h"
#include "pipeline/JpegEngine.h"
#include "pipeline/JsonEngine.h"
#include "pipeline/KitEngine.h"
#include "pipeline/LessEngine.h"
#include "pipeline/LightningCSSEngine.h"
#include "pipeline/MarkdownEngine.h"
#include "pipeline/PlanExecutor.h"
#include "pipeline/PngEngine.h"
#include "pipeline/PostCSSEngine.h"
#include "pipeline/PugEngine.h"
#include "pipeline/RollupEngine.h"
#include "pipeline/SassEngine.h"
#include "pipeline/SlimEngine.h"
#include "pipeline/StylusEngine.h"
#include "pipeline/SvgEngine.h"
#include "pipeline/TerserEngine.h"
#include "pipeline/TypeScriptEngine.h"
#include "pipeline/WebpEngine.h"

namespace pelorin {

namespace {

// One row's engine as the executor's closures hold it: nothing for an
// engine whose makePlan is static, else the engine, made with its first
// plan. An engine looks for its tool when it is made, so a tool missing
// from a damaged install is reported when it is first needed, to the window
// that is there by then.
template <class Engine>
class EngineHolder {
  public:
    static constexpr bool isStatic = requires(const StepContext& context) {
        { Engine::makePlan(context) } -> std::same_as<EngineStepPlan>;
    };

    EngineStepPlan makePlan(const StepContext& context) const {
        if constexpr (isStatic) {
            return Engine::makePlan(context);
        } else {
            if (!*engine_) *engine_ = std::make_shared<Engine>();
            return (*engine_)->makePlan(context);
        }
    }

  private:
    std::shared_ptr<std::shared_ptr<Engine>> engine_ = std::make_shared<std::shared_ptr<Engine>>();
};

// The executor of one row: the refusal of files the engine does not take
// around its plan, its run when it launches tools, and its after-run work
// for the files it takes.
template <class Engine>
StepExecutor stepExecutor(EngineAccepts accepts, std::string refusal) {
    StepExecutor executor;
    executor.makePlan = [engine = EngineHolder<Engine>(), accepts,
                         refusal = std::move(refusal)](const StepContext& context) {
        if (!context.hasLiveFile() || !accepts.accepts(*context.liveFile()))
            return EngineStepPlan::failure(refusal);
        return engine.makePlan(context);
    };
    if constexpr (requires(ToolRunner::Request request, ResolvedStep step) {
                      {
                          Engine::run(std::move(request), std::move(step))
                          } -> std::same_as<Task<EngineOutcome>>;
                  }) {
        executor.run = [](ToolRunner::Request request, ResolvedStep step) {
            return Engine::run(std::move(request), std::move(step));
        };
    } else {
        executor.run = StepExecutor::doesNotLaunchATool();
    }
    if constexpr (requires { Engine::takesInputInMemory; })
        executor.takesInputInMemory = Engine::takesInputInMemory;
    if constexpr (requires(const EngineOutcome& outcome, const StepContext& context) {
                      Engine::applyOutcome(outcome, context);
                  }) {
        executor.applyOutcome = [accepts](const EngineOutcome& outcome, const StepContext& context) {
            if (context.hasLiveFile() && accepts.accepts(*context.liveFile()))
                Engine::applyOutcome(outcome, context);
        };
    }
    return executor;
}

}  // namespace

std::string StepExecutorRegistry::refusal(const EngineID& engine) {
    switch (engine.kind()) {
#define PELORIN_ENGINE(id, name, types, produces, fusion, cost, Engine, accepts, verb, otherwise) \
    case EngineID::Kind::id:                                                                      \
        return EngineAccepts::refusal(verb, otherwise);
#define PELORIN_HOOK_ENGINE(name, types, produces, fusion, cost, Engine, accepts, verb, otherwise) \
    case EngineID::Kind::hook:                                                                     \
        return EngineAccepts::refusal(verb, otherwise);
#include "pipeline/EngineTable.inc"
    }
    return {};
}

void StepExecutorRegistry::registerEngines(PlanExecutor& executor, CompilerServices services) {
    if (!services.markdownEngine) services.markdownEngine = std::make_shared<MarkdownEngine>();
#define PELORIN_ENGINE(id, name, types, produces, fusion, cost, Engine, accepts, verb, otherwise) \
    executor.registerExecutor(stepExecutor<Engine>(accepts, refusal(EngineID::id)), EngineID::id);
#define PELORIN_HOOK_ENGINE(name, types, produces, fusion, cost, Engine, accepts, verb, otherwise) \
    executor.registerHookExecutor(                                                                 \
        stepExecutor<Engine>(accepts, refusal(EngineID(EngineID::Kind::hook))));
#include "pipeline/EngineTable.inc"
    executor.setStepServices(std::move(services));
}

}  // namespace pelorin
