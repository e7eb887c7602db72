#pragma once
// Work for the main thread that arrives in bursts (many commands from many
// clients, many batches of file-system events): blocks queued from any
// thread and run on the main thread in order, a few milliseconds per turn
// of the main loop. Between turns the loop runs its timers, posted blocks
// and input, so a burst never holds the main thread for longer than one
// turn (plus the one block that was running when the turn ran out).
//
// A turn runs only blocks queued before it began: a block queued while a
// turn runs (by a block of that turn, or by another thread) waits for the
// next one, so what the loop has pending is handled in between.
//
// Posting each block to the loop on its own would not do: the loop delivers
// every block posted before a turn began in that one turn.
#include <chrono>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace pelorin {

class MainLoopWorkQueue {
    struct State;

public:
    explicit MainLoopWorkQueue(std::chrono::microseconds turn = std::chrono::milliseconds(3));
    ~MainLoopWorkQueue();
    MainLoopWorkQueue(const MainLoopWorkQueue&) = delete;
    MainLoopWorkQueue& operator=(const MainLoopWorkQueue&) = delete;

    // The process's queue for main-thread work of several sources that
    // arrives in bursts (new agent commands and the continuations of those
    // that waited), so that they take turns. Never destroyed.
    static MainLoopWorkQueue& shared();

    // Queues `block`; callable from any thread. Blocks still queued when the
    // queue is destroyed are destroyed without running.
    void add(std::function<void()> block);
    // Tests: runs once after each turn in which blocks ran (on the main
    // thread).
    void setAfterTurnForTesting(std::function<void()> fn);
    std::size_t pending() const;

    // Awaitable: `co_await queue.nextTurn()` continues the coroutine on the
    // main thread in a later turn of this queue, behind the blocks queued
    // already. Coroutines that one event resumes all at once (every waiter
    // of one write, of the model falling idle) then go on a few at a time.
    // A coroutine still waiting when the queue is destroyed is never
    // resumed.
    class TurnAwaiter {
    public:
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) const;
        void await_resume() const noexcept {}

    private:
        friend class MainLoopWorkQueue;
        TurnAwaiter(std::shared_ptr<State> state, bool first) : state_(std::move(state)), first_(first) {}
        std::shared_ptr<State> state_;
        bool first_;
    };
    TurnAwaiter nextTurn() const { return TurnAwaiter(state_, false); }
    // The same, ahead of the blocks queued (still after the loop's own
    // events in between): for long work done a slice per turn that queued
    // blocks are waiting for, such as a listing that many requests share.
    // Otherwise each of its slices would wait behind the whole queue.
    TurnAwaiter nextTurnAhead() const { return TurnAwaiter(state_, true); }

private:
    std::shared_ptr<State> state_;
};

}  // namespace pelorin
