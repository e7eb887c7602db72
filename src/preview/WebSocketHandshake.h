#pragma once
// The opening handshake of a WebSocket connection (RFC 6455) on the server
// side, without I/O: whether a request read from the connection asks for an
// upgrade, and the bytes of the answer, either "101 Switching Protocols" or
// an HTTP refusal after which the connection closes.
#include "preview/PreviewHTTPHandler.h"
#include "preview/PreviewResponse.h"

#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

class WebSocketHandshake {
  public:
    static constexpr std::string_view acceptGUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    static constexpr std::string_view supportedVersion = "13";

    enum class Verdict {
        upgrade,             // a well-formed opening handshake
        notAnUpgrade,        // any other request: 400
        unsupportedVersion,  // another protocol version: 400 naming ours
        malformedKey,        // no key, or not 16 bytes in base64: 400
    };

    // Sec-WebSocket-Accept for a Sec-WebSocket-Key: base64 of the SHA-1 of
    // the key followed by the protocol's GUID.
    static std::string acceptValue(std::string_view key);

    static Verdict judge(const PreviewHTTPHandler::Request& request);

    // The answer to a request judged `upgrade`.
    static std::string switchingProtocols(const PreviewHTTPHandler::Request& request);
    // The refusal for a verdict other than `upgrade`.
    static PreviewResponse refusal(Verdict verdict);
    // The refusal of an upgrade from an origin that may not connect.
    static PreviewResponse forbiddenOrigin();
    // Head and body of a refusal, with "Connection: close".
    static std::string serialize(const PreviewResponse& response, const PreviewHTTPHandler::Request& request);

    // Whether a comma-separated header value holds the token (any case).
    static bool headerHasToken(std::string_view value, std::string_view token);
};

}  // namespace pelorin
