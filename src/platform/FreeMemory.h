#pragma once
// Giving the allocator's free pages back to the system.
#include <chrono>
#include <cstdint>

namespace pelorin {

// Gives the allocator's free pages back to the system once no further call
// has come for a moment (a second unless set), on a thread of its own.
// Giving them back walks every pool of the allocator, each under its lock,
// which holds up any thread that allocates meanwhile (the main thread among
// them) for as long as the walk of its pool takes, up to a tenth of a
// second with a big model: a run of large releases (a burst of refreshes)
// pays for it once, after the run.
void releaseFreeMemorySoon();

// Has the allocator give the free top of each of its pools back to the
// system as soon as it exceeds 128 KB. The allocator starts out that way, but
// once a large block is freed it raises the bound to twice that block's size
// for good, and from then on a worker thread's pool keeps up to tens of
// megabytes it no longer uses resident. Call it first thing in main().
void returnFreedMemoryPromptly();

// Tests only: the quiet moment waited for, and how many releases ran.
void setFreeMemoryQuietPeriodForTesting(std::chrono::milliseconds period);
std::uint64_t freeMemoryReleasesForTesting();

}  // namespace pelorin
