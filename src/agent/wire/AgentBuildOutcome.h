// How a wait for a whole-project build ended, and why a build did not start.
#pragma once

#include <string>
#include <string_view>

namespace pelorin {

enum class AgentBuildResolution { finished, aborted, timedOut };

enum class AgentBuildRefusal { buildFolderInactive, alreadyBuilding, incompleteProject };
std::string_view rawValue(AgentBuildRefusal v);
std::string errorDescription(AgentBuildRefusal v);

} // namespace pelorin
