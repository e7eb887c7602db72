#include "indexing/FolderWatcher.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "indexing/InotifyTreeWatcher.h"
#include "platform/Dates.h"
#include "platform/MainLoop.h"
#include "platform/PathContainment.h"

namespace pelorin {

class FolderWatcher::Impl : public std::enable_shared_from_this<Impl> {
public:
    explicit Impl(FolderWatcher* owner) : owner_(owner) {}

    void start(Options options) {
        InotifyTreeWatcher::Options engineOptions;
        engineOptions.latency = std::chrono::milliseconds(100);
        engineOptions.quiet = options.quiet;
        engineOptions.rescanInterval = options.rescanInterval;
        engineOptions.maxWatches = options.maxWatches;
        std::weak_ptr<Impl> weak = weak_from_this();
        engineOptions.rootRemoved = [weak](const std::string& root) {
            if (auto self = weak.lock()) self->rootRemoved(root);
        };
        engineOptions.additionsDone = [weak] {
            MainLoop::post([weak] {
                if (auto self = weak.lock()) self->handOutWatchWaiters();
            });
        };
        engine_ = std::make_unique<InotifyTreeWatcher>(
            [weak](std::vector<WatchedChange> batch) {
                if (auto self = weak.lock()) self->enqueueBatch(std::move(batch));
            },
            engineOptions);
    }

    void shutdown() {
        std::unique_ptr<InotifyTreeWatcher> engine;
        {
            std::lock_guard lock(eventsLock_);
            dead_ = true;
            listener_ = nullptr;
            owner_ = nullptr;
            engine = std::move(engine_);
        }
        engine.reset();  // joins the reading thread
    }

    // ---- Main-loop blocks ----
    void startBlock(const std::vector<std::string>& paths) {
        {
            std::lock_guard lock(eventsLock_);
            --startsAsked_;
            syncStart(paths);
        }
        handOutWatchWaiters();
    }

    void syncStart(const std::vector<std::string>& paths) {
        if (dead_) return;
        std::vector<std::string> collected;
        for (const std::string& path : paths) {
            if (std::find(watched_.begin(), watched_.end(), path) == watched_.end()) {
                collected.push_back(path);
            }
        }
        if (collected.empty() && watching_) return;
        watched_.insert(watched_.end(), collected.begin(), collected.end());
        if (watched_.empty()) return;
        watching_ = true;
        syncEngine();
    }

    // ---- Waiting for the watches to be in place (main thread) ----
    bool isSettingUpWatches() const {
        std::lock_guard lock(eventsLock_);
        return !dead_ && (startsAsked_ > 0 || (engine_ && engine_->hasPendingAdditions()));
    }

    // Runs the waiters once nothing is being set up.
    void handOutWatchWaiters() {
        if (watchWaiters_.empty() || isSettingUpWatches()) return;
        for (auto& then : std::exchange(watchWaiters_, {})) MainLoop::post(std::move(then));
    }

    void stopAllBlock(bool clear) {
        std::lock_guard lock(eventsLock_);
        if (dead_ || !watching_) return;
        watching_ = false;
        syncEngine();
        if (clear) watched_.clear();
    }

    void eraseWatched(const std::vector<std::string>& removed) {
        watched_.erase(std::remove_if(watched_.begin(), watched_.end(),
                                      [&](const std::string& entry) {
                                          return std::find(removed.begin(), removed.end(), entry) != removed.end();
                                      }),
                       watched_.end());
    }

    // Drops `removed` from the watched folders (again: a start asked for
    // before the stop may have put one back since) and brings the watches
    // in line.
    void resyncBlock(const std::vector<std::string>& removed) {
        std::lock_guard lock(eventsLock_);
        if (dead_) return;
        eraseWatched(removed);
        watching_ = !watched_.empty();
        syncEngine();
    }

