#include "agent/answers/AgentActivityMonitor.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <coroutine>

#include "agent/answers/AgentAppOperations.h"
#include "platform/MainLoop.h"
#include "platform/MainLoopWorkQueue.h"

namespace pelorin {

bool agentPathsEqualIgnoringCase(const std::string& a, const std::string& b) {
    if (a == b) return true;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    auto fold = [&](const std::string& s) {
        icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
        if (nfc && U_SUCCESS(status)) {
            UErrorCode st = U_ZERO_ERROR;
            icu::UnicodeString n = nfc->normalize(u, st);
            if (U_SUCCESS(st)) u = n;
        }
        u.foldCase();
        return u;
    };
    return fold(a) == fold(b);
}

std::chrono::milliseconds AgentActivityMonitor::clampedTimeout(double seconds) {
    if (!std::isfinite(seconds)) seconds = std::isnan(seconds) ? 0 : (seconds > 0 ? 86400 : 0);
    seconds = std::clamp(seconds, 0.0, 86400.0);
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(seconds * 1000.0)));
}

// One suspended wait for a build. Resumed exactly once: by the build's note
// or by its own time-out.
struct AgentActivityMonitor::Waiter {
    std::coroutine_handle<> handle;
    AgentBuildResolution resolution = AgentBuildResolution::timedOut;
    bool resumed = false;
    MainLoop::TimerId timer = 0;

    void resume(AgentBuildResolution r) {
        if (resumed) return;
        resumed = true;
        resolution = r;
        if (timer) MainLoop::cancel(timer);
        timer = 0;
        handle.resume();
    }
};

struct AgentActivityMonitor::BuildAwaiter {
    AgentActivityMonitor* monitor;
    std::string id;
    std::chrono::milliseconds timeout;
    std::shared_ptr<Waiter> waiter = std::make_shared<Waiter>();

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        waiter->handle = h;
        monitor->waiters_[id].push_back(waiter);
        LivenessToken::Watch alive = monitor->alive_.watch();
        AgentActivityMonitor* m = monitor;
        std::weak_ptr<Waiter> weakWaiter = waiter;
        std::string key = id;
        waiter->timer = MainLoop::after(timeout, [alive, m, weakWaiter, key] {
            std::shared_ptr<Waiter> w = weakWaiter.lock();
            if (!w || w->resumed || !alive) return;
            w->timer = 0;
            auto it = m->waiters_.find(key);
            if (it != m->waiters_.end()) {
                auto& list = it->second;
                list.erase(std::remove(list.begin(), list.end(), w), list.end());
                if (list.empty()) m->waiters_.erase(it);
            }
            w->resume(AgentBuildResolution::timedOut);
        });
    }
    AgentBuildResolution await_resume() const noexcept { return waiter->resolution; }
};

