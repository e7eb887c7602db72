/*
 * Builds the byte message that an update's signature covers and checks Ed25519 signatures over it
 * with OpenSSL. An item's claims first pass a form check in signedItemMessage, then go with the
 * key and signature to verifyMessage, where each failure on the way, from bad base64 to a wrong
 * size, ends in false. There is no shared state, so calls do not depend on one another.
 */
#include "platform/UpdateSignature.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <memory>

#include "platform/Base64.h"

namespace pelorin {

namespace {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kSignatureSize = 64;

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// Null when the text is not base64 or does not decode to exactly 32 bytes; "AAAA", for one, gives
// 3.
Key publicKey(std::string_view base64) {
    const std::optional<Bytes> raw = base64Decode(base64);
    if (!raw || raw->size() != kKeySize) return nullptr;
    return Key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw->data(), raw->size()));
}

// Takes the message as an optional so that a refusal by signedItemMessage passes straight through
// as a failed check.
bool verifyMessage(std::string_view publicKeyBase64, const std::optional<std::string>& message,
                   std::string_view signatureBase64) {
    if (!message) return false;
    const Key key = publicKey(publicKeyBase64);
    if (!key) return false;
    const std::optional<Bytes> signature = base64Decode(signatureBase64);
    if (!signature || signature->size() != kSignatureSize) return false;
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    // Ed25519 does its own hashing, so the digest type must be null, and OpenSSL offers only the
    // one-shot verify for it, with no update calls.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // OpenSSL answers 1 for a match, 0 for a mismatch and possibly a negative value for an error,
    // so a plain truth test would let errors pass.
    return EVP_DigestVerify(context.get(), signature->data(), signature->size(),
                            reinterpret_cast<const unsigned char*>(message->data()), message->size()) == 1;
}

bool holdsNUL(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

std::optional<std::string> UpdateSignature::signedItemMessage(std::string_view build,
                                                              std::string_view shortVersion,
                                                              std::uint64_t archiveLength,
                                                              std::string_view archiveSHA256) {
    // NUL separates the fields, so one inside a field would let two different sets of claims yield
    // the same bytes.
    if (holdsNUL(build) || holdsNUL(shortVersion) || !isSHA256(archiveSHA256)) return std::nullopt;
    const std::string length = std::to_string(archiveLength);
    std::string message;
    // The 4 counts the separators, one after the tag and one after each field but the last.
    message.reserve(itemMessageTag.size() + build.size() + shortVersion.size() + length.size() +
                    archiveSHA256.size() + 4);
    message.append(itemMessageTag);
    // Pushed as a single char, since appending the literal "\0" would stop at its NUL and add
    // nothing.
    message.push_back('\0');
    message.append(build);
    message.push_back('\0');
    message.append(shortVersion);
    message.push_back('\0');
    message.append(length);
    message.push_back('\0');
    message.append(archiveSHA256);
    return message;
}

bool UpdateSignature::verifyItem(std::string_view publicKeyBase64, std::string_view build,
                                 std::string_view shortVersion, std::uint64_t archiveLength,
                                 std::string_view archiveSHA256, std::string_view signatureBase64) {
    return verifyMessage(publicKeyBase64,
                         signedItemMessage(build, shortVersion, archiveLength, archiveSHA256),
                         signatureBase64);
}

std::string UpdateSignature::sha256(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * sizeof digest);
    for (unsigned char byte : digest) {
        // High half first: the byte 0xba becomes "ba", and 32 bytes become 64 digits.
        text.push_back(kHex[byte >> 4]);
        text.push_back(kHex[byte & 0xF]);
    }
    return text;
}

bool UpdateSignature::isSHA256(std::string_view text) {
    if (text.size() != std::size_t{2} * SHA256_DIGEST_LENGTH) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool UpdateSignature::isPublicKey(std::string_view publicKeyBase64) {
    return publicKey(publicKeyBase64) != nullptr;
}

}  // namespace pelorin
