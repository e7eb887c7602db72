#pragma once
// How many processors this process may run on: those of its affinity mask
// (a `taskset` or a container's limit), else all the machine has; at least 1.

namespace pelorin {

unsigned usableProcessorCount();

// How many long-lived tool processes of one kind to keep warm: as many as
// the usable processors, at least two and at most four.
unsigned warmToolProcessCount();

}  // namespace pelorin