// Resumes once the source says what is awaited has come (the model idle, the
// refresh after the start begun), or when the deadline passes first.
template <bool (*ready)(AgentActivitySource&), void (*whenDone)(AgentActivitySource&, std::function<void()>)>
struct AgentActivityMonitor::BoundedAwaiter {
    std::shared_ptr<AgentActivitySource> source;
    std::chrono::milliseconds bound;
    struct State {
        std::coroutine_handle<> handle;
        bool resumed = false;
        MainLoop::TimerId timer = 0;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    bool await_ready() const { return ready(*source); }
    void await_suspend(std::coroutine_handle<> h) {
        state->handle = h;
        std::weak_ptr<State> weak = state;
        auto finish = [weak] {
            std::shared_ptr<State> s = weak.lock();
            if (!s || s->resumed) return;
            s->resumed = true;
            if (s->timer) MainLoop::cancel(s->timer);
            s->handle.resume();
        };
        state->timer = MainLoop::after(bound, finish);
        whenDone(*source, finish);
        source.reset();
    }
    void await_resume() const noexcept {}
};

namespace {
bool modelIsIdle(AgentActivitySource& source) { return !source.isModelBusy() && !source.hasQueuedWork(); }
void whenModelIdle(AgentActivitySource& source, std::function<void()> then) { source.whenModelIdle(std::move(then)); }
bool startRefreshBegun(AgentActivitySource& source) { return !source.isStartRefreshPending(); }
void whenStartRefreshBegun(AgentActivitySource& source, std::function<void()> then) {
    source.whenStartRefreshBegun(std::move(then));
}
bool watchesSetUp(AgentActivitySource& source) { return !source.isSettingUpWatches(); }
void whenWatchesSetUp(AgentActivitySource& source, std::function<void()> then) {
    source.whenWatchesSetUp(std::move(then));
}
}  // namespace


AgentActivityMonitor::AgentActivityMonitor(std::weak_ptr<AgentActivitySource> source)
    : source_(std::move(source)) {}

AgentActivityMonitor::~AgentActivityMonitor() = default;

void AgentActivityMonitor::remember(const std::string& id, AgentBuildResolution resolution) {
    if (!settled_.count(id)) settledOrder_.push_back(id);
    settled_[id] = resolution;
    while (settledOrder_.size() > rememberedOutcomes) {
        settled_.erase(settledOrder_.front());
        settledOrder_.pop_front();
    }
}

void AgentActivityMonitor::handOut(const std::string& id, AgentBuildResolution resolution) {
    auto it = waiters_.find(id);
    if (it == waiters_.end()) return;
    std::vector<std::shared_ptr<Waiter>> list = std::move(it->second);
    waiters_.erase(it);
    for (const auto& w : list) w->resume(resolution);
}

void AgentActivityMonitor::noteBuildFinished(const std::string& id) {
    remember(id, AgentBuildResolution::finished);
    handOut(id, AgentBuildResolution::finished);
}

void AgentActivityMonitor::noteBuildAborted(const std::string& id) {
    remember(id, AgentBuildResolution::aborted);
    handOut(id, AgentBuildResolution::aborted);
}

std::size_t AgentActivityMonitor::waiterCount(const std::string& id) const {
    auto it = waiters_.find(id);
    return it == waiters_.end() ? 0 : it->second.size();
}

Task<AgentBuildResolution> AgentActivityMonitor::wait(std::string id, double timeoutSeconds) {
    if (auto it = settled_.find(id); it != settled_.end()) co_return it->second;
    // A named awaiter: GCC 12 may destroy a temporary awaiter twice.
    BuildAwaiter awaiter{this, id, clampedTimeout(timeoutSeconds)};
    AgentBuildResolution r = co_await awaiter;
    // The end of a build resumes all its waiters at once: each goes on in a
    // turn of the main thread's work queue.
    MainLoopWorkQueue::TurnAwaiter turn = MainLoopWorkQueue::shared().nextTurn();
    co_await turn;
    co_return r;
}

bool AgentActivityMonitor::isQuiet(const std::optional<std::string>& path) const {
    std::shared_ptr<AgentActivitySource> source = source_.lock();
    if (!source) return false;
    if (source->isModelBusy()) return false;
    if (source->hasQueuedWork()) return false;
    if (path) return !source->isCompiling(*path);
    if (source->isCompilingAnything()) return false;
    return !source->activeBuild().has_value();
}

namespace {

// The pause that begins a round of waiting: `settle` (when `pause`), then a
// later turn of the main thread's work queue. False when the pause cannot
// end before the deadline: the time left is waited out first, so that a
// wait reports its time-out only once it is up.
Task<bool> pauseBeforeLooking(std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds settle,
                              bool pause) {
    MainLoopWorkQueue& turns = MainLoopWorkQueue::shared();
    const auto left = std::max(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()),
        std::chrono::milliseconds(0));
    if (settle > left) {
        co_await MainLoop::delay(left);
        MainLoopWorkQueue::TurnAwaiter turn = turns.nextTurn();
        co_await turn;
        co_return false;
    }
    if (pause) co_await MainLoop::delay(settle);
    MainLoopWorkQueue::TurnAwaiter turn = turns.nextTurn();
    co_await turn;
    co_return true;
}

}  // namespace

template <bool (*ready)(AgentActivitySource&), void (*whenDone)(AgentActivitySource&, std::function<void()>)>
Task<std::shared_ptr<AgentActivitySource>> AgentActivityMonitor::afterSourceSays(
    std::shared_ptr<AgentActivitySource> source, std::chrono::steady_clock::time_point deadline) {
    const LivenessToken::Watch alive = alive_.watch();
    const auto left = std::max(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()),
        std::chrono::milliseconds(0));
    // A named awaiter: GCC 12 may destroy a temporary awaiter twice.
    BoundedAwaiter<ready, whenDone> awaited{std::move(source), left};
    co_await awaited;
    // What the source tells of may resume many commands at once (the model
    // falling idle resumes all its waiters in one go): each goes on in a
    // turn of the main thread's work queue, a few at a time.
    MainLoopWorkQueue::TurnAwaiter turn = MainLoopWorkQueue::shared().nextTurn();
    co_await turn;
    if (!alive) co_return nullptr;
    co_return source_.lock();
}

