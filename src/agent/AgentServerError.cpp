/*
 * Builds the text a user reads when the agent server cannot start: a constant table holds one
 * message template per case, and errorDescription finds the row for the error's case and fills the
 * numbered placeholders from its fields.
 */
#include "agent/AgentServerError.h"

#include "platform/ErrorTable.h"

namespace pelorin {

namespace {

// What each case tells the user: {0} is the socket's path (or folder), {1}
// the underlying error, {2} the length limit and {3} the path's length.
struct ServerErrorRow {
    AgentServerError::Case which;
    const char* message;
};

using Case = AgentServerError::Case;
constexpr ServerErrorRow kServerErrors[] = {
    {Case::pathTooLong, "The agent socket path is too long. Linux allows {2} characters and this one needs {3}:\n\n{0}"},
    {Case::directoryUnavailable,
     "Pelorin could not create the folder for its agent socket at \"{0}\".\n\nThe underlying error was: {1}"},
    {Case::bindFailed,
     "Pelorin could not create its agent socket at \"{0}\". Command-line and agent access will not be available.\n\n"
     "The underlying error was: {1}"},
    {Case::permissionsFailed,
     "Pelorin could not restrict access to its agent socket at \"{0}\", so it has been shut down rather than left "
     "readable by other users.\n\nThe underlying error was: {1}"},
    {Case::alreadyRunning, "Pelorin's agent socket is already running."},
};
// Checked at compile time: a row out of step with the order of Case stops the build.
static_assert(rowsInCaseOrder(kServerErrors));

} // namespace

std::string AgentServerError::errorDescription() const {
    // The list's order is the placeholders' numbering, and each template uses only the values it
    // names. size() counts bytes, so an "é" in the path adds 2 to {3}.
    return filledMessage(rowOf(kServerErrors, which).message,
                         {path, reason, std::to_string(limit), std::to_string(path.size())});
}

} // namespace pelorin
