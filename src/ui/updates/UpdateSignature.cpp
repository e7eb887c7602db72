/*
 * Checks Ed25519 signatures over an update archive together with the version it is offered as. The
 * two message builders join the texts into one run of bytes, and verifyMessage checks a signature
 * against it with OpenSSL. Binding the version means that a signature made for one version does
 * not pass for the same archive under another. Malformed input of any kind ends as false or an
 * empty result, not as an exception of its own.
 */
#include "ui/updates/UpdateSignature.h"

#include <openssl/evp.h>

#include <memory>

#include "platform/Base64.h"

namespace pelorin {

namespace {

// The raw sizes that Ed25519 fixes, in bytes after Base64 decoding.
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kSignatureSize = 64;

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// Returns null for text that is not Base64, for a wrong length and when OpenSSL refuses the key.
Key publicKey(std::string_view base64) {
    const std::optional<Bytes> raw = base64Decode(base64);
    if (!raw || raw->size() != kKeySize) return nullptr;
    return Key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw->data(), raw->size()));
}

bool verifyMessage(std::string_view publicKeyBase64, const std::optional<std::string>& message,
                   std::string_view signatureBase64) {
    if (!message) return false;
    const Key key = publicKey(publicKeyBase64);
    if (!key) return false;
    const std::optional<Bytes> signature = base64Decode(signatureBase64);
    if (!signature || signature->size() != kSignatureSize) return false;
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    // The digest stays null because Ed25519 does its own hashing; OpenSSL rejects one given here.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // Only 1 means a match: 0 is a wrong signature and a negative value an error, which a plain
    // truth test would let through.
    return EVP_DigestVerify(context.get(), signature->data(), signature->size(),
                            reinterpret_cast<const unsigned char*>(message->data()), message->size()) == 1;
}

bool holdsNUL(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

std::optional<std::string> UpdateSignature::signedMessage(std::string_view version, std::string_view archive) {
    // The first NUL marks where the version ends, so the version may not hold one. Without the
    // separator "3.1" with "0x" and "3.10" with "x" would give the same bytes. The archive comes
    // last and may hold NULs.
    if (holdsNUL(version)) return std::nullopt;
    std::string message;
    message.reserve(version.size() + 1 + archive.size());
    message.append(version);
    message.push_back('\0');
    message.append(archive);
    return message;
}

std::optional<std::string> UpdateSignature::signedVersionMessage(std::string_view build,
                                                                 std::string_view shortVersion,
                                                                 std::string_view archive) {
    if (holdsNUL(build) || holdsNUL(shortVersion)) return std::nullopt;
    std::string message;
    // The 3 counts the separators after the tag, the build and the short version.
    message.reserve(versionMessageTag.size() + build.size() + shortVersion.size() + 3 + archive.size());
    message.append(versionMessageTag);
    message.push_back('\0');
    message.append(build);
    message.push_back('\0');
    message.append(shortVersion);
    message.push_back('\0');
    message.append(archive);
    return message;
}

bool UpdateSignature::isPublicKey(std::string_view publicKeyBase64) { return publicKey(publicKeyBase64) != nullptr; }

bool UpdateSignature::verify(std::string_view publicKeyBase64, std::string_view version, std::string_view archive,
                             std::string_view signatureBase64) {
    return verifyMessage(publicKeyBase64, signedMessage(version, archive), signatureBase64);
}

bool UpdateSignature::verifyVersion(std::string_view publicKeyBase64, std::string_view build,
                                    std::string_view shortVersion, std::string_view archive,
                                    std::string_view signatureBase64) {
    return verifyMessage(publicKeyBase64, signedVersionMessage(build, shortVersion, archive), signatureBase64);
}

}  // namespace pelorin
