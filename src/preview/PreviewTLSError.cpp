/*
 * Builds the three kinds of TLS failure, each from a single reason text. The reason is used twice:
 * it is appended after a blank line to advice for the user, which what() returns, and kept alone
 * for reason(), so a caller can show the whole message or only the technical cause.
 */
#include "preview/PreviewTLSError.h"

namespace pelorin {

PreviewTLSError PreviewTLSError::folderUnavailable(const std::string& reason) {
    return PreviewTLSError(
        Kind::folderUnavailable,
        "Pelorin could not reach the folder where it stores TLS certificates. Turn TLS off, "
        "then relaunch Pelorin.\n\n" +
            reason,
        reason);
}

PreviewTLSError PreviewTLSError::generationFailed(const std::string& reason) {
    return PreviewTLSError(
        Kind::generationFailed,
        "Pelorin could not create the certificates the Preview Server needs. Turn TLS off, then "
        "relaunch Pelorin.\n\n" +
            reason,
        reason);
}

PreviewTLSError PreviewTLSError::trustFailed(const std::string& reason) {
    return PreviewTLSError(
        Kind::trustFailed,
        "Pelorin could not add its Certificate Authority to your browsers' certificate "
        "database. The Preview Server will not work over HTTPS in those browsers until it is "
        "trusted.\n\n" +
            reason,
        reason);
}

}  // namespace pelorin
