/*
 * Runs queued blocks on a fixed set of threads. async() appends a block under the mutex and wakes
 * one worker; workers take blocks from the front, run them unlocked and signal when nothing is
 * queued or running. The queue, the counter and the stop flag live in a State held jointly by the
 * pool and its threads, so a worker can outlast the pool object. Stopping does not discard work: a
 * worker leaves only when it finds the queue empty.
 */
#include "platform/WorkerPool.h"

#include "platform/UsableProcessors.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pelorin {

struct WorkerPool::State {
    std::string label;
    int niceness = 0;
    std::mutex mutex;
    std::condition_variable wake;  // workers: work arrived or stopping
    std::condition_variable idle;  // waitIdle(): the pool may have gone idle
    std::deque<std::function<void()>> blocks;
    unsigned running = 0;
    bool stopping = false;
    std::vector<std::thread> threads;

    void work() {
        if (niceness > 0) {
            // Linux applies PRIO_PROCESS with a thread id to that thread alone, so the rest of the
            // process keeps its priority.
            const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
            // -1 is also a valid niceness, so only errno tells a failure apart.
            errno = 0;
            const int current = ::getpriority(PRIO_PROCESS, thread);
            if (errno != 0 || ::setpriority(PRIO_PROCESS, thread, std::min(current + niceness, 19)) != 0)
                std::fprintf(stderr, "pelorin: worker pool \"%s\" keeps its priority\n", label.c_str());
        }
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return !blocks.empty() || stopping; });
            if (blocks.empty()) return;
            auto next = std::move(blocks.front());
            blocks.pop_front();
            // Counted under the same lock as the pop, so waitIdle() cannot see an empty queue and
            // a zero count while this block is in hand.
            ++running;
            lock.unlock();
            try {
                next();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "pelorin: uncaught exception in worker pool \"%s\": %s\n",
                             label.c_str(), e.what());
            } catch (...) {
                std::fprintf(stderr, "pelorin: uncaught exception in worker pool \"%s\"\n",
                             label.c_str());
            }
            // Destroys the block's captures while unlocked, so that their destructors may call
            // async(), and before the count falls, so that they are gone when waitIdle() returns.
            next = nullptr;
            lock.lock();
            --running;
            if (running == 0 && blocks.empty()) idle.notify_all();
        }
    }
};

WorkerPool::WorkerPool(unsigned threads, std::string label, int niceness) : s_(std::make_shared<State>()) {
    s_->label = std::move(label);
    s_->niceness = niceness;
    if (threads == 0) threads = std::max(2u, usableProcessorCount());
    s_->threads.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) s_->threads.emplace_back([state = s_] { state->work(); });
}

WorkerPool::~WorkerPool() {
    {
        // Without the lock, a worker that has just checked the flag but is not yet asleep could
        // miss the wake-up.
        std::lock_guard lock(s_->mutex);
        s_->stopping = true;
    }
    s_->wake.notify_all();
    for (auto& t : s_->threads) {
        if (t.get_id() == std::this_thread::get_id())
            t.detach();  // destroyed by one of its own blocks; cannot join itself
        else
            t.join();
    }
}

WorkerPool& WorkerPool::shared() {
    static auto* pool = new WorkerPool(0, "shared");
    return *pool;
}

WorkerPool& WorkerPool::background() {
    static auto* pool = new WorkerPool(2, "background", 5);
    return *pool;
}

// Four processors give 2 * max(6, 4) = 12 threads, and sixteen give 32.
WorkerPool& WorkerPool::toolWaits() {
    // A build's scheduler lets up to twice max(processors, 6) light steps
    // run at once.
    static auto* pool = new WorkerPool(2 * std::max(6u, usableProcessorCount()), "tool waits");
    return *pool;
}

void WorkerPool::async(std::function<void()> block) {
    // The block may destroy this pool before we return: hold the state.
    const std::shared_ptr<State> state = s_;
    {
        std::lock_guard lock(state->mutex);
        state->blocks.push_back(std::move(block));
    }
    state->wake.notify_one();
}

void WorkerPool::waitIdle() {
    std::unique_lock lock(s_->mutex);
    s_->idle.wait(lock, [&] { return s_->running == 0 && s_->blocks.empty(); });
}

// Needs no lock, since the vector keeps its size once the constructor is done.
unsigned WorkerPool::threadCount() const { return static_cast<unsigned>(s_->threads.size()); }

}  // namespace pelorin
