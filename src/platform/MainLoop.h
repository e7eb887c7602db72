#pragma once
// The process's main loop (the Qt event loop of the application object):
// run blocks on the main thread from anywhere, wait for their result, and
// schedule one-shot and repeating timers that can be cancelled or
// rescheduled by id.
//
// Blocks and timer callbacks run on the main thread. An exception escaping
// one is caught and written to standard error, never thrown into the loop.
#include <chrono>
#include <coroutine>
#include <cstdint>
#include "platform/BlockingCall.h"

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace pelorin {

class MainLoop {
public:
    using TimerId = std::uint64_t;  // 0 is never a valid id
    using Duration = std::chrono::milliseconds;

    // True on the thread that runs the main loop.
    static bool isMain();
    // Whether there is a main loop to post to: the application object is
    // made and not yet gone.
    static bool exists();
    // From now on, each block, timer or posted piece of work that holds the
    // main thread longer than `threshold` is named on standard error with
    // how long it took (zero: none is). For measuring.
    static void reportBlocksLongerThan(Duration threshold);

    // Runs `block` on the main thread on a later turn of the loop, in the
    // order posted. Callable from any thread.
    static void post(std::function<void()> block);

    // Runs `fn` on the main thread and returns its value (or rethrows its
    // exception) to the caller, which blocks meanwhile. Runs inline when
    // already on the main thread. Throws std::runtime_error when the main
    // loop goes away without running the block.
    template <class F>
    static auto postAndWait(F&& fn) -> std::invoke_result_t<F&>;

    // One-shot timer: runs `fn` on the main thread once `delay` has passed.
    // Callable from any thread.
    static TimerId after(Duration delay, std::function<void()> fn);

    // Repeating timer: runs `fn` every `interval` until cancelled; the first
    // run comes one interval from now.
    static TimerId every(Duration interval, std::function<void()> fn);

    // Stops a timer. Returns false when it had already fired (one-shot) or
    // was cancelled. Once cancel returns on the main thread, the callback
    // does not run again.
    static bool cancel(TimerId id);

    // Restarts a pending timer so that it next fires `delay` from now (for a
    // repeating timer, `delay` becomes its interval). Returns false when the
    // timer no longer exists.
    static bool reschedule(TimerId id, Duration delay);

    // Whether the timer is still pending (one-shot) or running (repeating).
    static bool isScheduled(TimerId id);

    // Runs `fn` on the main thread at the end of every turn of the loop,
    // before it waits for more events, until removed. Call on the main
    // thread, with the application object made.
    using ObserverId = std::uint64_t;
    static ObserverId addTurnObserver(std::function<void()> fn);
    static void removeTurnObserver(ObserverId id);

    // Awaitable: `co_await MainLoop::delay(ms)` resumes the coroutine on the
    // main thread after `ms`.
    struct DelayAwaiter {
        Duration delay;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) const {
            MainLoop::after(delay, [h] { h.resume(); });
        }
        void await_resume() const noexcept {}
    };
    static DelayAwaiter delay(Duration d) { return DelayAwaiter{d}; }

private:
    // Posts `block` and blocks until it ran; throws when it never will.
    static void postAndWaitImpl(std::function<void()> block);
};

// A rescheduleable one-shot timer on the main loop: each schedule() replaces
// the pending one, so a burst of schedule() calls fires once, `delay` after
// the last call. Destroying the timer cancels it. Use from the main thread.
class DebounceTimer {
public:
    explicit DebounceTimer(std::function<void()> fn = {});
    ~DebounceTimer();
    DebounceTimer(const DebounceTimer&) = delete;
    DebounceTimer& operator=(const DebounceTimer&) = delete;

    void setCallback(std::function<void()> fn);
    void schedule(MainLoop::Duration delay);
    void cancel();
    bool isScheduled() const;

private:
    std::function<void()> fn_;
    MainLoop::TimerId id_ = 0;
};

template <class F>
auto MainLoop::postAndWait(F&& fn) -> std::invoke_result_t<F&> {
    if (isMain()) return fn();
    return detail::callAndWait([](std::function<void()> block) { postAndWaitImpl(std::move(block)); }, fn);
}

}  // namespace pelorin
