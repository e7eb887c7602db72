#pragma once
// Pins the calling thread to its first `count` usable processors for the
// scope's length, as `taskset` pins a process, and gives back the mask it
// had. What the thread sizes by the usable processors meanwhile sees
// `count()` of them: fewer than `count` when the thread had fewer.
#include <sched.h>

namespace pelorin::testing {

class PinnedProcessors {
public:
    explicit PinnedProcessors(int count) {
        CPU_ZERO(&before_);
        ::sched_getaffinity(0, sizeof before_, &before_);
        cpu_set_t pinned;
        CPU_ZERO(&pinned);
        for (int cpu = 0; cpu < CPU_SETSIZE && count_ < count; ++cpu) {
            if (!CPU_ISSET(cpu, &before_)) continue;
            CPU_SET(cpu, &pinned);
            ++count_;
        }
        ::sched_setaffinity(0, sizeof pinned, &pinned);
    }
    ~PinnedProcessors() { ::sched_setaffinity(0, sizeof before_, &before_); }
    PinnedProcessors(const PinnedProcessors&) = delete;
    PinnedProcessors& operator=(const PinnedProcessors&) = delete;

    int count() const { return count_; }
    // How many processors the thread had before.
    int countBefore() const { return CPU_COUNT(&before_); }

private:
    cpu_set_t before_;
    int count_ = 0;
};

}  // namespace pelorin::testing
