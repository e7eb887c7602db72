/*
 * Decides when a browser refresh leaves and of which kind it is, then passes it to the sink as a
 * command. Immediate and delayed requests share one queue slot; what may not leave yet waits there
 * until a delay timer or a window timer calls drainQueue(). executeRefresh() pushes the refreshes,
 * clears the gathered stylesheet paths and closes the windows, whose reopening drains the queue
 * again. Timer callbacks check a watch on self_ before they touch a member. Heartbeats and sync
 * settings go straight to the sink, past queue and windows.
 */
#include "preview/RefreshDispatch.h"

#include "platform/EnvironmentDelay.h"
#include "platform/MainLoop.h"
#include "platform/PercentEncoding.h"
#include "shared/LPConstants.h"

#include <cstring>
#include <filesystem>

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
    // strchr also finds the terminating zero of its string, so a zero byte would pass without the
    // first test. Space and "%" are not in the set.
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
    // Read from the environment once, on the first call; later changes to the variable have no
    // effect.
    static const std::chrono::milliseconds delay =
        delayFromEnvironment("PELORIN_REFRESH_THROTTLE_MS", refreshThrottlingDelay);
    return delay;
}

RefreshDispatch::~RefreshDispatch() {
    // Comes first so that a callback that still runs finds its watch ended and returns before it
    // uses this object.
    self_.end();
    stopHeartbeat();
    cancelDelayedRefresh();
    for (auto id : windowTimers_) scheduler_->cancel(id);
}

void RefreshDispatch::push(const BrowserCommand& command) {
    if (sink_) sink_(command);
}

// Turns changed files into URL paths relative to the document root: with root "/p/public/", the
// file "/p/public/css/a b.css" becomes "css/a%20b.css". The answer is all or nothing: one
// stylesheet outside the root, or no stylesheet at all, gives nullopt, which addInjectionTargets()
// takes as "inject everything".
std::optional<std::vector<std::string>> RefreshDispatch::stylesheetURLPaths(
    const std::vector<std::string>& changedPaths, const std::optional<std::string>& documentRoot) {
    if (!documentRoot || documentRoot->empty()) return std::nullopt;
    std::filesystem::path root = std::filesystem::path(*documentRoot).lexically_normal();
    if (!root.has_filename()) root = root.parent_path();  // a trailing "/"
    std::vector<std::string> urlPaths;
    for (const auto& changed : changedPaths) {
        // Source maps and whatever else a stylesheet's build writes beside it
        // are not linked as stylesheets.
        if (!isFileTypeAStylesheet(LPFileTypeForPath(changed))) continue;
        const std::filesystem::path relative =
            std::filesystem::path(changed).lexically_normal().lexically_relative(root);
        const std::string text = relative.generic_string();
        // An empty result means no relative path exists, for instance between an absolute and a
        // relative path. Testing for "../" with its slash keeps a file named "..a.css" inside the
        // root.
        if (relative.empty() || text == "." || text == ".." || text.starts_with("../")) return std::nullopt;
        urlPaths.push_back(percentEncoded(text, isPathAllowed));
    }
    if (urlPaths.empty()) return std::nullopt;
    return urlPaths;
}

void RefreshDispatch::refreshAfterChanges(const std::vector<std::string>& changedPaths, bool allowInjection,
                                          double delaySeconds) {
    if (allowInjection) {
        auto settings = settings_ ? settings_() : std::nullopt;
        // The targets are recorded before the request, because the request may push at once and
        // executeRefresh() reads them then.
        addInjectionTargets(stylesheetURLPaths(changedPaths, settings ? settings->documentRoot : std::nullopt));
    }
    if (delaySeconds > minimumRefreshDelay)
        requestAfterDelay(delaySeconds, allowInjection);
    else
        request(allowInjection);
}

// Targets add up over several changes until the next push. Once injectEverything_ is set, named
// paths no longer narrow the injection.
void RefreshDispatch::addInjectionTargets(const std::optional<std::vector<std::string>>& urlPaths) {
    if (!urlPaths)
        injectEverything_ = true;
    else
        injectionTargets_.insert(urlPaths->begin(), urlPaths->end());
}

void RefreshDispatch::refreshBrowsers(bool allowInjection) {
    if (allowInjection) addInjectionTargets(std::nullopt);
    request(allowInjection);
}

// Picks the kind of refresh from the current settings, then pushes or queues it. Without settings
// both options count as on. If allowInjectionReloads is false, even a request that allows
// injection becomes a full reload.
void RefreshDispatch::request(bool allowInjection) {
    auto settings = settings_ ? settings_() : std::nullopt;
    const bool animate = !settings || settings->animateCSSInjections.value_or(true);
    const bool allowReloads = !settings || settings->allowInjectionReloads.value_or(true);
    BrowserRefreshType type = BrowserRefreshType::full;
    if (allowInjection && allowReloads)
        type = animate ? BrowserRefreshType::injectWithAnimation : BrowserRefreshType::inject;

    // An injection joins a reload that waits for the throttle: the reload
    // shows it too.
    const bool reloadWaits = !reloadWindowOpen_ && queuedRefresh_ && !isInjection(*queuedRefresh_);
    // An injection waits for the short coalescing window and for a queued reload, but not for the
    // reload window by itself. A reload asks refreshAvailable().
    const bool mayLeave = isInjection(type) ? coalescingWindowOpen_ && !reloadWaits : refreshAvailable();
    if (mayLeave) {
        // What a pending delayed request queued stays queued and leaves when
        // its window opens.
        cancelDelayedRefresh();
        executeRefresh(type);
    } else {
        // Which injection was meant is decided again when the queue drains.
        queue(isInjection(type) ? BrowserRefreshType::injectWithAnimation : BrowserRefreshType::full);
    }
}

