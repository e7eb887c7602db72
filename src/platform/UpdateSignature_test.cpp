/*
 * Signs one item with a fresh key, then checks that verification accepts exactly those claims and
 * turns down altered ones. A second key supplies a wrong signer and a wrong signature. The other
 * test pins the message's bytes, so a change to its layout, which would break signatures already
 * issued, shows up here.
 */
#include "platform/UpdateSignature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/TestSigningKey.h"

namespace pelorin {
namespace {

TEST(UpdateSignature, OnlyTheSignedItemByTheTrustedKeyPasses) {
    const testing::TestSigningKey key;
    const testing::TestSigningKey stranger;
    // The length is given because the array holds a NUL: 7 letters, the NUL and 5 more make 13,
    // where a plain C string would end at 7.
    const std::string archive("archive\0bytes", 13);
    const std::string digest = UpdateSignature::sha256(archive);
    const std::string signature = key.signItem("37100", "3.1.0", archive);
    struct Case {
        const char* what;
        std::string publicKey;
        std::string build;
        std::string shortVersion;
        std::uint64_t length;
        std::string digest;
        std::string signature;
        bool valid;
    };
    // The first row is the control; the others must fail. The capitals row has the right length
    // but fails the form check before any signature is looked at. The row with the moved end
    // splits its literal so that "\0" followed by "3" is not read as one octal escape; its 9 bytes
    // are 5, the NUL and 3. Cutting the signature to 40 characters leaves 30 bytes of the 64
    // required.
    const std::vector<Case> cases{
        {"as signed", key.publicKey(), "37100", "3.1.0", 13, digest, signature, true},
        {"another build", key.publicKey(), "37200", "3.1.0", 13, digest, signature, false},
        {"another short version", key.publicKey(), "37100", "99.0-totally-new", 13, digest, signature, false},
        {"no short version", key.publicKey(), "37100", "", 13, digest, signature, false},
        {"another length", key.publicKey(), "37100", "3.1.0", 14, digest, signature, false},
        {"another archive", key.publicKey(), "37100", "3.1.0", 13,
         UpdateSignature::sha256(std::string("archive\0bytez", 13)), signature, false},
        {"the digest in capitals", key.publicKey(), "37100", "3.1.0", 13, std::string(digest.size(), 'A'),
         signature, false},
        {"the short version's end moved into the build", key.publicKey(),
         std::string("37100\0"
                     "3.1",
                     9),
         ".0", 13, digest, signature, false},
        {"a short version holding NUL", key.publicKey(), "37100", std::string("3.1.0\0", 6), 13, digest,
         signature, false},
        {"another signer", stranger.publicKey(), "37100", "3.1.0", 13, digest, signature, false},
        {"signed by another key", key.publicKey(), "37100", "3.1.0", 13, digest,
         stranger.signItem("37100", "3.1.0", archive), false},
        {"no signature", key.publicKey(), "37100", "3.1.0", 13, digest, "", false},
        {"a signature that is not base64", key.publicKey(), "37100", "3.1.0", 13, digest, "!!!", false},
        {"a short signature", key.publicKey(), "37100", "3.1.0", 13, digest, signature.substr(0, 40), false},
        {"no key", "", "37100", "3.1.0", 13, digest, signature, false},
        {"a key of the wrong size", "AAAA", "37100", "3.1.0", 13, digest, signature, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateSignature::verifyItem(c.publicKey, c.build, c.shortVersion, c.length, c.digest,
                                              c.signature),
                  c.valid)
            << c.what;
}

TEST(UpdateSignature, TheMessageSeparatesItsFieldsAndTakesOnlyALowerCaseDigest) {
    const std::string digest = UpdateSignature::sha256("abc");
    EXPECT_EQ(digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The 26 bytes are the tag's 16, "1", "2.0" and "34", plus four NULs. The length 34 is not
    // that of "abc": the message records the claim and does not compare it with an archive.
    EXPECT_EQ(*UpdateSignature::signedItemMessage("1", "2.0", 34, digest), std::string("pelorin-update-3\0"
                                                                                       "1\0"
                                                                                       "2.0\0"
                                                                                       "34\0",
                                                                                       26) +
                                                                               digest);
    EXPECT_FALSE(UpdateSignature::signedItemMessage("1", "2.0", 34, "abc"));
    // 64 characters long, so the length passes and only the first letter after the hexadecimal
    // range decides.
    EXPECT_FALSE(UpdateSignature::isSHA256(std::string(64, 'g')));
    EXPECT_TRUE(UpdateSignature::isSHA256(digest));
}

}  // namespace
}  // namespace pelorin
