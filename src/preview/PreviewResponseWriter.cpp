/*
 * Turns a PreviewResponse into the text that frames it on the wire. appendHead() writes the status
 * line and headers and takes the length from bodyLength(), which for multipart bodies adds up the
 * very strings partHeader() and closingDelimiter() return. Whoever streams the body must send
 * those same strings, or the announced length is wrong. The functions keep no state between calls.
 */
#include "preview/PreviewResponseWriter.h"

#include "platform/AsciiCase.h"
#include "platform/HTTPReasonPhrase.h"

#include <charconv>

namespace pelorin {

bool PreviewResponseWriter::statusAllowsBody(int status) {
    return !(status < 200 || status == 204 || status == 304);
}

std::optional<std::uint64_t> PreviewResponseWriter::bodyLength(const PreviewResponse& response) {
    if (auto length = response.contentLength()) return length;
    const auto* ranges = std::get_if<PreviewResponse::FileRangesBody>(&response.body());
    if (!ranges || !ranges->boundary) return std::nullopt;
    std::uint64_t total = 0;
    // The fallback type must match the one used when the parts are sent, since its length counts
    // in the total.
    const std::string type = ranges->partContentType.value_or("text/plain");
    // With a 34-character boundary and "text/plain", the spans 0-0 and 5-5 of a 100-byte file take
    // 98 + 1 bytes each, and the closing delimiter 42: 240 in all.
    for (const auto& span : ranges->ranges.spans())
        total += partHeader(*ranges->boundary, type, span, ranges->length).size() + span.length;
    return total + closingDelimiter(*ranges->boundary).size();
}

bool PreviewResponseWriter::asksToClose(const PreviewResponse& response) {
    auto connection = response.header("Connection");
    return connection && equalsIgnoringASCIICase(*connection, "close");
}

std::string PreviewResponseWriter::head(const PreviewResponse& response,
                                        const PreviewHTTPHandler::Request& request, bool keepAlive) {
    std::string out;
    appendHead(response, request, keepAlive, out);
    return out;
}

void PreviewResponseWriter::appendHead(const PreviewResponse& response, const PreviewHTTPHandler::Request& request,
                                       bool keepAlive, std::string& out) {
    const bool http10 = request.versionMajor == 1 && request.versionMinor == 0;
    // An estimate that spares reallocations: 64 for the status line and framing headers, 4 per
    // header for ": " and the line end.
    std::size_t size = 64;
    for (const auto& [name, value] : response.headers()) size += name.size() + value.size() + 4;
    out.reserve(out.size() + size);
    out += http10 ? "HTTP/1.0 " : "HTTP/1.1 ";
    // The largest 64-bit value has 20 digits, so the conversion always fits and `ec` needs no
    // check.
    char number[24];
    auto appendNumber = [&out, &number](std::uint64_t value) {
        auto [end, ec] = std::to_chars(number, number + sizeof number, value);
        out.append(number, end);
    };
    appendNumber(static_cast<std::uint64_t>(response.status()));
    out += ' ';
    out += httpReasonPhrase(response.status());
    out += "\r\n";
    for (const auto& [name, value] : response.headers()) {
        // These describe the framing, which is decided below from the body and `keepAlive`; copied
        // as well, they could appear twice or contradict it.
        if (equalsIgnoringASCIICase(name, "Content-Length") || equalsIgnoringASCIICase(name, "Connection") ||
            equalsIgnoringASCIICase(name, "Transfer-Encoding"))
            continue;
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
    if (statusAllowsBody(response.status())) {
        // The request's method plays no part, so an answer to HEAD announces a length too.
        if (auto length = bodyLength(response)) {
            out += "Content-Length: ";
            appendNumber(*length);
            out += "\r\n";
        }
    }
    // HTTP/1.1 connections stay open unless told otherwise, while HTTP/1.0 ones close unless told
    // to stay.
    if (!keepAlive)
        out += "Connection: close\r\n";
    else if (http10)
        out += "Connection: keep-alive\r\n";
    out += "\r\n";
}

std::string PreviewResponseWriter::partHeader(const std::string& boundary, const std::string& contentType,
                                              const ByteRangeSet::Span& span, std::uint64_t totalLength) {
    // The leading line break ends the previous part's content, so the caller adds nothing between
    // parts.
    return "\r\n--" + boundary + "\r\nContent-Type: " + contentType + "\r\nContent-Range: bytes " +
           std::to_string(span.start) + "-" + std::to_string(span.endInclusive()) + "/" +
           std::to_string(totalLength) + "\r\n\r\n";
}

std::string PreviewResponseWriter::closingDelimiter(const std::string& boundary) {
    return "\r\n--" + boundary + "--\r\n";
}

}  // namespace pelorin
