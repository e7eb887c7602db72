#pragma once
// The signature of an update: Ed25519 over what its feed item claims, the
// SHA-256 digest of its archive among those claims. So an item is checked
// before anything more is fetched, and the archive fetched when the user
// installs it must be the one signed. Keys and signatures travel as base64
// of their raw bytes (32 and 64 bytes). The signed message:
//
//   "pelorin-update-3" NUL build NUL shortVersion NUL length NUL sha256
//
// with the build and the archive's length in decimal digits and its digest
// as 64 lower-case hexadecimal digits. A field holding a NUL byte, and a
// digest of any other form, is never accepted.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

class UpdateSignature {
public:
    static constexpr std::string_view itemMessageTag = "pelorin-update-3";

    // The bytes of the item message; none when the build or the short
    // version holds a NUL byte or the digest is not of the form above.
    static std::optional<std::string> signedItemMessage(std::string_view build, std::string_view shortVersion,
                                                        std::uint64_t archiveLength,
                                                        std::string_view archiveSHA256);

    // True only when `signatureBase64` is a valid Ed25519 signature by
    // `publicKeyBase64` of the item message.
    static bool verifyItem(std::string_view publicKeyBase64, std::string_view build,
                           std::string_view shortVersion, std::uint64_t archiveLength,
                           std::string_view archiveSHA256, std::string_view signatureBase64);

    // The digest of `bytes` in the form the message carries.
    static std::string sha256(std::string_view bytes);
    // Whether the text is a digest in that form.
    static bool isSHA256(std::string_view text);

    // Whether the text is a usable public key.
    static bool isPublicKey(std::string_view publicKeyBase64);
};

}  // namespace pelorin
