#include "platform/MainLoopWorkQueue.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <utility>

#include "platform/MainLoop.h"

namespace pelorin {

struct MainLoopWorkQueue::State : std::enable_shared_from_this<MainLoopWorkQueue::State> {
    std::chrono::microseconds turn;
    mutable std::mutex mutex;
    // Each block with its number in the order queued.
    std::deque<std::pair<std::uint64_t, std::function<void()>>> blocks;
    // Continuations that other queued work waits for: they run first.
    std::deque<std::pair<std::uint64_t, std::function<void()>>> ahead;
    std::uint64_t nextNumber = 0;
    bool scheduled = false;  // a turn is posted to the main loop
    bool closed = false;
    std::function<void()> afterTurn;  // main thread only

    // Posts the next turn; the caller holds the mutex.
    void scheduleLocked() {
        if (scheduled || closed || (blocks.empty() && ahead.empty())) return;
        scheduled = true;
        std::weak_ptr<State> weak = weak_from_this();
        MainLoop::post([weak] {
            if (auto self = weak.lock()) self->runTurn();
        });
    }

    void addLocked(std::function<void()> block, bool first = false) {
        (first ? ahead : blocks).emplace_back(nextNumber++, std::move(block));
        scheduleLocked();
    }

    void runTurn() {
        const auto deadline = std::chrono::steady_clock::now() + turn;
        std::uint64_t end;  // blocks from this number on wait for the next turn
        {
            std::lock_guard lock(mutex);
            end = nextNumber;
        }
        bool ran = false;
        for (;;) {
            std::function<void()> block;
            {
                std::lock_guard lock(mutex);
                auto& from = !ahead.empty() && ahead.front().first < end ? ahead : blocks;
                if (from.empty() || closed || from.front().first >= end ||
                    (ran && std::chrono::steady_clock::now() >= deadline)) {
                    scheduled = false;
                    scheduleLocked();
                    break;
                }
                block = std::move(from.front().second);
                from.pop_front();
            }
            ran = true;
            try {
                block();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "pelorin: uncaught exception in queued main-thread work: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "pelorin: uncaught exception in queued main-thread work\n");
            }
        }
        if (ran && afterTurn) afterTurn();
    }
};

MainLoopWorkQueue::MainLoopWorkQueue(std::chrono::microseconds turn) : state_(std::make_shared<State>()) {
    state_->turn = turn;
}

MainLoopWorkQueue::~MainLoopWorkQueue() {
    std::deque<std::pair<std::uint64_t, std::function<void()>>> dropped, droppedAhead;
    {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
        dropped.swap(state_->blocks);
        droppedAhead.swap(state_->ahead);
    }
}

MainLoopWorkQueue& MainLoopWorkQueue::shared() {
    // Left to the end of the process: blocks that hold work of objects torn
    // down at exit must not be destroyed after those objects.
    static MainLoopWorkQueue* queue = new MainLoopWorkQueue();
    return *queue;
}

void MainLoopWorkQueue::add(std::function<void()> block) {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return;
    state_->addLocked(std::move(block));
}

void MainLoopWorkQueue::setAfterTurnForTesting(std::function<void()> fn) {
    state_->afterTurn = std::move(fn);
}

std::size_t MainLoopWorkQueue::pending() const {
    std::lock_guard lock(state_->mutex);
    return state_->blocks.size() + state_->ahead.size();
}

void MainLoopWorkQueue::TurnAwaiter::await_suspend(std::coroutine_handle<> h) const {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return;
    state_->addLocked([h] { h.resume(); }, first_);
}

}  // namespace pelorin
