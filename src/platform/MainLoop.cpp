#include "platform/MainLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include <sys/syscall.h>
#include <cxxabi.h>
#include <unistd.h>

namespace pelorin {

namespace {

// Blocks that hold the main thread longer than this are named on standard
// error (zero: none are).
std::atomic<std::int64_t> longBlockMicroseconds{0};

// The source-level name of what a block holds (its lambda's type).
std::string blockName(const std::function<void()>& block) {
    const char* mangled = block.target_type().name();
    int status = 0;
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : mangled;
    std::free(readable);
    return name;
}

// The block another thread waits for, run inside the posted one: named
// in its place.
thread_local const std::function<void()>* waitedForBlock = nullptr;

void runTimed(const std::function<void()>& block, const char* what) {
    const std::int64_t threshold = longBlockMicroseconds.load(std::memory_order_relaxed);
    if (threshold <= 0) {
        block();
        return;
    }
    waitedForBlock = nullptr;
    const auto start = std::chrono::steady_clock::now();
    block();
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    const std::function<void()>* named = std::exchange(waitedForBlock, nullptr);
    if (took.count() > threshold)
        std::fprintf(stderr, "main loop held %.1f ms by %s: %s\n", static_cast<double>(took.count()) / 1000.0,
                     named ? "a block another thread waited for" : what, blockName(named ? *named : block).c_str());
}

void runGuarded(const std::function<void()>& block, const char* what) {
    try {
        runTimed(block, what);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pelorin: uncaught exception in %s: %s\n", what, e.what());
    } catch (...) {
        std::fprintf(stderr, "pelorin: uncaught exception in %s\n", what);
    }
}

struct TimerEntry {
    std::function<void()> fn;
    bool repeating = false;
    MainLoop::Duration interval{0};
    QTimer* timer = nullptr;  // created, used and deleted on the main thread
};

struct TimerRegistry {
    std::mutex mutex;
    std::unordered_map<MainLoop::TimerId, std::shared_ptr<TimerEntry>> entries;
    std::atomic<MainLoop::TimerId> nextId{1};
};

// Never destroyed: timers may be touched while static objects go away.
TimerRegistry& registry() {
    static auto* r = new TimerRegistry;
    return *r;
}

// Blocks reach the main thread as events of our own that carry them, so
// that a block which never runs (the loop ended first) is still destroyed.
// Qt orders an event's posting before its delivery under its own locks,
// which race checkers do not see; every hand-over therefore also goes
// through this counter, released once the event is complete and acquired
// before the event is touched on the other side, which states the same
// ordering in the C++ memory model.
std::atomic<std::uint64_t> handOvers{0};

void handOver() { handOvers.fetch_add(1, std::memory_order_release); }
void takeOver() { (void)handOvers.load(std::memory_order_acquire); }

QEvent::Type blockEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class BlockEvent : public QEvent {
public:
    explicit BlockEvent(std::function<void()> block) : QEvent(blockEventType()), block_(std::move(block)) {}
    ~BlockEvent() override { takeOver(); }
    std::function<void()> block_;
};

// Receives the block events on the main thread.
class BlockDispatcher : public QObject {
public:
    bool event(QEvent* e) override {
        takeOver();
        if (e->type() != blockEventType()) return QObject::event(e);
        std::function<void()> block = std::move(static_cast<BlockEvent*>(e)->block_);
        runGuarded(block, "a main-loop block");
        return true;
    }
};

// Hands `block` to the main thread; false without an application object.
bool postBlock(std::function<void()> block) {
    auto* app = QCoreApplication::instance();
    if (!app) return false;
    // Never destroyed: blocks may be posted while static objects go away.
    static BlockDispatcher* dispatcher = [app] {
        auto* d = new BlockDispatcher;
        d->moveToThread(app->thread());
        return d;
    }();
    auto* event = new BlockEvent(std::move(block));
    handOver();
    QCoreApplication::postEvent(dispatcher, event);
    return true;
}

void retireTimer(QTimer* timer) {
    if (!timer) return;
    timer->stop();
    timer->deleteLater();
}

// Runs on the main thread: a timer went off.
void fire(MainLoop::TimerId id) {
    std::shared_ptr<TimerEntry> entry;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.entries.find(id);
        if (it == r.entries.end()) return;
        entry = it->second;
        if (!entry->repeating) {
            r.entries.erase(it);
            retireTimer(std::exchange(entry->timer, nullptr));
        }
    }
    runGuarded(entry->fn, "a main-loop timer");
}

// Runs on the main thread: gives a registered timer its QTimer and starts it.
void startTimer(MainLoop::TimerId id) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.entries.find(id);
    if (it == r.entries.end()) return;  // cancelled before it started
    auto& entry = *it->second;
    if (!entry.timer) {
        entry.timer = new QTimer(QCoreApplication::instance());
        entry.timer->setTimerType(Qt::PreciseTimer);
        entry.timer->setSingleShot(!entry.repeating);
        QObject::connect(entry.timer, &QTimer::timeout, entry.timer, [id] { fire(id); });
    }
    entry.timer->start(static_cast<int>(entry.interval.count()));
}

MainLoop::TimerId addTimer(MainLoop::Duration interval, bool repeating, std::function<void()> fn) {
    auto& r = registry();
    const auto id = r.nextId.fetch_add(1);
    auto entry = std::make_shared<TimerEntry>();
    entry->fn = std::move(fn);
    entry->repeating = repeating;
    entry->interval = interval < MainLoop::Duration(0) ? MainLoop::Duration(0) : interval;
    {
        std::lock_guard lock(r.mutex);
        r.entries.emplace(id, std::move(entry));
    }
    if (MainLoop::isMain())
        startTimer(id);
    else
        MainLoop::post([id] { startTimer(id); });
    return id;
}

}  // namespace

