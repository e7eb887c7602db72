#pragma once
// For broker tests: the application as the activity monitor sees it, made
// of nothing but the model controller's busy flag.
#include <functional>
#include <optional>
#include <string>

#include "agent/answers/AgentActivityMonitor.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelController.h"
#include "platform/MainLoop.h"

namespace pelorin::testing {

class ModelActivitySource : public AgentActivitySource {
public:
    explicit ModelActivitySource(ModelController& model) : model_(model) {}
    bool isModelBusy() const override { return model_.queue().isBusy(); }
    std::optional<AgentActiveBuild> activeBuild() const override { return std::nullopt; }
    bool isCompiling(const std::string&) const override { return false; }
    bool isCompilingAnything() const override { return false; }
    bool hasQueuedWork() const override { return false; }
    void whenModelIdle(std::function<void()> then) override {
        model_.queue().whenIdle([then] { MainLoop::post(then); });
    }

private:
    ModelController& model_;
};

}  // namespace pelorin::testing
