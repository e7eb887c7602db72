#include "agent/AgentServerError.h"

namespace pelorin {

std::string AgentServerError::errorDescription() const {
    const std::string q = "\"";
    switch (which) {
    case Case::pathTooLong:
        return "The agent socket path is too long. Linux allows " + std::to_string(limit) + " characters and this one needs " +
               std::to_string(path.size()) + ":\n\n" + path;
    case Case::directoryUnavailable:
        return "Pelorin could not create the folder for its agent socket at " + q + path + q +
               ".\n\nThe underlying error was: " + reason;
    case Case::bindFailed:
        return "Pelorin could not create its agent socket at " + q + path + q +
               ". Command-line and agent access will not be available.\n\nThe underlying error was: " + reason;
    case Case::permissionsFailed:
        return "Pelorin could not restrict access to its agent socket at " + q + path + q +
               ", so it has been shut down rather than left readable by other users.\n\nThe underlying error was: " + reason;
    case Case::alreadyRunning: return "Pelorin's agent socket is already running.";
    }
    return {};
}

} // namespace pelorin
