/*
 * Builds the errors that a failed start of the refresh server throws. Each factory fixes the kind
 * that code can branch on and composes the complete text for the user, remedy included, which
 * what() then returns through std::runtime_error. The constructor is private, so callers cannot
 * pair a kind with a text of their own.
 */
#include "preview/WebSocketServerError.h"

namespace pelorin {

WebSocketServerError WebSocketServerError::bindFailed(int port, const std::string& reason) {
    // Converted once and used twice: for port 5758 the text names port 5758 and the suggested
    // command filters on -iTCP:5758.
    const std::string number = std::to_string(port);
    return WebSocketServerError(
        Kind::bindFailed,
        "Pelorin's browser-refreshing server could not claim port " + number +
            ". Another process is listening on it. Running `lsof -nP -iTCP:" + number +
            " -sTCP:LISTEN` in a terminal shows which one; "
            "a copy of Pelorin open in another user account is a common cause, and will not appear "
            "without `sudo`.\n\nFree the port, then open the Server Popover and click \"Restart Servers\"."
            "\n\nThe underlying error was: " +
            reason);
}

WebSocketServerError WebSocketServerError::tlsConfigurationFailed(const std::string& reason) {
    return WebSocketServerError(Kind::tlsConfigurationFailed,
                                "Pelorin's browser-refreshing server could not load its TLS certificate. "
                                "Open the Server Popover and generate a new TLS certificate.\n\nThe TLS "
                                "error was: " +
                                    reason);
}

WebSocketServerError WebSocketServerError::alreadyRunning() {
    return WebSocketServerError(Kind::alreadyRunning,
                                "Pelorin's browser-refreshing server is already running.");
}

}  // namespace pelorin
