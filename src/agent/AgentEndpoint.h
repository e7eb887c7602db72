// The agent interface's endpoints, by name, with their paths and methods:
// what the server and the client agree on. Made from AgentEndpointTable.inc;
// needs nothing else, so that the client can use it without the server.
#pragma once

#include <cstddef>
#include <string_view>

namespace pelorin {

enum class AgentEndpoint {
#define PELORIN_ENDPOINT(Name, Method, Path, Kind, Request, Summary) Name,
#define PELORIN_CLIENT_VERB(Word, Parser)
#include "agent/AgentEndpointTable.inc"
};

struct AgentEndpointRow {
    std::string_view path;
    // GET (and HEAD) without a body; else POST.
    bool readOnly;
};

// In the order of AgentEndpoint.
inline constexpr AgentEndpointRow kAgentEndpointRows[] = {
#define PELORIN_ENDPOINT(Name, Method, Path, Kind, Request, Summary) \
    {Path, std::string_view(#Method) == "GET"},
#define PELORIN_CLIENT_VERB(Word, Parser)
#include "agent/AgentEndpointTable.inc"
};

inline constexpr std::size_t agentEndpointCount = std::size(kAgentEndpointRows);

constexpr const AgentEndpointRow& agentEndpointRow(AgentEndpoint e) { return kAgentEndpointRows[static_cast<int>(e)]; }
constexpr std::string_view agentEndpointPath(AgentEndpoint e) { return agentEndpointRow(e).path; }

} // namespace pelorin
