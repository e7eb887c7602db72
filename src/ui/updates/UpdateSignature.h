#pragma once
// The signatures of an update: Ed25519 over what an item claims followed by
// the bytes of its archive, so that neither can be swapped for another
// signed pair. Keys and signatures travel as base64 of their raw bytes (32
// and 64 bytes).
//
// Two messages are signed. The version message covers everything the
// update window shows of a release:
//
//   "pelorin-update-2" NUL build NUL shortVersion NUL archive
//
// The build message, as releases were signed before the short version was,
// covers the build number only:
//
//   build NUL archive
//
// A build number is written in digits only, so no build message of one
// begins like a version message, and no signature of one passes for the
// other. A field holding a
// NUL byte is never accepted.
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

class UpdateSignature {
public:
    static constexpr std::string_view versionMessageTag = "pelorin-update-2";

    // The bytes of the build message; none for a version holding a NUL byte.
    static std::optional<std::string> signedMessage(std::string_view version, std::string_view archive);
    // The bytes of the version message; none when the build or the short
    // version holds a NUL byte.
    static std::optional<std::string> signedVersionMessage(std::string_view build, std::string_view shortVersion,
                                                           std::string_view archive);

    // True only when `signatureBase64` is a valid Ed25519 signature by
    // `publicKeyBase64` of the build message for `version` and `archive`.
    static bool verify(std::string_view publicKeyBase64, std::string_view version, std::string_view archive,
                       std::string_view signatureBase64);
    // The same for the version message of `build`, `shortVersion` and
    // `archive`.
    static bool verifyVersion(std::string_view publicKeyBase64, std::string_view build,
                              std::string_view shortVersion, std::string_view archive,
                              std::string_view signatureBase64);

    // Whether the text is a usable public key.
    static bool isPublicKey(std::string_view publicKeyBase64);
};

}  // namespace pelorin
