#pragma once
// Tells a TLS client from a plain HTTP client by the first three bytes it
// sends, so that both can be served on one port.
#include <cstddef>
#include <optional>
#include <string_view>

namespace pelorin {

class SchemeSniffingHandler {
  public:
    enum class ClientProtocol { tls, plaintextHTTP };

    // A connection that has not sent three bytes within this time is closed.
    static constexpr int silenceTimeoutMilliseconds = 10000;
    static constexpr std::size_t openingLength = 3;

    // A TLS handshake record (22, 3, below 5) or an upper-case letter that
    // begins an HTTP method; nothing for anything else or fewer than 3 bytes.
    static std::optional<ClientProtocol> classify(std::string_view opening);
    static std::string_view name(ClientProtocol protocol);
};

}  // namespace pelorin
