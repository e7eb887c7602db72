/*
 * Drives the codec through its public calls. Frames from encodeFrame() are fed back into a codec,
 * so encoding and decoding check each other, and handwritten byte strings pin both to the wire
 * format, where a mistake shared by the two would otherwise go unnoticed. The helpers mask with
 * one fixed key and decode as a server, with the default limits unless a test passes its own.
 */
#include "preview/WebSocketFrameCodec.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelorin {
namespace {

using Codec = WebSocketFrameCodec;
using Kind = Codec::Event::Kind;
// The same four bytes stand after the two header bytes of the handwritten frame in the first test,
// so changing the key breaks that comparison.
const Codec::MaskKey key{0x37, 0xfa, 0x21, 0x3d};

// A frame as a client sends it. Since encodeFrame() does not judge the opcode, this also builds
// frames that the codec must refuse.
std::string masked(std::uint8_t opcode, const std::string& payload, bool final = true) {
    return Codec::encodeFrame(opcode, payload, final, key);
}

// Hands over all bytes in one receive() and collects events until next() gives nothing. A close or
// failure can only be the last event, as it finishes the codec.
std::vector<Codec::Event> decode(const std::string& bytes, Codec::Limits limits = Codec::Limits{}) {
    Codec codec(Codec::Role::server, limits);
    codec.receive(bytes);
    std::vector<Codec::Event> events;
    while (auto event = codec.next()) events.push_back(*event);
    return events;
}

// 81 is the final bit with opcode text, 85 the mask bit with length 5. The first payload byte 7F
// xor the first key byte 37 gives 48, the letter H.
TEST(WebSocketFrameCodecTest, ReadsTheMaskedFrameOfTheProtocolsExample) {
    const std::string hello("\x81\x85\x37\xfa\x21\x3d\x7f\x9f\x4d\x51\x58", 11);
    EXPECT_EQ(masked(Codec::text, "Hello"), hello);
    auto events = decode(hello);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::message);
    EXPECT_EQ(events[0].opcode, Codec::text);
    EXPECT_EQ(events[0].payload, "Hello");
}

// The ping comes out first although a fragment was sent before it, because a message is reported
// only with its final frame. The opcode stays binary, as the ping between the fragments leaves the
// assembly untouched.
TEST(WebSocketFrameCodecTest, JoinsFragmentsAndPassesControlFramesBetweenThem) {
    auto events = decode(masked(Codec::binary, "Hel", false) + masked(Codec::ping, "p") +
                         masked(Codec::continuation, "l", false) + masked(Codec::continuation, "o"));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Kind::ping);
    EXPECT_EQ(events[0].payload, "p");
    EXPECT_EQ(events[1].kind, Kind::message);
    EXPECT_EQ(events[1].opcode, Codec::binary);
    EXPECT_EQ(events[1].payload, "Hello");
}

// Single bytes make next() run out at each point of a header, key and payload and start the frame
// over. The sizes cover the three length forms: 300 needs 16 bits, 0 fits in the second byte and
// 70,000 needs 64 bits.
TEST(WebSocketFrameCodecTest, ReadsFramesThatArriveByteByByte) {
    const std::string bytes = masked(Codec::text, std::string(300, 'x')) + masked(Codec::pong, "") +
                              masked(Codec::binary, std::string(70000, 'y'));
    // The frame limit is raised because 70,000 bytes would exceed the default of 16,384.
    Codec codec(Codec::Role::server, Codec::Limits{100000, 1048576, 128});
    std::vector<Codec::Event> events;
    for (char c : bytes) {
        codec.receive(std::string_view(&c, 1));
        while (auto event = codec.next()) events.push_back(*event);
    }
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].payload, std::string(300, 'x'));
    EXPECT_EQ(events[1].kind, Kind::pong);
    EXPECT_EQ(events[2].payload, std::string(70000, 'y'));
}

