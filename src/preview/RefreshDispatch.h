#pragma once
// Decides which refresh command the connected pages receive, and when:
// after a build or a save, at once or after the project's refresh delay.
// Pushes are spaced by a 2-second throttle; requests within a window wait as
// one queued refresh of the highest rank (reset to root > reload > stylesheet
// injection). A heartbeat goes out every 5 seconds, and a change of the
// browser-sync settings is announced to the pages.
//
// Main thread only. Commands leave through the sink (the refresh server's
// push when it runs); timers run on the scheduler (the main loop).
#include "platform/LivenessToken.h"
#include "preview/BrowserCommand.h"
#include "preview/BrowserRefreshType.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pelorin {

class RefreshDispatch {
  public:
    // The selected project's browser-refresh settings; an absent value
    // counts as on.
    struct ProjectSettings {
        std::optional<bool> animateCSSInjections;
        std::optional<bool> allowInjectionReloads;
        std::optional<std::string> previewPathAddition;
    };
    // Read at each decision; nothing when no project is selected or it has
    // no settings.
    using SettingsProvider = std::function<std::optional<ProjectSettings>()>;
    using CommandSink = std::function<void(const BrowserCommand&)>;

    class Scheduler {
      public:
        using TimerId = std::uint64_t;
        virtual ~Scheduler() = default;
        virtual TimerId after(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
        virtual TimerId every(std::chrono::milliseconds interval, std::function<void()> fn) = 0;
        virtual void cancel(TimerId id) = 0;
    };
    // Timers of the application's main loop.
    static std::shared_ptr<Scheduler> mainLoopScheduler();

    static constexpr std::chrono::milliseconds refreshThrottlingDelay{2000};
    // The throttle's window in force: refreshThrottlingDelay, unless
    // PELORIN_REFRESH_THROTTLE_MS (read once) sets another.
    static std::chrono::milliseconds throttlingDelay();
    static constexpr std::chrono::milliseconds heartbeatInterval{5000};
    // A refresh delay at or below this is no delay.
    static constexpr double minimumRefreshDelay = 0.1;

    RefreshDispatch(CommandSink sink, SettingsProvider settings,
                    std::shared_ptr<Scheduler> scheduler = mainLoopScheduler());
    ~RefreshDispatch();  // cancels every timer
    RefreshDispatch(const RefreshDispatch&) = delete;
    RefreshDispatch& operator=(const RefreshDispatch&) = delete;

    // Refreshes now, or queues while throttled. Injection is allowed when
    // every changed file was a stylesheet.
    void refreshBrowsers(bool allowInjection);
    // Queues a refresh and pushes it once `seconds` have passed.
    void refreshBrowsersAfterDelay(double seconds, bool allowInjection);
    // After work that changed files: injection when `allowInjection`; after
    // `delaySeconds` when that is above 0.1, else at once.
    void refreshAfterWork(bool allowInjection, double delaySeconds = 0);
    // After the files were built or saved: injection when all of them are
    // stylesheets; after `delaySeconds` when that is above 0.1.
    void refreshAfterChanges(const std::vector<std::string>& changedPaths, double delaySeconds = 0);
    static bool changesAllowInjection(const std::vector<std::string>& changedPaths);

    // Sends every page to the preview's root (another project was selected).
    void resetToRoot();
    // Drops a pending delayed refresh and the queued one.
    void discardPending();

    // The repeating heartbeat; started by the constructor.
    void startHeartbeat();
    void stopHeartbeat();

    // The browser-sync settings changed: pages learn the new event mask (the
    // low 32 bits of `events`, or 0 when syncing is off).
    void browserSyncSettingsChanged(bool enabled, std::int64_t events);

    // "/" at the front dropped once, the rest percent-encoded for a URL path.
    static std::string rootResetPath(const std::string& previewPathAddition);

    bool refreshAvailable() const { return refreshAvailable_; }
    std::optional<BrowserRefreshType> queuedRefresh() const { return queuedRefresh_; }
    bool hasDelayedRefresh() const { return delayedRefreshTimer_.has_value(); }

  private:
    void executeRefresh(BrowserRefreshType type);
    void queue(std::optional<BrowserRefreshType> type);
    void drainQueue();
    void cancelDelayedRefresh();
    void push(const BrowserCommand& command);

    CommandSink sink_;
    SettingsProvider settings_;
    std::shared_ptr<Scheduler> scheduler_;
    // Callbacks hold this weakly and do nothing once the dispatch is gone.
    LivenessToken self_;

    bool refreshAvailable_ = true;
    std::optional<BrowserRefreshType> queuedRefresh_;
    std::optional<Scheduler::TimerId> delayedRefreshTimer_;
    std::optional<Scheduler::TimerId> heartbeatTimer_;
    std::set<Scheduler::TimerId> windowTimers_;
};

}  // namespace pelorin
