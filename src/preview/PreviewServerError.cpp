/*
 * Pairs a Kind, for callers to branch on, with a finished text for the user that what() returns.
 * The constructor is private, so a new error comes out of these factories and its kind and wording
 * stay matched. Where a lower layer gave a reason, it is appended last, after the advice.
 */
#include "preview/PreviewServerError.h"

namespace pelorin {

PreviewServerError PreviewServerError::bindFailed(int port, const std::string& reason) {
    // Used twice below, so the sentence and the lsof command name the same port: 5757 gives
    // "-iTCP:5757", ready to paste.
    const std::string p = std::to_string(port);
    return PreviewServerError(Kind::bindFailed,
                              "Pelorin's Preview Server could not claim port " + p +
                                  ". Another process is listening on it. Running `lsof -nP -iTCP:" + p +
                                  " -sTCP:LISTEN` in a terminal shows which one; a copy of Pelorin open in "
                                  "another user account is a common "
                                  "cause, and will not appear without `sudo`.\n\nFree the port, then open "
                                  "the Server Popover and click "
                                  "\"Restart Servers\".\n\nThe underlying error was: " +
                                  reason);
}

// No port or path is named here; what failed is known from `reason` alone.
PreviewServerError PreviewServerError::tlsConfigurationFailed(const std::string& reason) {
    return PreviewServerError(
        Kind::tlsConfigurationFailed,
        "Pelorin's Preview Server could not load its TLS certificate. Open the Server Popover and "
        "generate a new certificate.\n\nThe underlying error was: " +
            reason);
}

PreviewServerError PreviewServerError::alreadyRunning() {
    return PreviewServerError(Kind::alreadyRunning, "Pelorin's Preview Server is already running.");
}

// Takes no reason, as the missing certificate is itself the cause.
PreviewServerError PreviewServerError::noCertificateForSchemeRedirect() {
    return PreviewServerError(
        Kind::noCertificateForSchemeRedirect,
        "A browser tried to reach Pelorin's Preview Server over HTTPS while TLS is turned off, and "
        "no certificate was available to redirect it.");
}

}  // namespace pelorin
