#pragma once
// The signature of an update: Ed25519 over the version it claims followed
// by the bytes of its archive, so that neither can be swapped for another
// signed pair. The message is the version's text, one NUL byte, then the
// archive; a version holding a NUL byte is never accepted. Keys and
// signatures travel as base64 of their raw bytes (32 and 64 bytes).
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

class UpdateSignature {
public:
    // The bytes that are signed; none for a version holding a NUL byte.
    static std::optional<std::string> signedMessage(std::string_view version, std::string_view archive);

    // True only when `signatureBase64` is a valid Ed25519 signature by
    // `publicKeyBase64` of the message for `version` and `archive`.
    static bool verify(std::string_view publicKeyBase64, std::string_view version, std::string_view archive,
                       std::string_view signatureBase64);

    // Whether the text is a usable public key.
    static bool isPublicKey(std::string_view publicKeyBase64);
};

}  // namespace pelorin
