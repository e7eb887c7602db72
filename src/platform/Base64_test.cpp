/*
 * Checks encoder and decoder against fixed pairs that cover each tail length, then feeds the
 * decoder malformed text that it must refuse.
 */
#include "platform/Base64.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(Base64Test, EncodeAndDecodeKnownVectors) {
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = {
        {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64Encode(std::string_view(c.plain)), c.encoded);
        EXPECT_EQ(base64DecodeToString(c.encoded), c.plain);
    }
    // 256 is 85 * 3 + 1, so this round trip covers every byte value, zero included, and ends in a
    // one-byte tail.
    Bytes all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
    EXPECT_EQ(base64Decode(base64Encode(all)), all);
    // 0xfb 0xff splits into 62, 63 and 60, which reaches both `+` and `/`.
    EXPECT_EQ(base64Encode(std::string_view("\xfb\xff", 2)), "+/8=");
}

TEST(Base64Test, StrictDecodingRejectsMalformedText) {
    const char* bad[] = {
        "Zg",        // missing padding
        "Zg=",       // short
        "Z===",      // too much padding
        "Zg==Zg==",  // padding in the middle
        "Zm9\n",     // whitespace
        "Zm 9",      // space
        "Zm9-",      // URL-safe alphabet
        "Zg=a",      // data after padding
        "=Zg=",
    };
    for (const char* text : bad) EXPECT_FALSE(base64Decode(text).has_value()) << text;
}

}  // namespace
}  // namespace pelorin
