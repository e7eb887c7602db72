/*
 * Checks the handshake on requests built in memory, without a connection. A table pairs requests
 * with the verdict expected of judge(), and the full answer to one accepted row is then compared
 * byte for byte.
 */
#include "preview/WebSocketHandshake.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

using Verdict = WebSocketHandshake::Verdict;

// Sets only the minor version and leaves the major one at the default of Request. The table needs
// that default to be 1, so that minor 0 falls below HTTP/1.1 and minor 1 does not.
PreviewHTTPHandler::Request request(PreviewResponse::Headers headers, std::string method = "GET",
                                    int minor = 1) {
    PreviewHTTPHandler::Request r;
    r.method = std::move(method);
    r.target = "/";
    r.versionMinor = minor;
    r.headers = std::move(headers);
    return r;
}

TEST(WebSocketHandshakeTest, JudgesOpeningHandshakesAsBrowsersSendThem) {
    // 24 base64 characters, two of them padding, stand for 16 bytes, the size judge() requires.
    // The accept value expected at the end belongs to this key.
    const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
    struct Case {
        const char* what;
        PreviewHTTPHandler::Request request;
        Verdict verdict;
    };
    // Each refused row departs from a valid request in one respect, so its verdict shows which
    // check caught it. The Firefox row covers a token inside a list, mixed case and a space before
    // the key; the lower-case row needs header() to find names in any case. A missing version
    // counts as an unsupported one, not as a malformed request.
    const std::vector<Case> cases = {
        {"Chromium",
         request({{"Upgrade", "websocket"},
                  {"Connection", "Upgrade"},
                  {"Sec-WebSocket-Key", key},
                  {"Sec-WebSocket-Version", "13"}}),
         Verdict::upgrade},
        {"Firefox",
         request({{"Connection", "keep-alive, Upgrade"},
                  {"Upgrade", "WebSocket"},
                  {"Sec-WebSocket-Key", " " + key},
                  {"Sec-WebSocket-Version", "13"}}),
         Verdict::upgrade},
        {"lower-case names",
         request({{"upgrade", "websocket"},
                  {"connection", "upgrade"},
                  {"sec-websocket-key", key},
                  {"sec-websocket-version", "13"}}),
         Verdict::upgrade},
        {"no Upgrade",
         request({{"Connection", "Upgrade"}, {"Sec-WebSocket-Key", key}, {"Sec-WebSocket-Version", "13"}}),
         Verdict::notAnUpgrade},
        {"Connection without upgrade",
         request({{"Upgrade", "websocket"},
                  {"Connection", "keep-alive"},
                  {"Sec-WebSocket-Key", key},
                  {"Sec-WebSocket-Version", "13"}}),
         Verdict::notAnUpgrade},
        {"Connection naming upgrades",
         request({{"Upgrade", "websocket"},
                  {"Connection", "upgrades"},
                  {"Sec-WebSocket-Key", key},
                  {"Sec-WebSocket-Version", "13"}}),
         Verdict::notAnUpgrade},
        {"POST",
         request({{"Upgrade", "websocket"},
                  {"Connection", "Upgrade"},
                  {"Sec-WebSocket-Key", key},
                  {"Sec-WebSocket-Version", "13"}},
                 "POST"),
         Verdict::notAnUpgrade},
        {"HTTP/1.0",
         request({{"Upgrade", "websocket"},
                  {"Connection", "Upgrade"},
                  {"Sec-WebSocket-Key", key},
                  {"Sec-WebSocket-Version", "13"}},
                 "GET", 0),
         Verdict::notAnUpgrade},
        {"version 8",
         request({{"Upgrade", "websocket"},
                  {"Connection", "Upgrade"},
                  {"Sec-WebSocket-Key", key},
                  {"Sec-WebSocket-Version", "8"}}),
         Verdict::unsupportedVersion},
        {"no version",
         request({{"Upgrade", "websocket"}, {"Connection", "Upgrade"}, {"Sec-WebSocket-Key", key}}),
         Verdict::unsupportedVersion},
        {"no key",
         request({{"Upgrade", "websocket"}, {"Connection", "Upgrade"}, {"Sec-WebSocket-Version", "13"}}),
         Verdict::malformedKey},
        {"a key not in base64",
         request({{"Upgrade", "websocket"},
                  {"Connection", "Upgrade"},
                  {"Sec-WebSocket-Key", "not base64 at all!!"},
                  {"Sec-WebSocket-Version", "13"}}),
         Verdict::malformedKey},
    };
    // EXPECT_EQ does not end the test, so one wrong verdict does not hide the rows after it, and
    // `what` names the row that failed.
    for (const auto& c : cases) EXPECT_EQ(WebSocketHandshake::judge(c.request), c.verdict) << c.what;

    // Index 1 is the Firefox row, chosen by position, so a row inserted before it would change the
    // request used here. Its key has a leading space, and the expected value comes out only if
    // that space is removed before hashing.
    auto accepted = WebSocketHandshake::switchingProtocols(cases[1].request);
    EXPECT_EQ(accepted,
              "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
}

}  // namespace
}  // namespace pelorin
