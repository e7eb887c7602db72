/*
 * Drives the handler with plain strings and no socket: bytes go in through receive(), and the kind
 * of each step from next() is checked. The first tests leave heads unannounced, so a request comes
 * out whole with its body inside. The later body test announces them and chooses the body's fate
 * at each head. Refusals are checked by status, and the host rules directly through isValidHost().
 */
#include "preview/PreviewHTTPHandler.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

using Kind = PreviewHTTPHandler::Step::Kind;

// Both requests arrive in one call, yet the second must wait for its own next(). Its "Connection:
// close" only clears keepAlive; the handler itself then asks for more instead of refusing.
TEST(PreviewHTTPHandler, HandsOutPipelinedRequestsOneAtATime) {
    PreviewHTTPHandler handler;
    handler.receive(
        "GET /a HTTP/1.1\r\nHost: x\r\n\r\nGET /b HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    auto first = handler.next();
    ASSERT_EQ(first.kind, Kind::request);
    EXPECT_EQ(first.request->target, "/a");
    EXPECT_TRUE(first.request->keepAlive);
    auto second = handler.next();
    ASSERT_EQ(second.kind, Kind::request);
    EXPECT_EQ(second.request->target, "/b");
    EXPECT_FALSE(second.request->keepAlive);
    EXPECT_EQ(handler.next().kind, Kind::needMore);
}

TEST(PreviewHTTPHandler, HandsOutNothingAfterAnUpgradeRequest) {
    // Behind the first head come bytes that are no HTTP request, behind the second a well-formed
    // one. Neither may be parsed: the first would lead to a refusal, the second to a request meant
    // for the other side of the tunnel.
    const char* upgrades[] = {
        "GET /livereload HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n"
        "\x81\x85\x01\x02\x03\x04hello",
        "CONNECT x:443 HTTP/1.1\r\nHost: x:443\r\n\r\nGET / HTTP/1.1\r\nHost: x\r\n\r\n",
    };
    for (const char* bytes : upgrades) {
        PreviewHTTPHandler handler;
        handler.receive(bytes);
        auto step = handler.next();
        ASSERT_EQ(step.kind, Kind::request) << bytes;
        EXPECT_FALSE(step.request->keepAlive) << bytes;
        EXPECT_EQ(handler.next().kind, Kind::needMore) << bytes;
        // Bytes that come after the upgrade are dropped by receive() itself, a different path from
        // those queued along with the head.
        handler.receive("GET /again HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(handler.next().kind, Kind::needMore) << bytes;
    }
}

TEST(PreviewHTTPHandler, AssemblesRequestsArrivingByteByByte) {
    PreviewHTTPHandler handler;
    std::string request = "POST /form HTTP/1.1\r\nHost: localhost:5757\r\nContent-Length: 5\r\n\r\nhello";
    // Stops one byte short of the end, so every prefix of the request must give needMore. That
    // includes the moment the head is complete, because heads are not announced here.
    for (std::size_t i = 0; i + 1 < request.size(); ++i) {
        handler.receive(request.substr(i, 1));
        ASSERT_EQ(handler.next().kind, Kind::needMore) << i;
    }
    handler.receive(request.substr(request.size() - 1));
    auto step = handler.next();
    ASSERT_EQ(step.kind, Kind::request);
    EXPECT_EQ(step.request->method, "POST");
    EXPECT_EQ(step.request->body, "hello");
    EXPECT_EQ(step.request->header("host"), "localhost:5757");
}

// Neither request has a Host header, which checkHead() lets pass for HTTP/1.0.
TEST(PreviewHTTPHandler, HttpOneZeroClosesUnlessKeptAlive) {
    PreviewHTTPHandler plain;
    plain.receive("GET / HTTP/1.0\r\n\r\n");
    auto step = plain.next();
    ASSERT_EQ(step.kind, Kind::request);
    EXPECT_FALSE(step.request->keepAlive);
    PreviewHTTPHandler kept;
    kept.receive("GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_TRUE(kept.next().request->keepAlive);
}

TEST(PreviewHTTPHandler, RefusesBadHeadsAtOnce) {
    struct Case {
        std::string bytes;
        int status;
    };
    // The first Content-Length is one more than maximumRequestBodySize, so checkHead() answers
    // 413. The far longer number gives 400 because the parser rejects it before checkHead() sees
    // it. The two heads of over 70000 bytes break the limit of 65536, once through the target and
    // once through a header, and both give 431.
    const Case cases[] = {
        {"GET / HTTP/1.1\r\n\r\n", 400},                        // no Host
        {"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},  // two
        {"GET / HTTP/1.1\r\nHost: evil.com/x\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: a b\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: a:99999\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: <script>\r\n\r\n", 400},
        {"NONSENSE\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 1048576001\r\n\r\n", 413},
        {"GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 99999999999999999999999\r\n\r\n", 400},
        {"PUT / HTTP/1.1\r\nHost: a\r\nExpect: something\r\nContent-Length: 3\r\n\r\n", 417},
        {"GET /" + std::string(70000, 'a') + " HTTP/1.1\r\nHost: a\r\n\r\n", 431},
        {"GET / HTTP/1.1\r\nHost: a\r\nX: " + std::string(70000, 'b') + "\r\n\r\n", 431},
    };
    for (const auto& c : cases) {
        PreviewHTTPHandler handler;
        handler.receive(c.bytes);
        auto step = handler.next();
        ASSERT_EQ(step.kind, Kind::refuse) << c.bytes.substr(0, 80);
        EXPECT_EQ(step.response->status(), c.status) << c.bytes.substr(0, 80);
        EXPECT_EQ(step.response->header("Connection"), "close");
        EXPECT_EQ(handler.next().kind, Kind::refuse);  // and stays refused
    }
}

TEST(PreviewHTTPHandler, RefusesAnOversizedBodyAsItArrives) {
    PreviewHTTPHandler handler(10);
    // A chunked body declares no length, so only the count in takeBody() can catch it: 8 bytes fit
    // the limit of 10, and the second chunk would make 16.
    handler.receive("POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n12345678\r\n");
    EXPECT_EQ(handler.next().kind, Kind::needMore);
    handler.receive("8\r\n12345678\r\n");
    auto step = handler.next();
    ASSERT_EQ(step.kind, Kind::refuse);
    EXPECT_EQ(step.response->status(), 413);

    // A body of exactly the limit is accepted, both by its declared length and by the count.
    PreviewHTTPHandler exact(10);
    exact.receive("POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 10\r\n\r\n0123456789");
    EXPECT_EQ(exact.next().kind, Kind::request);
}

TEST(PreviewHTTPHandler, AsksForTheBodyWithOneHundredContinue) {
    PreviewHTTPHandler handler;
    handler.receive("PUT /x HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n");
    // Nothing is queued behind the head, so the client is taken to be waiting. The go-ahead is
    // given once; the next call asks for bytes.
    EXPECT_EQ(handler.next().kind, Kind::sendContinue);
    EXPECT_EQ(handler.next().kind, Kind::needMore);
    handler.receive("abc");
    auto step = handler.next();
    ASSERT_EQ(step.kind, Kind::request);
    EXPECT_EQ(step.request->body, "abc");

    // The declared 3 bytes exceed the limit of 2, and the head is checked first, so the client
    // gets 413 and is never told to send the body.
    PreviewHTTPHandler tooLarge(2);
    tooLarge.receive("PUT /x HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n");
    EXPECT_EQ(tooLarge.next().response->status(), 413);
}

TEST(PreviewHTTPHandler, DecidesAtEachHeadWhatBecomesOfTheBody) {
    // Two pipelined requests, a body of 10 bytes and a chunked one of 6.
    const std::string bytes =
        "POST /a HTTP/1.1\r\nHost: a\r\nContent-Length: 10\r\n\r\n0123456789"
        "PUT /b HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n3\r\ndef\r\n0\r\n\r\n";
    struct Case {
        PreviewHTTPHandler::Body body;
        std::size_t feed;  // bytes at a time
        std::string passed;
    };
    // Feeding everything at once and feeding single bytes must give the same result. The bar in
    // `passed` marks the end of the first request, so it also shows that no body byte came after
    // its own request or in the wrong one.
    const Case cases[] = {
        {PreviewHTTPHandler::Body::drop, bytes.size(), ""},
        {PreviewHTTPHandler::Body::drop, 1, ""},
        {PreviewHTTPHandler::Body::pass, bytes.size(), "0123456789|abcdef"},
        {PreviewHTTPHandler::Body::pass, 1, "0123456789|abcdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feed);
        PreviewHTTPHandler handler;
        handler.announceHeads();
        std::size_t fed = 0;
        std::vector<std::string> heads;
        std::vector<std::optional<std::uint64_t>> lengths;
        std::string passed;
        int requests = 0;
        while (requests < 2) {
            auto step = handler.next();
            switch (step.kind) {
                case Kind::needMore:
                    // Ends the test if the handler asks for more than the input holds; otherwise
                    // the loop would never finish.
                    ASSERT_LT(fed, bytes.size());
                    handler.receive(bytes.substr(fed, c.feed));
                    fed += c.feed;
                    break;
                case Kind::head:
                    heads.push_back(step.request->target);
                    lengths.push_back(step.request->bodyLength);
                    handler.setBody(c.body);
                    break;
                case Kind::body:
                    passed += step.bytes;
                    break;
                case Kind::request:
                    EXPECT_EQ(step.request->body, "");  // never held in the request
                    if (++requests == 1) passed += "|";
                    break;
                default:
                    FAIL() << static_cast<int>(step.kind);
            }
        }
        EXPECT_EQ(heads, (std::vector<std::string>{"/a", "/b"}));
        // The chunked request has no length in its head, which must stay distinct from a length of
        // 0.
        EXPECT_EQ(lengths, (std::vector<std::optional<std::uint64_t>>{10, std::nullopt}));
        // With a dropped body only the bar between the two requests is left.
        EXPECT_EQ(passed, c.passed.empty() ? "|" : c.passed);
    }

    // The limit holds for a body that is dropped or passed on.
    for (auto body : {PreviewHTTPHandler::Body::drop, PreviewHTTPHandler::Body::pass}) {
        PreviewHTTPHandler handler(10);
        handler.announceHeads();
        handler.receive("POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n");
        ASSERT_EQ(handler.next().kind, Kind::head);
        handler.setBody(body);
        // The two chunks total 16 bytes against a limit of 10. takeBody() counts before it looks
        // at the body's fate, so dropping does not get round the limit. When passing on, `body`
        // steps may come before the refusal, and the loop below skips them.
        handler.receive("8\r\n12345678\r\n8\r\n12345678\r\n");
        auto step = handler.next();
        while (step.kind == Kind::body) step = handler.next();
        ASSERT_EQ(step.kind, Kind::refuse);
        EXPECT_EQ(step.response->status(), 413);
    }
}

TEST(PreviewHTTPHandler, AcceptsTheHostsBrowsersSend) {
    for (const char* host : {"localhost", "localhost:5757", "127.0.0.1:5757", "mac.local", "[::1]:5757",
                             "[fe80::1]", "my-host_1.example"})
        EXPECT_TRUE(PreviewHTTPHandler::isValidHost(host)) << host;
    // These cover an empty name, an empty or non-numeric port, a bracket left open or followed by
    // something other than a port, and characters outside the allowed set. A line break matters
    // most, since the value is echoed into redirect headers.
    for (const char* host : {"", ":80", "a:", "a:b", "[::1", "[::1]x", "a@b", "a/b", "a\r\nb", "a b", "[zz]"})
        EXPECT_FALSE(PreviewHTTPHandler::isValidHost(host)) << host;
}

}  // namespace
}  // namespace pelorin
