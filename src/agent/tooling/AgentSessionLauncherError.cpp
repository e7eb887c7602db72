/*
 * Builds the launcher's errors from one table of message texts. Each factory names its case,
 * message() looks up that case's row and fills in the path and reason, and the private constructor
 * stores the case beside the finished text.
 */
#include "agent/tooling/AgentSessionLauncherError.h"

#include "platform/ErrorTable.h"

namespace pelorin {

namespace {

// What each case tells the user: {0} is the path concerned, {1} the reason.
struct LauncherErrorRow {
    AgentSessionLauncherError::Case which;
    const char* message;
};

using Case = AgentSessionLauncherError::Case;
// The rows follow the order of the Case enum. A new case needs its row at the matching place.
constexpr LauncherErrorRow kLauncherErrors[] = {
    {Case::folderUnreachable,
     "Pelorin could not open a terminal because this project's folder is not where Pelorin expects it: {0}"},
    {Case::directoryUnavailable, "Pelorin could not create the folder it keeps agent sessions in ({0}): {1}"},
    {Case::scriptNotWritten, "Pelorin could not write the file that starts the agent ({0}): {1}"},
    {Case::terminalNotStarted, "Pelorin could not start the terminal {0}: {1}"},
};
// Stops the build when the rows and the enum order disagree, so a case cannot quietly get another
// one's text.
static_assert(rowsInCaseOrder(kLauncherErrors));

// The reason may be left out for folderUnreachable, whose text has no {1}. Braces inside a path
// are not treated as placeholders: "/p/{1}" appears unchanged.
std::string message(Case which, const std::string& path, const std::string& reason = {}) {
    return filledMessage(rowOf(kLauncherErrors, which).message, {path, reason});
}

}  // namespace

AgentSessionLauncherError AgentSessionLauncherError::folderUnreachable(const std::string& path) {
    return {Case::folderUnreachable, message(Case::folderUnreachable, path)};
}

AgentSessionLauncherError AgentSessionLauncherError::directoryUnavailable(const std::string& path,
                                                                          const std::string& reason) {
    return {Case::directoryUnavailable, message(Case::directoryUnavailable, path, reason)};
}

AgentSessionLauncherError AgentSessionLauncherError::scriptNotWritten(const std::string& path,
                                                                      const std::string& reason) {
    return {Case::scriptNotWritten, message(Case::scriptNotWritten, path, reason)};
}

AgentSessionLauncherError AgentSessionLauncherError::terminalNotStarted(const std::string& path,
                                                                        const std::string& reason) {
    return {Case::terminalNotStarted, message(Case::terminalNotStarted, path, reason)};
}

}  // namespace pelorin
