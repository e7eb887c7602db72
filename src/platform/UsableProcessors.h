#pragma once
#include <chrono>

// How many processors this process may run on: those of its affinity mask
// (a `taskset` or a container's limit), else all the machine has; at least 1.

namespace pelorin {

unsigned usableProcessorCount();

// How many long-lived tool processes of one kind to keep warm: as many as
// the usable processors, at least two and at most four.
unsigned warmToolProcessCount();

// How long a warm tool process may wait for work before it ends, giving
// back its memory (a node worker holds 60 MB and more once it has built a
// large stylesheet); the next file starts one again, which costs that save
// a node's or a compiler's start once. $PELORIN_WARM_IDLE_MS in
// milliseconds when set (tests set it short), else five minutes.
std::chrono::milliseconds warmToolIdleLimit();
inline constexpr std::chrono::minutes defaultWarmToolIdleLimit{5};

}  // namespace pelorin