void RefreshDispatch::refreshBrowsersAfterDelay(double seconds, bool allowInjection) {
    if (allowInjection) addInjectionTargets(std::nullopt);
    requestAfterDelay(seconds, allowInjection);
}

// A new delayed request restarts the wait, but the queue keeps the higher rank: a delayed reload
// followed by a delayed injection still ends as one reload, after the second delay.
void RefreshDispatch::requestAfterDelay(double seconds, bool allowInjection) {
    cancelDelayedRefresh();
    queue(allowInjection ? BrowserRefreshType::inject : BrowserRefreshType::full);
    // Seconds become whole milliseconds, so 0.25 gives 250; zero and negative values give 0.
    const auto delay =
        std::chrono::milliseconds(static_cast<std::int64_t>(seconds > 0 ? seconds * 1000.0 : 0));
    delayedRefreshTimer_ = scheduler_->after(delay, [weak = self_.watch(), this] {
        if (!weak) return;
        // Cleared before draining, because drainQueue() returns at once while a delay timer is
        // set.
        delayedRefreshTimer_.reset();
        drainQueue();
    });
}

// Goes out at once, whatever the windows say, and closes both of them. A refresh that was already
// queued stays queued.
void RefreshDispatch::resetToRoot() { executeRefresh(BrowserRefreshType::resetToRoot); }

// Empties the queue slot and stops the delay timer; windows that are closed still open at their
// own time.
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
    // Equal ranks replace each other, so of two queued injections the later kind stays.
    if (rank(*type) >= rank(*queuedRefresh_)) queuedRefresh_ = type;
}

// Drops one leading slash and encodes the rest: "/a b/" becomes "a%20b/". A path without a leading
// slash is only encoded.
std::string RefreshDispatch::rootResetPath(const std::string& previewPathAddition) {
    std::string_view path = previewPathAddition;
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return percentEncoded(path, isPathAllowed);
}

void RefreshDispatch::executeRefresh(BrowserRefreshType type) {
    if (type == BrowserRefreshType::resetToRoot) {
        auto settings = settings_ ? settings_() : std::nullopt;
        if (settings && settings->previewPathAddition)
            push(BrowserCommand(type, rootResetPath(*settings->previewPathAddition)));
        else
            push(BrowserCommand(type));
    } else if (isInjection(type) && !injectEverything_ && !injectionTargets_.empty()) {
        std::string urlPaths;
        for (const auto& urlPath : injectionTargets_) {
            // A space can separate the paths because isPathAllowed() rejects it, so a space within
            // a file name arrives here encoded.
            if (!urlPaths.empty()) urlPaths.push_back(' ');
            urlPaths += urlPath;
        }
        push(BrowserCommand(type, std::move(urlPaths)));
    } else {
        push(BrowserCommand(type));
    }
    // Whatever leaves shows every change so far: an injection the stylesheets
    // it named, a reload everything.
    injectionTargets_.clear();
    injectEverything_ = false;
    // An injection closes only the coalescing window. A reload or a reset closes both, so
    // injections right after it are gathered too.
    closeWindowFor(injectionCoalescingDelay, coalescingWindowOpen_);
    if (!isInjection(type)) closeWindowFor(throttlingDelay(), reloadWindowOpen_);
}

// Every push ends its own windows, whatever was pushed in between; what
// waited leaves when a window opens and nothing else holds it.
void RefreshDispatch::closeWindowFor(std::chrono::milliseconds length, bool& open) {
    open = false;
    // The callback has to erase its own timer id, which is known only once after() has returned;
    // the shared value lets it be filled in afterwards. This needs a scheduler that does not run
    // the callback inside after().
    auto id = std::make_shared<Scheduler::TimerId>(0);
    *id = scheduler_->after(length, [weak = self_.watch(), this, id, &open] {
        if (!weak) return;
        windowTimers_.erase(*id);
        open = true;
        drainQueue();
    });
    // Kept so that the destructor can cancel windows that are still closed.
    windowTimers_.insert(*id);
}

// Sends the queued refresh if nothing holds it; otherwise it stays for the next timer. A pending
// delayed request holds the whole queue, even when a window opens.
void RefreshDispatch::drainQueue() {
    if (delayedRefreshTimer_ || !queuedRefresh_) return;
    const BrowserRefreshType type = *queuedRefresh_;
    if (isInjection(type)) {
        if (!coalescingWindowOpen_) return;
        // The slot is emptied before request() runs, since request() may fill it again: if the
        // settings now turn the injection into a reload and refreshAvailable() says no, it is
        // queued as a full reload.
        queuedRefresh_.reset();
        request(true);  // the settings of this moment choose
    } else {
        if (!refreshAvailable()) return;
        queuedRefresh_.reset();
        executeRefresh(type);
    }
}

void RefreshDispatch::startHeartbeat() {
    // Keeps a second call from starting another timer and losing the id of the first.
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
    // Keeps the low 32 bits as they are, so 0x100000005 becomes 5 and -1 stays -1. When disabled,
    // the mask is 0 whatever events holds.
    const auto mask =
        enabled ? static_cast<std::int32_t>(static_cast<std::uint32_t>(events & 0xFFFFFFFF)) : 0;
    push(BrowserCommand::browserSyncEventsChange(mask));
}

}  // namespace pelorin
