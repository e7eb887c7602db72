/*
 * Feeds whole messages to the parser, cut in different ways, and checks where it stops, how much
 * it read and what it kept. Tests that need one stop go through feed(); those about the order of
 * stops call parse() themselves and move their view on by result.consumed, as a real caller must,
 * because bytes not consumed have to be offered again.
 */
#include "platform/HTTPMessageParser.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

using Kind = HTTPMessageParser::Kind;
using Stop = HTTPMessageParser::Stop;

// Feeds `bytes` in pieces of `piece` bytes until the parser stops at
// something other than needMore; the stop and the body read so far.
struct Fed {
    Stop stop = Stop::needMore;
    // The sum over all the calls, not just the last one.
    std::size_t consumed = 0;
    std::string body;
};

Fed feed(HTTPMessageParser& parser, std::string_view bytes, std::size_t piece) {
    Fed fed;
    // The handler refers to this call's `fed` and stays in the parser after the return, so a test
    // that reads more body afterwards must set another handler first.
    parser.setBodyHandler([&fed](std::string_view bytes) {
        fed.body.append(bytes);
        return true;
    });
    while (true) {
        const std::string_view next = bytes.substr(0, piece);
        auto result = parser.parse(next);
        fed.consumed += result.consumed;
        // Moves on by what was read, not by `piece`, since a stop can leave part of a piece
        // unread.
        bytes.remove_prefix(result.consumed);
        // Running out of bytes also ends the loop, with needMore; the test of a body that runs
        // until the close relies on this.
        if (result.stop != Stop::needMore || bytes.empty()) {
            fed.stop = result.stop;
            return fed;
        }
    }
}

TEST(HTTPMessageParser, ReadsAMessageWhateverPiecesItArrivesIn) {
    const std::string request =
        "POST /a%20b?q=1 HTTP/1.1\r\nHost: x\r\nX-Two: 1\r\nx-two: 2\r\nContent-Length: 5\r\n\r\nhello";
    const std::string chunked =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n";
    // Single bytes split every name, value and line end; 7 cuts at places unrelated to the lines.
    // The request's 81 bytes are more than the chunked response's 67, so the last size gives both
    // in one piece.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, request.size()}) {
        SCOPED_TRACE(piece);
        HTTPMessageParser parser(Kind::request, {});
        Fed fed = feed(parser, request, piece);
        ASSERT_EQ(fed.stop, Stop::end);
        EXPECT_EQ(fed.consumed, request.size());
        EXPECT_EQ(fed.body, "hello");
        EXPECT_EQ(parser.head().method, "POST");
        // The target is not decoded: %20 stays as it came.
        EXPECT_EQ(parser.head().target, "/a%20b?q=1");
        EXPECT_EQ(parser.head().bodyLength, std::optional<std::uint64_t>(5));
        // Two names that differ only in letter case stay two entries, in the order received and
        // with their own spelling.
        HTTPMessageParser::Headers expected = {
            {"Host", "x"}, {"X-Two", "1"}, {"x-two", "2"}, {"Content-Length", "5"}};
        EXPECT_EQ(parser.head().headers, expected);
        EXPECT_TRUE(parser.keepsAlive());

        HTTPMessageParser response(Kind::response, {});
        fed = feed(response, chunked, piece);
        ASSERT_EQ(fed.stop, Stop::end);
        // The pieces of 3 and 2 bytes arrive without the chunk sizes and line ends around them.
        EXPECT_EQ(fed.body, "abcde");
        EXPECT_EQ(response.head().status, 200);
        EXPECT_EQ(response.head().bodyLength, std::nullopt);
    }
}

// The head may be exactly as long as the limit, not a byte longer, whether
// it arrives at once or a byte at a time.
TEST(HTTPMessageParser, HeadLimitHoldsToTheByte) {
    const std::string start = "GET / HTTP/1.1\r\nX: ";
    const std::size_t limit = 256;
    for (std::size_t piece : {std::size_t{1}, std::size_t{1000}}) {
        for (std::size_t extra : {std::size_t{0}, std::size_t{1}}) {
            SCOPED_TRACE(testing::Message() << "piece " << piece << " extra " << extra);
            // The 4 is the closing "\r\n\r\n". The start has 19 bytes, so 233 letters make a head
            // of exactly 256, and one extra letter makes 257.
            std::string head = start + std::string(limit - start.size() - 4 + extra, 'a') + "\r\n\r\n";
            HTTPMessageParser parser(Kind::request, {limit});
            Fed fed = feed(parser, head, piece);
            EXPECT_EQ(fed.stop, extra == 0 ? Stop::end : Stop::headTooLarge);
            // Holds for the refused head too: given all 257 bytes at once, the parser still reads
            // no more than 256.
            EXPECT_LE(fed.consumed, limit);
        }
    }
}

