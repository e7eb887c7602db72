#pragma once
// Lets agent commands wait for the application to finish what they set off:
// for a whole-project build to end, or for the application (or one project)
// to fall quiet. It learns everything from its source, except the ends of
// whole-project builds, which the application reports with noteBuild...().
// Main thread only.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/wire/AgentBuildOutcome.h"
#include "platform/LivenessToken.h"
#include "platform/Task.h"

namespace pelorin {

class AgentActivitySource;

enum class AgentAdmissionState { ready, projectIsBuilding, modelIsIndexing };

class AgentActivityMonitor {
public:
    static constexpr std::size_t rememberedOutcomes = 64;

    explicit AgentActivityMonitor(std::weak_ptr<AgentActivitySource> source);
    ~AgentActivityMonitor();
    AgentActivityMonitor(const AgentActivityMonitor&) = delete;
    AgentActivityMonitor& operator=(const AgentActivityMonitor&) = delete;

    void noteBuildFinished(const std::string& buildIdentifier);
    void noteBuildAborted(const std::string& buildIdentifier);

    // Resumes once the build ends or `timeoutSeconds` have passed. Each
    // waiter keeps its own deadline: one waiter's time-out resumes only that
    // waiter.
    Task<AgentBuildResolution> wait(std::string buildIdentifier, double timeoutSeconds);

    // True once quiet was reached before the deadline. Every round begins
    // with a settle pause of max(settle, 1) ms; the wait for the model to
    // become idle is bounded by the same deadline. With
    // `coveringStartRefresh`, a refresh that follows the start and has not
    // begun yet is waited for to begin (and then, as model work, to end);
    // what the model itself waits on never waits for it this way. Such a
    // wait also waits for the folders being watched to have their watches.
    Task<bool> waitUntilQuiet(std::optional<std::string> projectRootPath, std::int64_t settleMilliseconds,
                              double timeoutSeconds, bool coveringStartRefresh = false);

    // True once the work on the files is done (AgentActivitySource::
    // isWorkingOnFiles with the two marks) before the deadline, after a
    // settle pause of max(settle, 1) ms in each round. Work that was already
    // running at `from`, elsewhere, does not hold it up.
    Task<bool> waitUntilFilesDone(std::vector<std::string> paths, std::uint64_t from, std::uint64_t until,
                                  std::int64_t settleMilliseconds, double timeoutSeconds);

    AgentAdmissionState admissionState(const std::string& projectRootPath) const;

    // Whether the source passes the quiet test now.
    bool isQuiet(const std::optional<std::string>& projectRootPath) const;

    // Limits a time-out to 0...86400 seconds (not a number gives 0) and
    // converts it; every conversion of a time-out goes through here.
    static std::chrono::milliseconds clampedTimeout(double seconds);

    std::size_t waiterCount(const std::string& buildIdentifier) const;

private:
    struct Waiter;
    struct BuildAwaiter;
    // Waits, within a bound, for what the source tells of.
    template <bool (*ready)(AgentActivitySource&), void (*whenDone)(AgentActivitySource&, std::function<void()>)>
    struct BoundedAwaiter;
    // Waits, within the time left before `deadline`, for what the source
    // tells of, then for a later turn of the work queue. Gives the source
    // again, or null when the monitor or the source has gone meanwhile.
    template <bool (*ready)(AgentActivitySource&),
              void (*whenDone)(AgentActivitySource&, std::function<void()>)>
    Task<std::shared_ptr<AgentActivitySource>> afterSourceSays(
        std::shared_ptr<AgentActivitySource> source, std::chrono::steady_clock::time_point deadline);

    void remember(const std::string& id, AgentBuildResolution resolution);
    void handOut(const std::string& id, AgentBuildResolution resolution);

    std::weak_ptr<AgentActivitySource> source_;
    std::map<std::string, std::vector<std::shared_ptr<Waiter>>> waiters_;
    std::map<std::string, AgentBuildResolution> settled_;
    std::deque<std::string> settledOrder_;
    LivenessToken alive_;
};

// Paths compared without regard to letter case (ASCII and beyond, by
// Unicode case folding).
bool agentPathsEqualIgnoringCase(const std::string& a, const std::string& b);

}  // namespace pelorin