    // Brings the engine's roots in line with the list (under the lock).
    void syncEngine() {
        std::set<std::string> desired;
        if (watching_) desired.insert(watched_.begin(), watched_.end());
        for (const std::string& root : engineRoots_) {
            if (desired.count(root)) continue;
            {
                std::lock_guard lock(readyMutex_);
                ++removing_[root];
            }
            engine_->removeRoot(root);
        }
        for (const std::string& root : desired) {
            if (!engineRoots_.count(root)) engine_->addRoot(root);
        }
        engineRoots_ = std::move(desired);
    }

    // ---- Delivery ----
    // Only changes below a folder that is watched now, and has not been
    // let go of since the change was seen, are delivered: what happens in a
    // folder between the end of its watching and a new start is never
    // reported, however late its events would arrive. Under both locks.
    bool isDeliverable(const std::string& path) const {
        if (!watching_) return false;
        for (const std::string& entry : watched_) {
            if (!liesIn(path, entry)) continue;
            auto removing = removing_.find(entry);
            if (removing == removing_.end() || removing->second == 0) return true;
        }
        return false;
    }

    // Reading thread: the engine no longer reports anything below `root`;
    // what it reported before and is still waiting here goes (unless
    // another watched folder holds it).
    void rootRemoved(const std::string& root) {
        std::lock_guard events(eventsLock_);
        std::lock_guard lock(readyMutex_);
        auto heldElsewhere = [&](const std::string& path) {
            if (!watching_) return false;
            for (const std::string& entry : watched_) {
                if (entry != root && liesIn(path, entry)) return true;
            }
            return false;
        };
        for (std::vector<WatchedChange>& batch : ready_) {
            batch.erase(std::remove_if(batch.begin(), batch.end(),
                                       [&](const WatchedChange& change) {
                                           return liesIn(change.path, root) && !heldElsewhere(change.path);
                                       }),
                        batch.end());
        }
        auto it = removing_.find(root);
        if (it != removing_.end() && --it->second <= 0) removing_.erase(it);
    }

    void enqueueBatch(std::vector<WatchedChange> batch) {
        bool post = false;
        {
            std::lock_guard lock(readyMutex_);
            ready_.push_back(std::move(batch));
            if (!drainPosted_) drainPosted_ = post = true;
        }
        if (post) postDrain();
    }

    void postDrain() {
        MainLoop::post([self = shared_from_this()] {
            {
                std::lock_guard lock(self->readyMutex_);
                self->drainPosted_ = false;
            }
            self->deliverReady();
        });
    }

    // Batches are handed on whole and in order. Once a turn of the main
    // loop has spent `deliveryTurn` on them, the rest wait for the next
    // turn, so that timers, input and agent commands run between; `all`
    // hands on everything now (a flush that must see every change).
    static constexpr auto deliveryTurn = std::chrono::milliseconds(4);

    void deliverReady(bool all = false) {
        const auto deadline = std::chrono::steady_clock::now() + deliveryTurn;
        for (bool first = true;; first = false) {
            std::vector<WatchedChange> batch;
            FolderWatcherListener* listener;
            FolderWatcher* owner;
            {
                std::lock_guard events(eventsLock_);
                std::lock_guard lock(readyMutex_);
                if (ready_.empty()) return;
                if (!all && !first && std::chrono::steady_clock::now() >= deadline) {
                    if (!drainPosted_) {
                        drainPosted_ = true;
                        postDrain();
                    }
                    return;
                }
                batch = std::move(ready_.front());
                ready_.pop_front();
                batch.erase(std::remove_if(batch.begin(), batch.end(),
                                           [&](const WatchedChange& change) { return !isDeliverable(change.path); }),
                            batch.end());
                listener = listener_;
                owner = owner_;
            }
            if (batch.empty()) continue;
            if (!listener || !owner) continue;  // a watcher without a listener drops the batch
            const Date now = dateNow();
            std::vector<FolderChange> events;
            events.reserve(batch.size());
            for (WatchedChange& change : batch) {
                std::string path = std::move(change.path);
                if (path.size() != 1 && !path.empty() && path.back() == '/') path.pop_back();
                events.push_back(
                    FolderChange::eventWithEventId(change.eventId, now, std::move(path), change.flags));
            }
            listener->pathWatcherNoticedEvents(*owner, events);
        }
    }

