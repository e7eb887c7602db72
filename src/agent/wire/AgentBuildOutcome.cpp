/*
 * Turns a reason for not starting a build into its raw value or its message for the user, with
 * both functions taking their answer from the same table row.
 */
#include "agent/wire/AgentBuildOutcome.h"

#include "agent/wire/AgentWireJson.h"
#include "platform/ErrorTable.h"

namespace pelorin {

namespace {

// Each refusal's raw value and what it tells the user.
struct RefusalRow {
    AgentBuildRefusal which;
    std::string_view raw;
    const char* message;
};

constexpr RefusalRow kRefusals[] = {
    {AgentBuildRefusal::buildFolderInactive, "buildFolderInactive",
     "This project is not set to use a build folder, so building it could overwrite your source files. Turn on "
     "the build folder in Project Settings, then try again."},
    {AgentBuildRefusal::alreadyBuilding, "alreadyBuilding",
     "Pelorin is already running a build. Wait for it to finish, then try again."},
    {AgentBuildRefusal::incompleteProject, "incompleteProject",
     "Pelorin could not start a build for this project because some of its settings or paths are missing."},
};
// Stops compilation when the rows fail the order check, so a case added in the middle of the enum
// needs its row at the same place.
static_assert(rowsInCaseOrder(kRefusals));

} // namespace

std::string_view rawValue(AgentBuildRefusal v) { return rowOf(kRefusals, v).raw; }

std::string errorDescription(AgentBuildRefusal v) { return rowOf(kRefusals, v).message; }

} // namespace pelorin
