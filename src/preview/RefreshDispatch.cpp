#include "preview/RefreshDispatch.h"

#include "platform/EnvironmentDelay.h"
#include "platform/MainLoop.h"
#include "platform/PercentEncoding.h"
#include "shared/LPConstants.h"

#include <cstring>

namespace pelorin {

namespace {

class MainLoopScheduler : public RefreshDispatch::Scheduler {
  public:
    TimerId after(std::chrono::milliseconds delay, std::function<void()> fn) override {
        return MainLoop::after(delay, std::move(fn));
    }
    TimerId every(std::chrono::milliseconds interval, std::function<void()> fn) override {
        return MainLoop::every(interval, std::move(fn));
    }
    void cancel(TimerId id) override { MainLoop::cancel(id); }
};

// Characters a URL path carries as they are.
bool isPathAllowed(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c != '\0' && std::strchr("-._~!$&'()*+,;=:@/", c) != nullptr;
}

}  // namespace

std::shared_ptr<RefreshDispatch::Scheduler> RefreshDispatch::mainLoopScheduler() {
    return std::make_shared<MainLoopScheduler>();
}

RefreshDispatch::RefreshDispatch(CommandSink sink, SettingsProvider settings,
                                 std::shared_ptr<Scheduler> scheduler)
    : sink_(std::move(sink)),
      settings_(std::move(settings)),
      scheduler_(std::move(scheduler)) {
    startHeartbeat();
}

std::chrono::milliseconds RefreshDispatch::throttlingDelay() {
    static const std::chrono::milliseconds delay =
        delayFromEnvironment("PELORIN_REFRESH_THROTTLE_MS", refreshThrottlingDelay);
    return delay;
}

RefreshDispatch::~RefreshDispatch() {
    self_.end();
    stopHeartbeat();
    cancelDelayedRefresh();
    for (auto id : windowTimers_) scheduler_->cancel(id);
}

void RefreshDispatch::push(const BrowserCommand& command) {
    if (sink_) sink_(command);
}

bool RefreshDispatch::changesAllowInjection(const std::vector<std::string>& changedPaths) {
    if (changedPaths.empty()) return false;
    for (const auto& path : changedPaths)
        if (!isFileTypeAStylesheet(LPFileTypeForPath(path))) return false;
    return true;
}

void RefreshDispatch::refreshAfterChanges(const std::vector<std::string>& changedPaths, double delaySeconds) {
    refreshAfterWork(changesAllowInjection(changedPaths), delaySeconds);
}

void RefreshDispatch::refreshAfterWork(bool allowInjection, double delaySeconds) {
    if (delaySeconds > minimumRefreshDelay)
        refreshBrowsersAfterDelay(delaySeconds, allowInjection);
    else
        refreshBrowsers(allowInjection);
}

void RefreshDispatch::refreshBrowsers(bool allowInjection) {
    auto settings = settings_ ? settings_() : std::nullopt;
    const bool animate = !settings || settings->animateCSSInjections.value_or(true);
    const bool allowReloads = !settings || settings->allowInjectionReloads.value_or(true);
    BrowserRefreshType type = BrowserRefreshType::full;
    if (allowInjection && allowReloads)
        type = animate ? BrowserRefreshType::injectWithAnimation : BrowserRefreshType::inject;

    if (refreshAvailable_) {
        // What a pending delayed request queued stays queued and leaves when
        // this window ends.
        cancelDelayedRefresh();
        executeRefresh(type);
    } else {
        // Which injection was meant is decided again when the queue drains.
        queue(isInjection(type) ? BrowserRefreshType::injectWithAnimation : BrowserRefreshType::full);
    }
}

void RefreshDispatch::refreshBrowsersAfterDelay(double seconds, bool allowInjection) {
    cancelDelayedRefresh();
    queue(allowInjection ? BrowserRefreshType::inject : BrowserRefreshType::full);
    const auto delay =
        std::chrono::milliseconds(static_cast<std::int64_t>(seconds > 0 ? seconds * 1000.0 : 0));
    delayedRefreshTimer_ = scheduler_->after(delay, [weak = self_.watch(), this] {
        if (!weak) return;
        delayedRefreshTimer_.reset();
        drainQueue();
    });
}

void RefreshDispatch::resetToRoot() { executeRefresh(BrowserRefreshType::resetToRoot); }

void RefreshDispatch::discardPending() {
    cancelDelayedRefresh();
    queue(std::nullopt);
}

void RefreshDispatch::cancelDelayedRefresh() {
    if (!delayedRefreshTimer_) return;
    scheduler_->cancel(*delayedRefreshTimer_);
    delayedRefreshTimer_.reset();
}

// The rank of a queued refresh never falls: reset to root > reload >
// injection. Clearing always succeeds.
void RefreshDispatch::queue(std::optional<BrowserRefreshType> type) {
    if (!type || !queuedRefresh_) {
        queuedRefresh_ = type;
        return;
    }
    auto rank = [](BrowserRefreshType t) {
        switch (t) {
            case BrowserRefreshType::resetToRoot:
                return 2;
            case BrowserRefreshType::full:
                return 1;
            default:
                return 0;
        }
    };
    if (rank(*type) >= rank(*queuedRefresh_)) queuedRefresh_ = type;
}

std::string RefreshDispatch::rootResetPath(const std::string& previewPathAddition) {
    std::string_view path = previewPathAddition;
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return percentEncoded(path, isPathAllowed);
}

void RefreshDispatch::executeRefresh(BrowserRefreshType type) {
    refreshAvailable_ = false;
    if (type == BrowserRefreshType::resetToRoot) {
        auto settings = settings_ ? settings_() : std::nullopt;
        if (settings && settings->previewPathAddition)
            push(BrowserCommand(type, rootResetPath(*settings->previewPathAddition)));
        else
            push(BrowserCommand(type));
    } else {
        push(BrowserCommand(type));
    }
    // Every push ends its own window, whatever was pushed in between.
    auto id = std::make_shared<Scheduler::TimerId>(0);
    *id = scheduler_->after(throttlingDelay(), [weak = self_.watch(), this, id] {
        if (!weak) return;
        RefreshDispatch& dispatch = *this;
        dispatch.windowTimers_.erase(*id);
        dispatch.refreshAvailable_ = true;
        if (!dispatch.delayedRefreshTimer_) dispatch.drainQueue();
    });
    windowTimers_.insert(*id);
}

void RefreshDispatch::drainQueue() {
    if (delayedRefreshTimer_ || !queuedRefresh_) return;
    const BrowserRefreshType type = *queuedRefresh_;
    queuedRefresh_.reset();
    if (isInjection(type))
        refreshBrowsers(true);  // the settings of this moment choose, the throttle applies
    else
        executeRefresh(type);
}

void RefreshDispatch::startHeartbeat() {
    if (heartbeatTimer_) return;
    heartbeatTimer_ = scheduler_->every(heartbeatInterval, [weak = self_.watch(), this] {
        if (!weak) return;
        push(BrowserCommand::heartbeat());
    });
}

void RefreshDispatch::stopHeartbeat() {
    if (!heartbeatTimer_) return;
    scheduler_->cancel(*heartbeatTimer_);
    heartbeatTimer_.reset();
}

void RefreshDispatch::browserSyncSettingsChanged(bool enabled, std::int64_t events) {
    const auto mask =
        enabled ? static_cast<std::int32_t>(static_cast<std::uint32_t>(events & 0xFFFFFFFF)) : 0;
    push(BrowserCommand::browserSyncEventsChange(mask));
}

}  // namespace pelorin
