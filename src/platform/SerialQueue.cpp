/*
 * Runs submitted blocks one after another on a single worker thread, which the first async()
 * starts. Queue and worker share a State through a shared_ptr, so the state lives on if a block
 * destroys the queue. The mutex guards the block list, the counters, the stop flag and the thread
 * handle, and is released while a block runs. sync() and drain() are built on this order: one
 * waits for its own block, the other for a count of finished blocks.
 */
#include "platform/SerialQueue.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

namespace pelorin {

namespace {
thread_local const SerialQueue* currentQueue = nullptr;
}

struct SerialQueue::State {
    std::string label;
    std::mutex mutex;
    std::condition_variable wake;      // the worker: work arrived or stopping
    std::condition_variable progress;  // drain(): a block finished
    std::deque<std::function<void()>> blocks;
    std::uint64_t submitted = 0;
    std::uint64_t completed = 0;
    bool stopping = false;
    std::thread thread;
};

SerialQueue::SerialQueue(std::string label) : s_(std::make_shared<State>()) {
    s_->label = std::move(label);
}

SerialQueue::~SerialQueue() {
    std::thread thread;
    {
        std::lock_guard lock(s_->mutex);
        s_->stopping = true;
        // Taking the handle leaves the state without a joinable thread; `stopping`, set under the
        // same lock, keeps async() from starting a second worker.
        thread = std::move(s_->thread);
    }
    s_->wake.notify_all();
    if (!thread.joinable()) return;
    if (thread.get_id() == std::this_thread::get_id()) {
        // Destroyed from one of its own blocks: the worker, which shares the
        // state, finishes the remaining blocks and then ends.
        thread.detach();
        return;
    }
    thread.join();
}

void SerialQueue::async(std::function<void()> block) {
    // The block may destroy this queue before we return: hold the state.
    const std::shared_ptr<State> state = s_;
    {
        std::lock_guard lock(state->mutex);
        state->blocks.push_back(std::move(block));
        ++state->submitted;
        if (!state->thread.joinable() && !state->stopping) {
            const SerialQueue* self = this;  // compared, never dereferenced
            state->thread = std::thread([state, self] {
                currentQueue = self;
                std::unique_lock lock(state->mutex);
                for (;;) {
                    // The condition is tested before sleeping, so a block queued before the worker
                    // got here is not missed.
                    state->wake.wait(lock, [&] { return !state->blocks.empty() || state->stopping; });
                    if (state->blocks.empty()) break;  // stopping and nothing left
                    auto next = std::move(state->blocks.front());
                    state->blocks.pop_front();
                    // A block may call async() on this same queue, which would deadlock if the
                    // lock were still held.
                    lock.unlock();
                    try {
                        next();
                    } catch (const std::exception& e) {
                        std::fprintf(stderr, "pelorin: uncaught exception in serial queue \"%s\": %s\n",
                                     state->label.c_str(), e.what());
                    } catch (...) {
                        std::fprintf(stderr, "pelorin: uncaught exception in serial queue \"%s\"\n",
                                     state->label.c_str());
                    }
                    next = nullptr;  // destroy captures outside the lock
                    lock.lock();
                    // Counted only after the captures are gone, and also after an exception, so
                    // drain() neither returns too early nor waits forever for a block that threw.
                    ++state->completed;
                    state->progress.notify_all();
                }
                currentQueue = nullptr;
            });
        }
    }
    state->wake.notify_one();
}

void SerialQueue::syncImpl(const std::function<void()>& block) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    async([&] {
        try {
            block();
        } catch (...) {
        }
        // `m`, `cv` and `done` live on the waiting thread's stack. Notifying under the lock keeps
        // that thread from returning and destroying them while the worker still uses `cv`.
        std::lock_guard lock(m);
        done = true;
        cv.notify_all();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
}

void SerialQueue::drain() {
    if (isCurrent()) return;  // waiting for ourselves would never end
    std::unique_lock lock(s_->mutex);
    // Blocks finish in the order submitted, so a count is enough: with 5 submitted and 3 completed
    // this waits for the fifth, and a sixth queued later does not prolong the wait.
    const auto target = s_->submitted;
    s_->progress.wait(lock, [&] { return s_->completed >= target; });
}

bool SerialQueue::isCurrent() const { return currentQueue == this; }

}  // namespace pelorin
