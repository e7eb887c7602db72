#include "agent/wire/AgentBuildOutcome.h"

#include "agent/wire/AgentWireJson.h"

namespace pelorin {

PELORIN_RAW_ENUM(AgentBuildResolution, agentBuildResolutionFromRaw, "finished", "aborted", "timedOut")
PELORIN_RAW_ENUM(AgentBuildRefusal, agentBuildRefusalFromRaw, "buildFolderInactive", "alreadyBuilding", "incompleteProject")

std::string errorDescription(AgentBuildRefusal v) {
    switch (v) {
    case AgentBuildRefusal::buildFolderInactive:
        return "This project is not set to use a build folder, so building it could overwrite your source files. Turn on "
               "the build folder in Project Settings, then try again.";
    case AgentBuildRefusal::alreadyBuilding:
        return "Pelorin is already running a build. Wait for it to finish, then try again.";
    case AgentBuildRefusal::incompleteProject:
        return "Pelorin could not start a build for this project because some of its settings or paths are missing.";
    }
    return {};
}

} // namespace pelorin
