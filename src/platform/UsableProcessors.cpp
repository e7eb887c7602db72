/*
 * Sizes the set of warm tool processes from the processor affinity mask, and reads their idle
 * limit from the environment.
 */
#include "platform/UsableProcessors.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace pelorin {

unsigned usableProcessorCount() {
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (::sched_getaffinity(0, sizeof usable, &usable) == 0 && CPU_COUNT(&usable) > 0)
        return static_cast<unsigned>(CPU_COUNT(&usable));
    // hardware_concurrency may answer 0 when it cannot tell, hence the floor of 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned warmToolProcessCount() { return std::clamp(usableProcessorCount(), 2u, 4u); }

std::chrono::milliseconds warmToolIdleLimit() {
    const char* given = std::getenv("PELORIN_WARM_IDLE_MS");
    if (given && *given) {
        char* end = nullptr;
        const long long value = std::strtoll(given, &end, 10);
        // The whole text must be a positive number: "500ms" stops at the m and gets the default.
        if (end && *end == '\0' && value > 0) return std::chrono::milliseconds(value);
    }
    return defaultWarmToolIdleLimit;
}

}  // namespace pelorin
