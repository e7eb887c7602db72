/*
 * Tells changes written during a file's own builds from other changes, and holds back the rebuilds
 * they cause. started and ended keep build windows per path, and rebuild tests a change's time
 * against them. Changes inside a window move the path from counting to waiting and from quiet to
 * stopped; quietRound makes the step between. A change outside the windows returns it to counting
 * from any phase.
 */
#include "pipeline/SelfRestartingBuilds.h"

#include <chrono>

namespace pelorin {

namespace {

// The file system stamps a write with a coarse clock, a little before the
// moment it happens.
constexpr std::int64_t kStampSlack = std::int64_t{50} * 1000 * 1000;
constexpr std::size_t kMostWindows = 8;

}  // namespace

std::int64_t SelfRestartingBuilds::now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void SelfRestartingBuilds::started(const std::string& path, std::int64_t at) {
    // Pruning comes before the lookup because it may erase this path's entry, which would leave
    // the reference dangling.
    forgetOld(at);
    Runs& runs = runs_[path];
    runs.windows.emplace_back(at, 0);
    if (runs.windows.size() > kMostWindows) runs.windows.pop_front();
}

void SelfRestartingBuilds::ended(const std::string& path, std::int64_t at) {
    const auto found = runs_.find(path);
    if (found == runs_.end()) return;
    // The oldest running window is closed first: with builds started at 100 and 120, an end at 150
    // gives (100, 150) and leaves the other open.
    for (auto& window : found->second.windows)
        if (window.second == 0) {
            window.second = at;
            return;
        }
}

bool SelfRestartingBuilds::changedWhileBuilding(const std::string& path, std::int64_t modified,
                                                std::int64_t at) const {
    const auto found = runs_.find(path);
    if (found == runs_.end()) return false;
    // A build from 1000 ms to 3000 ms covers stamps from 950 ms to 3000 ms; a running one reaches
    // up to `at`.
    for (const auto& [start, end] : found->second.windows)
        if (modified >= start - kStampSlack && modified <= (end == 0 ? at : end)) return true;
    return false;
}

SelfRestartingBuilds::Verdict SelfRestartingBuilds::rebuild(const std::string& path,
                                                            const std::string& written, std::int64_t modified,
                                                            std::int64_t at) {
    using Phase = Runs::Phase;
    if (!changedWhileBuilding(path, modified, at)) {
        if (auto found = runs_.find(path); found != runs_.end()) {
            found->second.rounds = 0;
            found->second.phase = Phase::counting;
        }
        return Verdict::build;
    }
    Runs& runs = runs_[path];
    runs.written = written;
    switch (runs.phase) {
        case Phase::counting:
            // With kMostRounds at 10, the first nine rounds still build and the tenth waits.
            if (++runs.rounds < kMostRounds) return Verdict::build;
            runs.phase = Phase::waiting;
            return Verdict::wait;
        case Phase::waiting:
            return Verdict::wait;
        case Phase::quiet:
            // A stamp from before the quiet build belongs to an earlier one and proves nothing
            // about this one, so the phase stays quiet.
            if (modified < runs.quietStart - kStampSlack) return Verdict::wait;
            runs.phase = Phase::stopped;
            return Verdict::stopNow;
        case Phase::stopped:
            return Verdict::stopped;
    }
    return Verdict::stopped;
}

// Opens no window itself: started must still be called for the quiet build, or changes written
// during it would look like outside ones and reset the count.
bool SelfRestartingBuilds::quietRound(const std::string& path, std::int64_t at) {
    const auto found = runs_.find(path);
    if (found == runs_.end() || found->second.phase != Runs::Phase::waiting) return false;
    found->second.phase = Runs::Phase::quiet;
    found->second.quietStart = at;
    return true;
}

void SelfRestartingBuilds::forgetOld(std::int64_t at) {
    for (auto it = runs_.begin(); it != runs_.end();) {
        auto& windows = it->second.windows;
        // Stops at the first window still running or ended within the last 30 seconds, so later
        // ones stay too.
        while (!windows.empty() && windows.front().second != 0 &&
               windows.front().second < at - kMemoryNanoseconds)
            windows.pop_front();
        // A path that is waiting, quiet or stopped keeps its entry even without windows; erasing
        // it would lose that state.
        if (windows.empty() && it->second.phase == Runs::Phase::counting)
            it = runs_.erase(it);
        else
            ++it;
    }
}

}  // namespace pelorin
