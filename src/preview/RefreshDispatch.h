#pragma once
// Decides which refresh command the connected pages receive, and when:
// after a build or a save, at once or after the project's refresh delay.
// Reloads (and resets to the root) are spaced by a 2-second throttle, which
// keeps a burst of saves from reloading pages over and over; a stylesheet
// injection reloads nothing, so it waits only for a short coalescing window
// after the last push. Requests that must wait are kept as one queued refresh
// of the highest rank (reset to root > reload > stylesheet injection). A
// heartbeat goes out every 5 seconds, and a change of the browser-sync
// settings is announced to the pages.
//
// An injection names the stylesheets it is for when the changed files tell
// them: their URL paths under the served folder, percent-encoded and
// separated by spaces, travel in the command's path ("rtrppa"), and pages
// fetch again only the linked stylesheets among them (all of them when none
// is linked). Injections that wait together name every stylesheet of each;
// one that names none (a script asked, or a stylesheet outside the served
// folder) makes the injection fetch every stylesheet.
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
        // The folder the preview serves, which the URL paths of changed
        // stylesheets are relative to.
        std::optional<std::string> documentRoot;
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
    // Injections closer together than this after any push leave as one.
    static constexpr std::chrono::milliseconds injectionCoalescingDelay{40};
    static constexpr std::chrono::milliseconds heartbeatInterval{5000};
    // A refresh delay at or below this is no delay.
    static constexpr double minimumRefreshDelay = 0.1;

    RefreshDispatch(CommandSink sink, SettingsProvider settings,
                    std::shared_ptr<Scheduler> scheduler = mainLoopScheduler());
    ~RefreshDispatch();  // cancels every timer
    RefreshDispatch(const RefreshDispatch&) = delete;
    RefreshDispatch& operator=(const RefreshDispatch&) = delete;

    // Refreshes now, or queues while its window is closed. Injection is
    // allowed when every changed file was a stylesheet; it fetches every
    // stylesheet of the pages.
    void refreshBrowsers(bool allowInjection);
    // Queues a refresh and pushes it once `seconds` have passed.
    void refreshBrowsersAfterDelay(double seconds, bool allowInjection);
    // After files were built or saved (`changedPaths`: what was written, or
    // the saved files when nothing needed building): an injection of the
    // changed stylesheets when `allowInjection` (every changed source was a
    // stylesheet), else a reload; after `delaySeconds` when that is above
    // 0.1, else at once.
    void refreshAfterChanges(const std::vector<std::string>& changedPaths, bool allowInjection,
                             double delaySeconds = 0);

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
    // The URL paths (percent-encoded, no leading "/") of the stylesheets
    // among `changedPaths` under `documentRoot`; nothing when there is none,
    // or one of them lies outside it.
    static std::optional<std::vector<std::string>> stylesheetURLPaths(const std::vector<std::string>& changedPaths,
                                                                      const std::optional<std::string>& documentRoot);

    // Whether a reload would leave now (no push's window holds it).
    bool refreshAvailable() const { return reloadWindowOpen_ && coalescingWindowOpen_; }
    std::optional<BrowserRefreshType> queuedRefresh() const { return queuedRefresh_; }
    bool hasDelayedRefresh() const { return delayedRefreshTimer_.has_value(); }

  private:
    void request(bool allowInjection);
    void requestAfterDelay(double seconds, bool allowInjection);
    // Which stylesheets the next injection fetches: these, or all of them.
    void addInjectionTargets(const std::optional<std::vector<std::string>>& urlPaths);
    void executeRefresh(BrowserRefreshType type);
    void closeWindowFor(std::chrono::milliseconds length, bool& open);
    void queue(std::optional<BrowserRefreshType> type);
    void drainQueue();
    void cancelDelayedRefresh();
    void push(const BrowserCommand& command);

    CommandSink sink_;
    SettingsProvider settings_;
    std::shared_ptr<Scheduler> scheduler_;
    // Callbacks hold this weakly and do nothing once the dispatch is gone.
    LivenessToken self_;

    // Closed for the throttle's length by a reload or reset.
    bool reloadWindowOpen_ = true;
    // Closed for the coalescing delay by every push.
    bool coalescingWindowOpen_ = true;
    std::optional<BrowserRefreshType> queuedRefresh_;
    std::optional<Scheduler::TimerId> delayedRefreshTimer_;
    std::optional<Scheduler::TimerId> heartbeatTimer_;
    std::set<Scheduler::TimerId> windowTimers_;
    // What the next injection fetches again; every stylesheet when
    // `injectEverything_` or when nothing is named.
    std::set<std::string> injectionTargets_;
    bool injectEverything_ = false;
};

}  // namespace pelorin
