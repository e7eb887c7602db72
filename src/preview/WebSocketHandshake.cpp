/*
 * Decides whether an HTTP request opens a WebSocket and produces the answer. judge() comes first:
 * only its verdict `upgrade` leads to switchingProtocols(), which reads the key again without
 * checking it, while another verdict goes to refusal(), whose response serialize() turns into
 * bytes. No state is kept between calls.
 */
#include "preview/WebSocketHandshake.h"

#include "platform/AsciiCase.h"
#include "platform/Base64.h"
#include "preview/PreviewResponseWriter.h"

#include <openssl/sha.h>

namespace pelorin {

namespace {

// The result is a view into the argument and must not outlive it.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

// The key is hashed as the text that was sent, not decoded, so a caller must trim it first.
std::string WebSocketHandshake::acceptValue(std::string_view key) {
    std::string input(key);
    input += acceptGUID;
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
    return base64Encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

// Compares whole list elements: "keep-alive, Upgrade" holds the token "upgrade", but "upgrades"
// does not.
bool WebSocketHandshake::headerHasToken(std::string_view value, std::string_view token) {
    while (!value.empty()) {
        auto comma = value.find(',');
        if (equalsIgnoringASCIICase(trimmed(value.substr(0, comma)), token)) return true;
        // Without this stop, npos + 1 would wrap to 0, nothing would be removed and the loop would
        // not end.
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

// The order of the checks picks the verdict: a request with both a wrong version and a bad key is
// reported as unsupportedVersion.
WebSocketHandshake::Verdict WebSocketHandshake::judge(const PreviewHTTPHandler::Request& request) {
    const bool atLeast11 =
        request.versionMajor > 1 || (request.versionMajor == 1 && request.versionMinor >= 1);
    auto upgrade = request.header("Upgrade");
    auto connection = request.header("Connection");
    if (request.method != "GET" || !atLeast11 || !upgrade || !headerHasToken(*upgrade, "websocket") ||
        !connection || !headerHasToken(*connection, "upgrade") || !request.body.empty())
        return Verdict::notAnUpgrade;
    auto version = request.header("Sec-WebSocket-Version");
    if (!version || trimmed(*version) != supportedVersion) return Verdict::unsupportedVersion;
    auto key = request.header("Sec-WebSocket-Key");
    if (!key) return Verdict::malformedKey;
    auto decoded = base64DecodeToString(trimmed(*key));
    if (!decoded || decoded->size() != 16) return Verdict::malformedKey;
    return Verdict::upgrade;
}

std::string WebSocketHandshake::switchingProtocols(const PreviewHTTPHandler::Request& request) {
    std::string out = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
    out += "Sec-WebSocket-Accept: ";
    // Trimmed as in judge(); a leftover space would change the hash, and the client would reject
    // the answer.
    out += acceptValue(trimmed(request.header("Sec-WebSocket-Key").value_or("")));
    out += "\r\n\r\n";
    return out;
}

PreviewResponse WebSocketHandshake::refusal(Verdict verdict) {
    auto response = PreviewResponse::badRequest();
    if (verdict == Verdict::unsupportedVersion)
        response.setHeader("Sec-WebSocket-Version", std::string(supportedVersion));
    return response;
}

PreviewResponse WebSocketHandshake::forbiddenOrigin() { return PreviewResponse::plainStatus(403); }

std::string WebSocketHandshake::serialize(const PreviewResponse& response,
                                          const PreviewHTTPHandler::Request& request) {
    std::string out = PreviewResponseWriter::head(response, request, false);
    // Only a body held as bytes is appended; with another kind, the result is the head alone.
    if (auto* body = std::get_if<PreviewResponse::BytesBody>(&response.body())) out += body->bytes;
    return out;
}

}  // namespace pelorin
