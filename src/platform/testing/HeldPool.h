#pragma once
// Keeps every thread of a WorkerPool busy until release() (or the end of
// the scope): for tests of work that must not need that pool's threads.
#include <condition_variable>
#include <mutex>

#include "platform/WorkerPool.h"

namespace pelorin::testing {

class HeldPool {
public:
    // Returns once every thread of `pool` runs a block that waits.
    explicit HeldPool(WorkerPool& pool) : pool_(pool) {
        const unsigned threads = pool.threadCount();
        for (unsigned i = 0; i < threads; ++i)
            pool.async([this] {
                std::unique_lock lock(mutex_);
                ++holding_;
                changed_.notify_all();
                changed_.wait(lock, [this] { return released_; });
            });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return holding_ == threads; });
    }
    ~HeldPool() { release(); }
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;

    // Lets the threads go and waits until the pool is idle again.
    void release() {
        {
            std::lock_guard lock(mutex_);
            if (released_) return;
            released_ = true;
        }
        changed_.notify_all();
        pool_.waitIdle();
    }

private:
    WorkerPool& pool_;
    std::mutex mutex_;
    std::condition_variable changed_;
    unsigned holding_ = 0;
    bool released_ = false;
};

}  // namespace pelorin::testing
