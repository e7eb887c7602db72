// How a wait for a whole-project build ended, and why a build did not start.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

enum class AgentBuildResolution { finished, aborted, timedOut };

enum class AgentBuildRefusal { buildFolderInactive, alreadyBuilding, incompleteProject };
std::string_view rawValue(AgentBuildRefusal v);
std::optional<AgentBuildRefusal> agentBuildRefusalFromRaw(std::string_view raw);
std::string errorDescription(AgentBuildRefusal v);

} // namespace pelorin
