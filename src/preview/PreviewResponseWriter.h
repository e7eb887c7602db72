#pragma once
// The wire form of a PreviewResponse: its head with the framing headers, and
// the framing of multipart/byteranges bodies. The connection streams the
// file content between these pieces.
#include "preview/PreviewHTTPHandler.h"
#include "preview/PreviewResponse.h"

#include <cstdint>
#include <optional>
#include <string>

namespace pelorin {

class PreviewResponseWriter {
  public:
    // Status line (in the request's HTTP version), the response's headers,
    // "Content-Length" where a body may follow, and "Connection" when the
    // connection closes after this answer (or stays open for HTTP/1.0).
    static std::string head(const PreviewResponse& response, const PreviewHTTPHandler::Request& request,
                            bool keepAlive);
    // head(), appended to `out`.
    static void appendHead(const PreviewResponse& response, const PreviewHTTPHandler::Request& request,
                           bool keepAlive, std::string& out);
    // Whether the status carries a body at all (not 1xx, 204 or 304).
    static bool statusAllowsBody(int status);
    // The bytes the body takes on the wire; for a multipart body the part
    // headers and closing delimiter included.
    static std::optional<std::uint64_t> bodyLength(const PreviewResponse& response);

    static std::string partHeader(const std::string& boundary, const std::string& contentType,
                                  const ByteRangeSet::Span& span, std::uint64_t totalLength);
    static std::string closingDelimiter(const std::string& boundary);
    // The response's connection must close after it ("Connection: close").
    static bool asksToClose(const PreviewResponse& response);
};

}  // namespace pelorin
