/*
 * Decides from the first bytes of a connection which protocol the client speaks, without consuming
 * or keeping them.
 */
#include "preview/SchemeSniffingHandler.h"

namespace pelorin {

std::optional<SchemeSniffingHandler::ClientProtocol> SchemeSniffingHandler::classify(
    std::string_view opening) {
    if (opening.size() < openingLength) return std::nullopt;
    // Where char is signed, a byte above 127 would be negative and pass the "below 5" test.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(opening[i]); };
    if (byte(0) == 22 && byte(1) == 3 && byte(2) < 5) return ClientProtocol::tls;
    if (byte(0) >= 'A' && byte(0) <= 'Z') return ClientProtocol::plaintextHTTP;
    return std::nullopt;
}

std::string_view SchemeSniffingHandler::name(ClientProtocol protocol) {
    return protocol == ClientProtocol::tls ? "tls" : "plaintextHTTP";
}

}  // namespace pelorin