    mutable std::mutex eventsLock_;
    FolderWatcher* owner_;
    FolderWatcherListener* listener_ = nullptr;
    std::vector<std::string> watched_;
    std::set<std::string> engineRoots_;
    bool watching_ = false;
    bool dead_ = false;
    std::unique_ptr<InotifyTreeWatcher> engine_;
    // Starts posted and not yet carried out on the main loop.
    int startsAsked_ = 0;
    // Main thread only.
    std::vector<std::function<void()>> watchWaiters_;

    // Lock order: eventsLock_, then readyMutex_.
    std::mutex readyMutex_;
    std::deque<std::vector<WatchedChange>> ready_;
    // Roots the engine was asked to let go of and has not yet confirmed.
    std::map<std::string, int> removing_;
    bool drainPosted_ = false;
};

FolderWatcher::FolderWatcher() : FolderWatcher(Options{}) {}

FolderWatcher::FolderWatcher(Options options) : impl_(std::make_shared<Impl>(this)) { impl_->start(options); }

FolderWatcher::~FolderWatcher() { impl_->shutdown(); }

void FolderWatcher::setListener(FolderWatcherListener* listener) {
    std::lock_guard lock(impl_->eventsLock_);
    impl_->listener_ = listener;
}

bool FolderWatcher::isWatchingPaths() const {
    std::lock_guard lock(impl_->eventsLock_);
    return impl_->watching_;
}

void FolderWatcher::setNotificationLatency(double seconds) {
    std::lock_guard lock(impl_->eventsLock_);
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    if (impl_->engine_) {
        impl_->engine_->setLatency(std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000))));
    }
}

std::vector<std::string> FolderWatcher::watchedPaths() const {
    std::lock_guard lock(impl_->eventsLock_);
    return impl_->watched_;
}

void FolderWatcher::startWatchingPaths(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    {
        std::lock_guard lock(impl_->eventsLock_);
        ++impl_->startsAsked_;
    }
    MainLoop::post([impl = impl_, paths] { impl->startBlock(paths); });
}

bool FolderWatcher::stopWatchingPaths(const std::vector<std::string>& paths) {
    if (paths.empty()) return false;
    {
        std::lock_guard lock(impl_->eventsLock_);
        impl_->eraseWatched(paths);
    }
    // Only the removed folders lose their watches; the others keep theirs.
    // A start asked for earlier in this turn is carried out before this, so
    // the folders are dropped once more there.
    MainLoop::post([impl = impl_, paths] { impl->resyncBlock(paths); });
    return true;
}

void FolderWatcher::stopWatchingAllPathsAndClearArray(bool clear) {
    MainLoop::post([impl = impl_, clear] { impl->stopAllBlock(clear); });
}

bool FolderWatcher::isSettingUpWatches() const { return impl_->isSettingUpWatches(); }

void FolderWatcher::whenWatchesSetUp(std::function<void()> then) {
    if (!then) return;
    impl_->watchWaiters_.push_back(std::move(then));
    impl_->handOutWatchWaiters();
}

bool FolderWatcher::flushEventStreamSync() {
    {
        std::lock_guard lock(impl_->eventsLock_);
        if (!impl_->watching_ || !impl_->engine_) return false;
    }
    impl_->engine_->flush();
    if (MainLoop::isMain()) {
        impl_->deliverReady(true);
    } else {
        MainLoop::postAndWait([impl = impl_] { impl->deliverReady(true); });
    }
    return true;
}

std::size_t FolderWatcher::watchedFolderCount() const {
    std::lock_guard lock(impl_->eventsLock_);
    return impl_->engine_ ? impl_->engine_->watchedFolderCount() : 0;
}

std::size_t FolderWatcher::rescannedFolderCount() const {
    std::lock_guard lock(impl_->eventsLock_);
    return impl_->engine_ ? impl_->engine_->polledFolderCount() : 0;
}

}  // namespace pelorin
