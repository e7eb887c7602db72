#pragma once
// The agent interface's memory of the log: a fixed number of entry
// snapshots, each under a cursor that rises by one per entry for the whole
// run, read in pages after a cursor. Shared between threads; every operation
// holds the ring's own mutex for its whole duration and calls out to nothing
// but the query's match test and the copying of entries.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "log/agentlog/AgentLogEntry.h"
#include "log/agentlog/AgentLogQuery.h"

namespace pelorin {

class AgentLogRing final {
public:
    static constexpr std::size_t kDefaultCapacity = 20000;

    // A capacity below 1 becomes 1. The slots are reserved once.
    explicit AgentLogRing(std::size_t capacity = kDefaultCapacity);

    AgentLogRing(const AgentLogRing&) = delete;
    AgentLogRing& operator=(const AgentLogRing&) = delete;

    // Stores a copy of `entry` under the next cursor (overwriting the oldest
    // entry once the ring is full) and returns that cursor.
    std::uint64_t append(AgentLogEntry entry);

    AgentLogPage page(const AgentLogQuery& query) const;

    std::uint64_t newestCursor() const;
    // 0 when the ring is empty.
    std::uint64_t oldestAvailableCursor() const;
    std::size_t count() const;
    std::size_t capacity() const { return capacity_; }

private:
    struct State {
        std::vector<std::optional<AgentLogEntry>> storage;
        std::size_t nextIndex = 0;
        std::size_t count = 0;
        std::uint64_t newestCursor = 0;
    };

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    State state_;
};

}  // namespace pelorin
