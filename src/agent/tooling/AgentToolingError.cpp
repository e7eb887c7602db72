/*
 * Words the error for a Claude Code settings file that could not be used. The text tells the user
 * which manual step remains, and the settings path is also handed to the error on its own.
 */
#include "agent/tooling/AgentToolingError.h"

namespace pelorin {

AgentToolingError AgentToolingError::settingsUnreadable(const std::string& settingsPath,
                                                        const std::string& socketPath, bool revoking) {
    // When revoking, the user is told to remove the socket path if it is listed; otherwise, to add
    // it.
    if (revoking)
        return AgentToolingError(
            "Claude Code's settings file at " + settingsPath +
                " could not be read as JSON of the shape Pelorin expects, so it was left exactly "
                "as it was. If it lists \"" +
                socketPath + "\" in sandbox.network.allowUnixSockets, take it out yourself.",
            settingsPath);
    return AgentToolingError(
        "Claude Code's settings file at " + settingsPath +
            " could not be read as JSON, so it was left exactly as it was. To let Claude "
            "Code's sandbox reach Pelorin, add \"" +
            socketPath + "\" to sandbox.network.allowUnixSockets in that file yourself.",
        settingsPath);
}

}  // namespace pelorin
