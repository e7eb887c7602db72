// Request bodies of the work endpoints (process, build, refresh, wait) and
// the defaults and limits of every settle time and time-out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

// The defaults lie within the limits, 400 of at most 60000 and 600 of at most 86400. Keep it so,
// because a default constructed request takes them without passing through the clamps.
struct AgentWaitDefaults {
    static constexpr std::int64_t settleMilliseconds = 400;
    static constexpr double timeoutSeconds = 600;
    static constexpr double maximumTimeoutSeconds = 86400;
    static constexpr std::int64_t maximumSettleMilliseconds = 60000;
    // Limited to 0...60000.
    static std::int64_t clampedSettle(std::int64_t value);
    // Limited to 0...86400; not a number becomes 0.
    static double clampedTimeout(double value);
};

enum class AgentProcessMode { asIfSaved, exactly };
std::string_view rawValue(AgentProcessMode mode);
// The result is optional because the text comes from outside and need not name a mode.
std::optional<AgentProcessMode> agentProcessModeFromRaw(std::string_view raw);

struct AgentProcessRequest {
    std::vector<std::string> paths;
    AgentProcessMode mode = AgentProcessMode::asIfSaved;
    // Approves running the code of the files' projects that their tools
    // load (configuration files, packages a browsers list extends) as it is
    // now, first.
    std::optional<bool> runProjectCode;
    bool wait = true;
    std::int64_t settleMilliseconds = AgentWaitDefaults::settleMilliseconds;
    double timeoutSeconds = AgentWaitDefaults::timeoutSeconds;

    AgentProcessRequest() = default;
    // Explicit, so a plain list of paths does not turn into a request by accident. The approval in
    // runProjectCode is not a parameter and stays empty until it is set by name.
    explicit AgentProcessRequest(std::vector<std::string> paths, AgentProcessMode mode = AgentProcessMode::asIfSaved,
                                 bool wait = true, std::int64_t settle = AgentWaitDefaults::settleMilliseconds,
                                 double timeout = AgentWaitDefaults::timeoutSeconds);
    // Compares the stored times, so requests built with settle times of 60000 and 70000 are equal,
    // both holding 60000.
    bool operator==(const AgentProcessRequest&) const = default;
};

struct AgentBuildRequest {
    std::string path;
    // Empty means the caller did not say, which is not the same as false.
    std::optional<bool> clean;
    bool wait = true;
    double timeoutSeconds = AgentWaitDefaults::timeoutSeconds;

    AgentBuildRequest() = default;
    // There is no default for clean, so the caller has to pass a value or std::nullopt
    // deliberately.
    AgentBuildRequest(std::string path, std::optional<bool> clean, bool wait = true,
                      double timeout = AgentWaitDefaults::timeoutSeconds);
    bool operator==(const AgentBuildRequest&) const = default;
};

struct AgentRefreshRequest {
    // Empty means that no path was named, which differs from an empty text.
    std::optional<std::string> path;
    bool wait = true;
    std::int64_t settleMilliseconds = AgentWaitDefaults::settleMilliseconds;
    double timeoutSeconds = AgentWaitDefaults::timeoutSeconds;

    AgentRefreshRequest() = default;
    explicit AgentRefreshRequest(std::optional<std::string> path, bool wait = true,
                                 std::int64_t settle = AgentWaitDefaults::settleMilliseconds,
                                 double timeout = AgentWaitDefaults::timeoutSeconds);
    bool operator==(const AgentRefreshRequest&) const = default;
};

// Has no wait flag, unlike the other requests here.
struct AgentWaitRequest {
    std::optional<std::string> projectPath;
    std::optional<std::uint64_t> since;
    std::int64_t settleMilliseconds = AgentWaitDefaults::settleMilliseconds;
    double timeoutSeconds = AgentWaitDefaults::timeoutSeconds;

    AgentWaitRequest() = default;
    // Neither filter has a default, so waiting without them takes two explicit std::nullopt
    // arguments.
    AgentWaitRequest(std::optional<std::string> projectPath, std::optional<std::uint64_t> since,
                     std::int64_t settle = AgentWaitDefaults::settleMilliseconds,
                     double timeout = AgentWaitDefaults::timeoutSeconds);
    bool operator==(const AgentWaitRequest&) const = default;
};

} // namespace pelorin