TEST(HTTPMessageParser, StopsAtHeadsBeforeAnyBodyAndTakesPipelinedMessagesOneByOne) {
    const std::string first = "PUT /1 HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc";
    const std::string second = "GET /2 HTTP/1.1\r\nHost: x\r\n\r\n";
    // The second option is stopAtHeads.
    HTTPMessageParser parser(Kind::request, {65536, true});
    std::string body;
    parser.setBodyHandler([&body](std::string_view bytes) {
        body.append(bytes);
        return true;
    });
    const std::string both = first + second;
    std::string_view bytes = both;

    auto result = parser.parse(bytes);
    ASSERT_EQ(result.stop, Stop::head);
    // Of the first message's 50 bytes 47 are read; "abc" is still the caller's when it judges the
    // head.
    EXPECT_EQ(result.consumed, first.size() - 3);
    EXPECT_EQ(body, "");
    EXPECT_EQ(parser.head().target, "/1");
    bytes.remove_prefix(result.consumed);

    // This call is given "abc" and the whole second message, and must stop between them.
    result = parser.parse(bytes);
    ASSERT_EQ(result.stop, Stop::end);
    EXPECT_EQ(body, "abc");
    EXPECT_FALSE(parser.isInMessage());
    bytes.remove_prefix(result.consumed);
    ASSERT_EQ(bytes, second);

    // The same parser goes on without any reset by the caller; parse() clears what belonged to the
    // message that ended.
    result = parser.parse(bytes);
    ASSERT_EQ(result.stop, Stop::head);
    EXPECT_EQ(parser.head().target, "/2");
    // Without a body the head is the whole message, so nothing is left to read, yet the end has
    // not been told.
    EXPECT_EQ(result.consumed, second.size());
    // A message without a body ends on the next call, with no bytes at all.
    result = parser.parse("");
    EXPECT_EQ(result.stop, Stop::end);
    // The end is told once. Another empty call has no byte with which to begin a message.
    EXPECT_EQ(parser.parse("").stop, Stop::needMore);
}

TEST(HTTPMessageParser, ReadsNothingAfterAnUpgradeOrConnect) {
    for (const std::string head : {"GET /ws HTTP/1.1\r\nHost: x\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n\r\n",
                                   "CONNECT x:443 HTTP/1.1\r\nHost: x:443\r\n\r\n"}) {
        SCOPED_TRACE(head);
        HTTPMessageParser parser(Kind::request, {});
        const std::string after = "GET /next HTTP/1.1\r\nHost: x\r\n\r\n";
        // The next bytes come in the same call, so the count shows that reading stopped right at
        // the end of the head.
        auto result = parser.parse(head + after);
        ASSERT_EQ(result.stop, Stop::end);
        EXPECT_EQ(result.consumed, head.size());
        EXPECT_TRUE(parser.isUpgrade());
        // Later input is a well-formed request on purpose: it would give Stop::end if it were
        // parsed. Instead it is swallowed whole, however often it comes.
        for (int i = 0; i < 3; ++i) {
            result = parser.parse(after);
            EXPECT_EQ(result.stop, Stop::needMore);
            EXPECT_EQ(result.consumed, after.size());
        }
        // The head is still that of the switching message, not "/next". The target of CONNECT is a
        // host and port rather than a path.
        EXPECT_EQ(parser.head().target, head.starts_with("GET") ? "/ws" : "x:443");
    }
}

TEST(HTTPMessageParser, ResponsesSkipInterimAnswersAndHonourHEADAndTheClose) {
    struct Case {
        const char* name;
        std::string bytes;
        bool answersHEAD;
        bool closes;  // the peer closes after the bytes
        int status;
        std::string body;
    };
    // The first row expects 201 because the real answer's head replaces the interim one. The
    // second ends although none of its 99 declared bytes come. The third gives neither a length
    // nor chunks, so only the close can end it.
    const Case cases[] = {
        {"interim", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", false, false,
         201, "ok"},
        {"HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n", true, false, 200, ""},
        {"until close", "HTTP/1.1 200 OK\r\n\r\nall of it", false, true, 200, "all of it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HTTPMessageParser parser(Kind::response, {65536, false, c.answersHEAD});
        Fed fed = feed(parser, c.bytes, c.bytes.size());
        if (c.closes) {
            // All the bytes are read by now, but more body could still follow.
            EXPECT_EQ(fed.stop, Stop::needMore);
            fed.stop = parser.finish().stop;
        }
        EXPECT_EQ(fed.stop, Stop::end);
        EXPECT_EQ(parser.head().status, c.status);
        EXPECT_EQ(fed.body, c.body);
    }
}

TEST(HTTPMessageParser, RefusedBodiesAndMalformedBytesStopForGood) {
    HTTPMessageParser refusing(Kind::request, {});
    refusing.setBodyHandler([](std::string_view) { return false; });
    EXPECT_EQ(refusing.parse("POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc").stop, Stop::refused);
    // A good request changes nothing after a failure: needMore here comes with no byte read.
    EXPECT_EQ(refusing.parse("GET / HTTP/1.1\r\n\r\n").stop, Stop::needMore);

    HTTPMessageParser malformed(Kind::response, {});
    EXPECT_EQ(malformed.parse("SSH-2.0-x\r\n").stop, Stop::malformed);
    EXPECT_FALSE(malformed.errorName().empty());
    EXPECT_EQ(malformed.parse("HTTP/1.1 200 OK\r\n\r\n").stop, Stop::needMore);
    // Nor does the close turn a failed message into an ended one.
    EXPECT_EQ(malformed.finish().stop, Stop::needMore);
}

}  // namespace
}  // namespace pelorin
