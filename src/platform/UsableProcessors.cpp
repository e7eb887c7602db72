#include "platform/UsableProcessors.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace pelorin {

unsigned usableProcessorCount() {
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (::sched_getaffinity(0, sizeof usable, &usable) == 0 && CPU_COUNT(&usable) > 0)
        return static_cast<unsigned>(CPU_COUNT(&usable));
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned warmToolProcessCount() { return std::clamp(usableProcessorCount(), 2u, 4u); }

}  // namespace pelorin
