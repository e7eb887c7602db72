/*
 * Compares digests with known values, and a file's digest with that of the same text in memory.
 */
#include "platform/Hash.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

TEST(HashTest, KnownDigests) {
    struct Case {
        std::string input;
        const char* sha256;
        const char* md5;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
         "900150983cd24fb0d6963f7d28e17f72"},
        // UTF-8 text is hashed as its bytes.
        {"h\xC3\xA9llo", "3c48591d8d098a4538f5e013dfcf406e948eac4d3277b10bf614e295d6068179",
         "be50e8478cf24ff3595bc7307fb91b50"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sha256Hex(c.input), c.sha256) << c.input;
        EXPECT_EQ(md5Hex(c.input), c.md5) << c.input;
    }
    EXPECT_EQ(sha256Bytes("abc").size(), 32u);
    // The length is given because the literal alone would end at the zero byte. The digest must
    // cover what follows that byte.
    std::string withNul("a\0b", 3);
    EXPECT_NE(sha256Hex(withNul), sha256Hex("a"));
}

TEST(HashTest, FileDigestsMatchTextDigests) {
    const testing::TempFolder dir;
    // With the tail the text is 200004 bytes, more than three of the 65536-byte buffers the digest
    // reads through, so the pieces must join up and the short last one must count.
    std::string text(200000, 'q');
    text += "tail";
    {
        // The inner block closes the stream, which writes out everything before the file is read.
        std::ofstream out(dir / "f.bin", std::ios::binary);
        out << text;
    }
    EXPECT_EQ(sha256HexOfFile(dir / "f.bin"), sha256Hex(text));
    EXPECT_FALSE(sha256HexOfFile(dir / "absent").has_value());
}

}  // namespace
}  // namespace pelorin
