// Why the agent server could not start.
#pragma once

#include <string>

namespace pelorin {

struct AgentServerError {
    // The message table behind errorDescription keeps its rows in this order.
    enum class Case { pathTooLong, directoryUnavailable, bindFailed, permissionsFailed, alreadyRunning };
    Case which = Case::alreadyRunning;
    // The socket's path, but the folder for directoryUnavailable; empty for alreadyRunning.
    std::string path;
    std::string reason;
    // Longest path allowed, in bytes; only pathTooLong sets it, the other cases leave 0.
    int limit = 0;

    // The braces fill the members by position, so these functions depend on the declaration order
    // above.
    static AgentServerError pathTooLong(std::string path, int limit) { return {Case::pathTooLong, std::move(path), {}, limit}; }
    static AgentServerError directoryUnavailable(std::string folder, std::string reason) {
        return {Case::directoryUnavailable, std::move(folder), std::move(reason), 0};
    }
    static AgentServerError bindFailed(std::string path, std::string reason) {
        return {Case::bindFailed, std::move(path), std::move(reason), 0};
    }
    static AgentServerError permissionsFailed(std::string path, std::string reason) {
        return {Case::permissionsFailed, std::move(path), std::move(reason), 0};
    }
    static AgentServerError alreadyRunning() { return {Case::alreadyRunning, {}, {}, 0}; }

    std::string errorDescription() const;
    // Compares the texts too: two bindFailed errors with different reasons are unequal.
    bool operator==(const AgentServerError&) const = default;
};

} // namespace pelorin