Task<bool> AgentActivityMonitor::waitUntilQuiet(std::optional<std::string> path, std::int64_t settleMilliseconds,
                                                double timeoutSeconds, bool coveringStartRefresh) {
    if (source_.expired()) co_return false;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + clampedTimeout(timeoutSeconds);
    const auto settle = std::chrono::milliseconds(std::max<std::int64_t>(settleMilliseconds, 1));
    const LivenessToken::Watch alive = alive_.watch();
    for (bool firstRound = true; Clock::now() < deadline; firstRound = false) {
        // A settle pause that cannot end before the deadline cannot show
        // quiet in time. The shortest pause, in the first round, is a later
        // turn of the queue: what the loop has pending (the watcher's
        // batches) is handled by then, without a timer per command. Later
        // rounds poll a busy application, so they pause for real.
        Task<bool> paused =
            pauseBeforeLooking(deadline, settle, !firstRound || settle > std::chrono::milliseconds(1));
        if (!co_await paused) co_return false;
        if (!alive) co_return false;
        std::shared_ptr<AgentActivitySource> source = source_.lock();
        if (!source) co_return false;
        if (coveringStartRefresh && source->isStartRefreshPending()) {
            Task<std::shared_ptr<AgentActivitySource>> begun =
                afterSourceSays<startRefreshBegun, whenStartRefreshBegun>(source, deadline);
            source = co_await begun;
            if (!source) co_return false;
            if (source->isStartRefreshPending()) continue;
        }
        if (source->isModelBusy() || source->hasQueuedWork()) {
            Task<std::shared_ptr<AgentActivitySource>> idle =
                afterSourceSays<modelIsIdle, whenModelIdle>(source, deadline);
            source = co_await idle;
            if (!source) co_return false;
        }
        if (std::optional<AgentActiveBuild> build = source->activeBuild();
            build && (!path || agentPathsEqualIgnoringCase(build->projectPath, *path))) {
            double secondsLeft =
                std::chrono::duration<double>(std::max(deadline - Clock::now(), Clock::duration::zero())).count();
            source.reset();
            Task<AgentBuildResolution> buildWait = wait(build->identifier, secondsLeft);
            co_await buildWait;
            continue;
        }
        if (coveringStartRefresh && source->isSettingUpWatches()) {
            // The folders the model has just read are being watched: a
            // change made once the wait has answered must be seen.
            Task<std::shared_ptr<AgentActivitySource>> watched =
                afterSourceSays<watchesSetUp, whenWatchesSetUp>(source, deadline);
            source = co_await watched;
            if (!source) co_return false;
        }
        if (isQuiet(path) &&
            !(coveringStartRefresh && (source->isStartRefreshPending() || source->isSettingUpWatches())))
            co_return true;
    }
    co_return false;
}

Task<bool> AgentActivityMonitor::waitUntilFilesDone(std::vector<std::string> paths, std::uint64_t from,
                                                    std::uint64_t until, std::int64_t settleMilliseconds,
                                                    double timeoutSeconds) {
    if (source_.expired()) co_return false;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + clampedTimeout(timeoutSeconds);
    const auto settle = std::chrono::milliseconds(std::max<std::int64_t>(settleMilliseconds, 1));
    const LivenessToken::Watch alive = alive_.watch();
    while (Clock::now() < deadline) {
        Task<bool> paused = pauseBeforeLooking(deadline, settle, true);
        if (!co_await paused) co_return false;
        if (!alive) co_return false;
        std::shared_ptr<AgentActivitySource> source = source_.lock();
        if (!source) co_return false;
        if (source->isModelBusy()) {
            // A named awaiter: GCC 12 may destroy a temporary awaiter twice.
            BoundedAwaiter<modelIsIdle, whenModelIdle> idle{source, std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  deadline - Clock::now()),
                                              std::chrono::milliseconds(0))};
            co_await idle;
            continue;
        }
        if (!source->isWorkingOnFiles(paths, from, until)) co_return true;
    }
    co_return false;
}

AgentAdmissionState AgentActivityMonitor::admissionState(const std::string& path) const {
    std::shared_ptr<AgentActivitySource> source = source_.lock();
    if (!source) return AgentAdmissionState::ready;
    if (source->isModelBusy()) return AgentAdmissionState::modelIsIndexing;
    std::optional<AgentActiveBuild> build = source->activeBuild();
    if (!build) return AgentAdmissionState::ready;
    return agentPathsEqualIgnoringCase(build->projectPath, path) ? AgentAdmissionState::projectIsBuilding
                                                                 : AgentAdmissionState::ready;
}

}  // namespace pelorin
