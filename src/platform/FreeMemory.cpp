#include "platform/FreeMemory.h"

#include <malloc.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace pelorin {

namespace {

using Clock = std::chrono::steady_clock;

// Never destroyed: its thread waits on it until the process ends.
struct Releaser {
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<Clock::time_point> due;
    std::chrono::milliseconds quiet{1000};
    bool started = false;
    std::atomic<std::uint64_t> releases{0};

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return due.has_value(); });
            // A later call moves the moment on.
            while (Clock::now() < *due) wake.wait_until(lock, *due);
            due.reset();
            lock.unlock();
            malloc_trim(0);
            releases.fetch_add(1, std::memory_order_relaxed);
            lock.lock();
        }
    }
};

Releaser& releaser() {
    static auto* r = new Releaser;
    return *r;
}

}  // namespace

void releaseFreeMemorySoon() {
    Releaser& r = releaser();
    {
        std::lock_guard lock(r.mutex);
        r.due = Clock::now() + r.quiet;
        if (!r.started) {
            r.started = true;
            std::thread([&r] { r.run(); }).detach();
        }
    }
    r.wake.notify_one();
}

void returnFreedMemoryPromptly() {
    // A bound of our own also keeps the allocator from moving it later.
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
}

void setFreeMemoryQuietPeriodForTesting(std::chrono::milliseconds period) {
    Releaser& r = releaser();
    std::lock_guard lock(r.mutex);
    r.quiet = period;
}

std::uint64_t freeMemoryReleasesForTesting() { return releaser().releases.load(std::memory_order_relaxed); }

}  // namespace pelorin