TEST(WebSocketFrameCodecTest, ReadsCloseStatuses) {
    struct Case {
        std::string payload;
        Kind kind;
        std::uint16_t status;
    };
    // For a failure, the status is the one to close with, not the one received: 999 comes in and
    // 1002 comes out. Explicit string lengths mark the exact payload.
    const std::vector<Case> cases = {
        {"", Kind::close, 1005},                          // no status
        {std::string("\x03\xe9", 2), Kind::close, 1001},  // going away
        {std::string("\x03\xe8") + "bye", Kind::close, 1000},
        {std::string("\x0b\xb8", 2), Kind::close, 3000},        // registered range
        {std::string("\x03", 1), Kind::failure, 1002},          // half a status
        {std::string("\x03\xed", 2), Kind::close, 1005},        // 1005 and 1006 are never sent, but a page
        {std::string("\x03\xee", 2), Kind::close, 1006},        // that sends them is closed, not failed
        {std::string("\x03\xe7", 2), Kind::failure, 1002},      // 999
        {std::string("\x13\x88", 2), Kind::failure, 1002},      // 5000
        {std::string("\x03\xe8\xff", 3), Kind::failure, 1007},  // reason not UTF-8
    };
    for (const auto& c : cases) {
        auto events = decode(masked(Codec::close, c.payload));
        ASSERT_EQ(events.size(), 1u) << c.status;
        EXPECT_EQ(events[0].kind, c.kind) << c.status;
        EXPECT_EQ(events[0].status, c.status);
    }
}

TEST(WebSocketFrameCodecTest, ProtocolViolationsAndLimitsEndWithTheirStatus) {
    struct Case {
        const char* what;
        std::string bytes;
        std::uint16_t status;
    };
    // FF is the mask bit with the marker 127. The explicit length of 8 keeps the zero bytes in the
    // string. No mask key follows, since the length is refused before the key is waited for.
    std::string hugeLength("\x82\xff", 2);
    hugeLength += std::string("\x80\0\0\0\0\0\0\0", 8);
    // One opening frame, 127 continuations and a final one make 129, one past the default limit.
    // With a single byte in each, the size limits play no part.
    std::string fragments129;
    fragments129 += masked(Codec::text, "a", false);
    for (int i = 0; i < 127; ++i) fragments129 += masked(Codec::continuation, "a", false);
    fragments129 += masked(Codec::continuation, "a", true);
    const std::vector<Case> cases = {
        {"an unmasked frame from a client", Codec::encodeFrame(Codec::text, "hi"), 1002},
        {"a reserved bit", std::string("\xc1\x80\0\0\0\0", 6), 1002},
        {"opcode 3", masked(3, "x"), 1002},
        {"opcode 11", masked(11, "x"), 1002},
        {"a fragmented ping", masked(Codec::ping, "p", false), 1002},
        {"a ping of 126 bytes", masked(Codec::ping, std::string(126, 'p')), 1002},
        {"a continuation with nothing to continue", masked(Codec::continuation, "x"), 1002},
        {"a new message inside a fragmented one", masked(Codec::text, "a", false) + masked(Codec::text, "b"),
         1002},
        {"a length with its top bit set", hugeLength, 1002},
        {"text that is not UTF-8", masked(Codec::text, "\xc3\x28"), 1007},
        {"UTF-8 broken across fragments",
         masked(Codec::text, "\xc3", false) + masked(Codec::continuation, "\x28"), 1007},
        {"129 fragments", fragments129, 1009},
    };
    for (const auto& c : cases) {
        auto events = decode(c.bytes);
        ASSERT_FALSE(events.empty()) << c.what;
        EXPECT_EQ(events.back().kind, Kind::failure) << c.what;
        EXPECT_EQ(events.back().status, c.status) << c.what;
    }
}

