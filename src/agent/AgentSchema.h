// The agent interface's description of itself: version, endpoints and notes
// for coding agents. Constant text.
#pragma once

#include <string>
#include <vector>

namespace pelorin {

struct AgentSchemaEndpoint {
    std::string method;
    std::string path;
    std::string summary;
    bool operator==(const AgentSchemaEndpoint&) const = default;
};

struct AgentSchema {
    std::string version;
    std::vector<AgentSchemaEndpoint> endpoints;
    std::vector<std::string> notes;

    static const AgentSchema& current();
    bool operator==(const AgentSchema&) const = default;
};

} // namespace pelorin
