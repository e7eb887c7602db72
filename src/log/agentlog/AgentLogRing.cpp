#include "log/agentlog/AgentLogRing.h"

#include <algorithm>
#include <utility>

namespace pelorin {

// The slots are reserved at once but made as entries arrive: making them
// all up front writes every page of a ring of several megabytes.
AgentLogRing::AgentLogRing(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {
    state_.storage.reserve(capacity_);
}

std::uint64_t AgentLogRing::append(AgentLogEntry entry) {
    // The entry being replaced is released after the lock is let go.
    std::optional<AgentLogEntry> replaced;
    std::uint64_t cursor;
    {
        std::lock_guard lock(mutex_);
        cursor = ++state_.newestCursor;
        entry.cursor = cursor;
        if (state_.nextIndex == state_.storage.size()) {
            state_.storage.emplace_back(std::move(entry));
        } else {
            auto& slot = state_.storage[state_.nextIndex];
            replaced = std::exchange(slot, std::move(entry));
        }
        state_.nextIndex = (state_.nextIndex + 1) % capacity_;
        state_.count = std::min(capacity_, state_.count + 1);
    }
    return cursor;
}

AgentLogPage AgentLogRing::page(const AgentLogQuery& query) const {
    std::lock_guard lock(mutex_);
    AgentLogPage page;
    // A cursor above any given out was given out by an earlier run of the
    // program, whose entries after it are gone: the page reads this run's
    // from its first, and says that some were lost, instead of skipping
    // this run's entries up to that number.
    const bool fromAnEarlierRun = query.since > state_.newestCursor;
    const std::uint64_t since = fromAnEarlierRun ? 0 : query.since;
    if (state_.count == 0) {
        page.nextCursor = since;
        page.truncated = fromAnEarlierRun;
        return page;
    }
    const std::uint64_t oldest = state_.newestCursor - state_.count + 1;
    const std::size_t limit = static_cast<std::size_t>(AgentLogQuery::clampLimit(query.limit));
    const std::size_t first = (state_.nextIndex + capacity_ - state_.count) % capacity_;

    bool stoppedEarly = false;
    for (std::size_t i = 0; i < state_.count; ++i) {
        const auto& slot = state_.storage[(first + i) % capacity_];
        if (!slot) continue;  // cannot happen while the invariants hold
        const AgentLogEntry& entry = *slot;
        if (entry.cursor <= since) continue;
        // The limit is tested before the filters: the walk stops at the first
        // entry after `since` it meets once the page is full.
        if (page.entries.size() >= limit) {
            page.nextCursor = page.entries.back().cursor;
            stoppedEarly = true;
            break;
        }
        if (!query.matches(entry)) continue;
        page.entries.push_back(entry);
    }
    if (!stoppedEarly) page.nextCursor = state_.newestCursor;
    page.truncated = fromAnEarlierRun || since + 1 < oldest;
    page.oldestAvailableCursor = oldest;
    page.newestCursor = state_.newestCursor;
    return page;
}

std::uint64_t AgentLogRing::newestCursor() const {
    std::lock_guard lock(mutex_);
    return state_.newestCursor;
}

std::uint64_t AgentLogRing::oldestAvailableCursor() const {
    std::lock_guard lock(mutex_);
    if (state_.count == 0) return 0;
    return state_.newestCursor - state_.count + 1;
}

std::size_t AgentLogRing::count() const {
    std::lock_guard lock(mutex_);
    return state_.count;
}

}  // namespace pelorin