TEST(WebSocketFrameCodecTest, SizeLimitsAreJudgedFromTheHeader) {
    Codec codec(Codec::Role::server, Codec::Limits{});
    // Only the header of a 20,000-byte frame: refused before its payload.
    codec.receive(masked(Codec::text, std::string(20000, 'x')).substr(0, 8));
    // The 8 bytes are 2 fixed, 2 of length and 4 of key, so the codec knows the length but holds
    // no payload.
    auto event = codec.next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, Kind::failure);
    EXPECT_EQ(event->status, 1009);
    EXPECT_TRUE(codec.isFinished());
    // The failure is reported once; a finished codec gives nothing, not the same event again.
    EXPECT_FALSE(codec.next());

    // 16,384 bytes is the largest frame; a message of 128 fragments the
    // longest; a message may not pass its size limit.
    EXPECT_EQ(decode(masked(Codec::binary, std::string(16384, 'x'))).at(0).kind, Kind::message);
    // 1 opening frame, 126 continuations and 1 final frame make 128, exactly the limit.
    std::string fragments128 = masked(Codec::text, "a", false);
    for (int i = 0; i < 126; ++i) fragments128 += masked(Codec::continuation, "a", false);
    fragments128 += masked(Codec::continuation, "a");
    auto joined = decode(fragments128);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].payload, std::string(128, 'a'));
    // Each frame stays far below the frame limit of 16,384; only the sum of 1,200 exceeds the
    // message limit of 1,000.
    auto tooLong = decode(masked(Codec::text, std::string(600, 'a'), false) +
                              masked(Codec::continuation, std::string(600, 'a')),
                          Codec::Limits{16384, 1000, 128});
    EXPECT_EQ(tooLong.back().kind, Kind::failure);
    EXPECT_EQ(tooLong.back().status, 1009);
}

// Both frames arrive in one receive(), so the text is already buffered when the close is read and
// must still be left alone.
TEST(WebSocketFrameCodecTest, NothingIsReadAfterAClose) {
    auto events = decode(masked(Codec::close, "") + masked(Codec::text, "late"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::close);
}

// The payload sizes lie on both sides of each change of form: 125 and 126, then 65,535 and 65,536.
TEST(WebSocketFrameCodecTest, EncodesLengthsInTheirShortestForm) {
    EXPECT_EQ(Codec::encodeFrame(Codec::binary, std::string(125, 'x')).size(), 2u + 125);
    EXPECT_EQ(Codec::encodeFrame(Codec::binary, std::string(126, 'x')).substr(0, 4),
              std::string("\x82\x7e\x00\x7e", 4));
    EXPECT_EQ(Codec::encodeFrame(Codec::binary, std::string(65535, 'x')).substr(0, 4),
              std::string("\x82\x7e\xff\xff", 4));
    EXPECT_EQ(Codec::encodeFrame(Codec::binary, std::string(65536, 'x')).substr(0, 10),
              std::string("\x82\x7f\0\0\0\0\0\x01\0\0", 10));
    // Without the final bit, the first byte is the opcode alone.
    EXPECT_EQ(Codec::encodeFrame(Codec::text, "a", false).substr(0, 1), "\x01");
    // 1005 and 1006 never go on the wire.
    EXPECT_EQ(Codec::encodeClose(1005), std::string("\x88\x02\x03\xe8", 4));
    EXPECT_EQ(Codec::encodeClose(1006), std::string("\x88\x02\x03\xe8", 4));
    // 03 F1 is 3 * 256 + 241 = 1009; the 02 before it counts just the status, as there is no
    // reason.
    EXPECT_EQ(Codec::encodeClose(1009), std::string("\x88\x02\x03\xf1", 4));
}

TEST(WebSocketFrameCodecTest, AClientRefusesMaskedFramesAndReadsPlainOnes) {
    Codec client(Codec::Role::client, Codec::Limits{});
    // The plain frame has to go first: the masked one finishes the codec, and nothing would be
    // read after it.
    client.receive(Codec::encodeFrame(Codec::binary, "{}"));
    auto event = client.next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->payload, "{}");
    client.receive(masked(Codec::binary, "{}"));
    event = client.next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, Kind::failure);
}

}  // namespace
}  // namespace pelorin