void MainLoop::reportBlocksLongerThan(Duration threshold) {
    longBlockMicroseconds.store(std::chrono::duration_cast<std::chrono::microseconds>(threshold).count(),
                                std::memory_order_relaxed);
}

bool MainLoop::isMain() {
    if (auto* app = QCoreApplication::instance()) return QThread::currentThread() == app->thread();
    // No application object yet: the process's first thread is the main one.
    return ::syscall(SYS_gettid) == ::getpid();
}

bool MainLoop::exists() { return QCoreApplication::instance() != nullptr; }

void MainLoop::post(std::function<void()> block) {
    if (!postBlock(std::move(block)))
        std::fprintf(stderr, "pelorin: MainLoop::post without an application object; block dropped\n");
}

void MainLoop::postAndWaitImpl(std::function<void()> block) {
    struct Waiter {
        std::mutex mutex;
        std::condition_variable cv;
        bool finished = false;
        bool ran = false;
    };
    // Signals the waiter when the posted block is destroyed, whether it ran
    // or was thrown away with the loop.
    struct Signal {
        std::shared_ptr<Waiter> waiter;
        explicit Signal(std::shared_ptr<Waiter> w) : waiter(std::move(w)) {}
        Signal(const Signal&) = delete;
        ~Signal() {
            std::lock_guard lock(waiter->mutex);
            waiter->finished = true;
            waiter->cv.notify_all();
        }
    };
    auto waiter = std::make_shared<Waiter>();
    if (!QCoreApplication::instance())
        throw std::runtime_error("MainLoop::postAndWait without an application object");
    auto signal = std::make_shared<Signal>(waiter);
    postBlock([signal, block = std::move(block)]() mutable {
        waitedForBlock = &block;
        block();  // exceptions are caught by the caller's wrapper
        {
            std::lock_guard lock(signal->waiter->mutex);
            signal->waiter->ran = true;
        }
        signal.reset();
    });
    signal.reset();
    std::unique_lock lock(waiter->mutex);
    waiter->cv.wait(lock, [&] { return waiter->finished; });
    if (!waiter->ran) throw std::runtime_error("the main loop ended before running the block");
}

MainLoop::TimerId MainLoop::after(Duration delay, std::function<void()> fn) {
    return addTimer(delay, false, std::move(fn));
}

MainLoop::TimerId MainLoop::every(Duration interval, std::function<void()> fn) {
    return addTimer(interval, true, std::move(fn));
}

bool MainLoop::cancel(TimerId id) {
    std::shared_ptr<TimerEntry> entry;
    QTimer* timer = nullptr;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.entries.find(id);
        if (it == r.entries.end()) return false;
        entry = std::move(it->second);
        r.entries.erase(it);
        timer = std::exchange(entry->timer, nullptr);
    }
    if (timer) {
        if (isMain())
            retireTimer(timer);
        else
            post([timer] { retireTimer(timer); });
    }
    return true;
}

bool MainLoop::reschedule(TimerId id, Duration delay) {
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.entries.find(id);
        if (it == r.entries.end()) return false;
        it->second->interval = delay < Duration(0) ? Duration(0) : delay;
    }
    if (isMain())
        startTimer(id);
    else
        post([id] { startTimer(id); });
    return true;
}

bool MainLoop::isScheduled(TimerId id) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.entries.count(id) != 0;
}

namespace {
struct TurnObservers {
    std::unordered_map<MainLoop::ObserverId, QMetaObject::Connection> connections;
    MainLoop::ObserverId next = 1;
};
TurnObservers& turnObservers() {
    static auto* o = new TurnObservers;  // main thread only; never destroyed
    return *o;
}
}  // namespace

MainLoop::ObserverId MainLoop::addTurnObserver(std::function<void()> fn) {
    auto* app = QCoreApplication::instance();
    QAbstractEventDispatcher* dispatcher = app ? QAbstractEventDispatcher::instance(app->thread()) : nullptr;
    if (!dispatcher || !isMain()) return 0;
    TurnObservers& o = turnObservers();
    const ObserverId id = o.next++;
    o.connections[id] = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
                                         [fn = std::move(fn)] { runGuarded(fn, "a main-loop turn observer"); });
    return id;
}

void MainLoop::removeTurnObserver(ObserverId id) {
    TurnObservers& o = turnObservers();
    auto it = o.connections.find(id);
    if (it == o.connections.end()) return;
    QObject::disconnect(it->second);
    o.connections.erase(it);
}

DebounceTimer::DebounceTimer(std::function<void()> fn) : fn_(std::move(fn)) {}

DebounceTimer::~DebounceTimer() { cancel(); }

void DebounceTimer::setCallback(std::function<void()> fn) { fn_ = std::move(fn); }

void DebounceTimer::schedule(MainLoop::Duration delay) {
    if (id_ && MainLoop::reschedule(id_, delay)) return;
    id_ = MainLoop::after(delay, [this] {
        id_ = 0;
        auto fn = fn_;  // the callback may destroy or reconfigure this timer
        if (fn) fn();
    });
}

void DebounceTimer::cancel() {
    if (id_) MainLoop::cancel(std::exchange(id_, 0));
}

bool DebounceTimer::isScheduled() const { return id_ != 0 && MainLoop::isScheduled(id_); }

}  // namespace pelorin
