/*
 * Builds the errors for a failed attempt to open an agent's terminal, each pairing a Case that
 * code can branch on with a finished sentence for the user.
 */
#include "scripting/AgentSessionLauncherError.h"

namespace pelorin {

// Takes no reason, unlike the other factories, because the sentence itself states the cause; the
// path comes last, with no full stop after it.
AgentSessionLauncherError AgentSessionLauncherError::folderUnreachable(const std::string& path) {
    return {
        Case::folderUnreachable,
        "Pelorin could not open a terminal because this project's folder is not where Pelorin expects it: " +
            path};
}

AgentSessionLauncherError AgentSessionLauncherError::directoryUnavailable(const std::string& path,
                                                                          const std::string& reason) {
    return {Case::directoryUnavailable,
            "Pelorin could not create the folder it keeps agent sessions in (" + path + "): " + reason};
}

AgentSessionLauncherError AgentSessionLauncherError::scriptNotWritten(const std::string& path,
                                                                      const std::string& reason) {
    // The reason ends the sentence as given: "/a/run.sh" and "Permission denied" end it with
    // "(/a/run.sh): Permission denied".
    return {Case::scriptNotWritten,
            "Pelorin could not write the file that starts the agent (" + path + "): " + reason};
}

AgentSessionLauncherError AgentSessionLauncherError::terminalNotStarted(const std::string& path,
                                                                        const std::string& reason) {
    return {Case::terminalNotStarted, "Pelorin could not start the terminal " + path + ": " + reason};
}

}  // namespace pelorin
