#pragma once
// For the tests of the update feed's signatures: a key pair made for one
// test, and the signatures it gives a release's item.
#include <openssl/evp.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Base64.h"
#include "platform/UpdateSignature.h"

namespace pelorin::testing {

// An Ed25519 key pair made for one test.
class TestSigningKey {
public:
    TestSigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {
        if (!key_) throw std::runtime_error("no Ed25519 key could be made");
    }
    ~TestSigningKey() { EVP_PKEY_free(key_); }
    TestSigningKey(const TestSigningKey&) = delete;
    TestSigningKey& operator=(const TestSigningKey&) = delete;

    std::string publicKey() const {
        unsigned char raw[32];
        std::size_t length = sizeof raw;
        EVP_PKEY_get_raw_public_key(key_, raw, &length);
        return base64Encode(std::string_view(reinterpret_cast<const char*>(raw), length));
    }
    // The signature of a release's item: its build, short version and
    // archive (by length and digest).
    std::string signItem(const std::string& build, const std::string& shortVersion,
                         const std::string& archive) const {
        return signBytes(*UpdateSignature::signedItemMessage(build, shortVersion, archive.size(),
                                                             UpdateSignature::sha256(archive)));
    }
    std::string signBytes(const std::string& message) const {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        unsigned char signature[64];
        std::size_t length = sizeof signature;
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_);
        EVP_DigestSign(context, signature, &length, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size());
        EVP_MD_CTX_free(context);
        return base64Encode(std::string_view(reinterpret_cast<const char*>(signature), length));
    }

private:
    EVP_PKEY* key_;
};

}  // namespace pelorin::testing
