#pragma once
// A value copy of what planning and the steps need of a file's project,
// taken on the main thread when the file starts.
#include <string>
#include <vector>

#include "pipeline/EngineID.h"
#include "shared/SharedConstants.h"

namespace pelorin {

struct ProjectSnapshot {
    std::string rootFolderPath;
    std::string displayName = "Unknown Project";
    int buildEnvironment = LPBuildEnvironmentProduction;
    // One EngineID::hook per project hook that matches the file, in run order.
    std::vector<EngineID> matchingHookIDs;

    friend bool operator==(const ProjectSnapshot&, const ProjectSnapshot&) = default;
};

}  // namespace pelorin
