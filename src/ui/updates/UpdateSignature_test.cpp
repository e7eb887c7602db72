/*
 * Tables of cases check that a signature passes for exactly the key and fields it was made over,
 * first for the build message, then for the version message. The cases begin with a good signature
 * and then alter the key, the fields or the signature. The last test compares the message bytes
 * themselves and needs no key.
 */
#include "ui/updates/UpdateSignature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/updates/UpdateTesting.h"

namespace pelorin {
namespace {

TEST(UpdateSignature, OnlyTheSignedVersionAndBytesByTheTrustedKeyPass) {
    const testing::TestSigningKey key;
    const testing::TestSigningKey stranger;
    // The explicit length keeps the inner NUL: 7 bytes, the NUL and 5 more make 13. Built from the
    // bare literal, the string would end after "archive".
    const std::string archive("archive\0bytes", 13);
    const std::string signature = key.sign("37100", archive);
    struct Case {
        const char* what;
        std::string publicKey;
        std::string version;
        std::string archive;
        std::string signature;
        bool valid;
    };
    // In the case that moves bytes into the version, joining the two fields with a NUL would give
    // the very bytes that were signed. Only the refusal of a NUL inside the version makes it fail.
    const std::vector<Case> cases{
        {"as signed", key.publicKey(), "37100", archive, signature, true},
        {"another version", key.publicKey(), "37200", archive, signature, false},
        {"one byte changed", key.publicKey(), "37100", std::string("archive\0bytez", 13), signature, false},
        {"bytes moved into the version", key.publicKey(), std::string("37100\0archive", 13), "bytes", signature,
         false},
        {"another signer", stranger.publicKey(), "37100", archive, signature, false},
        {"signed by another key", key.publicKey(), "37100", archive, stranger.sign("37100", archive), false},
        {"no signature", key.publicKey(), "37100", archive, "", false},
        {"a signature that is not base64", key.publicKey(), "37100", archive, "!!!", false},
        {"a short signature", key.publicKey(), "37100", archive, signature.substr(0, 40), false},
        {"no key", "", "37100", archive, signature, false},
        {"a key of the wrong size", "AAAA", "37100", archive, signature, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateSignature::verify(c.publicKey, c.version, c.archive, c.signature), c.valid) << c.what;
}

TEST(UpdateSignature, AVersionSignaturePassesOnlyForItsBuildShortVersionAndBytes) {
    const testing::TestSigningKey key;
    const std::string archive("archive\0bytes", 13);
    const std::string signature = key.signVersion("37100", "3.1.0", archive);
    struct Case {
        const char* what;
        std::string build;
        std::string shortVersion;
        std::string archive;
        std::string signature;
        bool valid;
    };
    // With the short version cut to "3.1", the separator lands before ".0" instead of after it, so
    // the message differs from the signed one although the visible characters run on alike.
    const std::vector<Case> cases{
        {"as signed", "37100", "3.1.0", archive, signature, true},
        {"another short version", "37100", "99.0-totally-new", archive, signature, false},
        {"no short version", "37100", "", archive, signature, false},
        {"another build", "37200", "3.1.0", archive, signature, false},
        {"one byte changed", "37100", "3.1.0", std::string("archive\0bytez", 13), signature, false},
        {"the short version's end moved into the bytes", "37100", "3.1", std::string(".0\0archive\0bytes", 16),
         signature, false},
        {"a build signature of the same release", "37100", "3.1.0", archive, key.sign("37100", archive), false},
        {"a short version holding NUL", "37100", std::string("3.1.0\0", 6), archive, signature, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateSignature::verifyVersion(key.publicKey(), c.build, c.shortVersion, c.archive, c.signature),
                  c.valid)
            << c.what;
    // Nor does a version signature pass for a build message.
    EXPECT_FALSE(UpdateSignature::verify(key.publicKey(), "37100", archive, signature));
}

TEST(UpdateSignature, TheVersionAndTheBytesCannotTradePlaces) {
    // The literal is split because "\023" would be read as one octal escape; apart, the pieces
    // give four bytes.
    EXPECT_EQ(*UpdateSignature::signedMessage("1", "23"), std::string("1\0" "23", 4));
    // Without a separator both sides would read "123" and compare equal.
    EXPECT_NE(UpdateSignature::signedMessage("12", "3"), UpdateSignature::signedMessage("1", "23"));
    EXPECT_FALSE(UpdateSignature::signedMessage(std::string("1\0", 2), "23"));
    // The 25 bytes are 16 of tag, 1 of build, 3 of short version, 2 of archive and three NULs.
    EXPECT_EQ(*UpdateSignature::signedVersionMessage("1", "2.0", "34"),
              std::string("pelorin-update-2\0" "1\0" "2.0\0" "34", 25));
}

}  // namespace
}  // namespace pelorin
