/*
 * Builds the preview server's answers as plain values: a status, an ordered header list and one of
 * four body kinds. The static factories choose status, headers and body and pass them to the
 * constructor, which puts the standard headers first and lets the caller's own replace them.
 * Nothing is sent or opened here; a file body holds only a path, a measured length and perhaps an
 * open file, so contentLength() answers without touching the disk. A boundary in a FileRangesBody
 * is what tells a multipart answer from a single range.
 */
#include "preview/PreviewResponse.h"

#include "platform/AsciiCase.h"
#include "platform/HTTPReasonPhrase.h"

#include <openssl/rand.h>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace pelorin {

PreviewResponse::PreviewResponse(int status, std::optional<std::string> contentType, Body body,
                                 Headers extraHeaders)
    : status_(status), body_(std::move(body)) {
    // Room for the standard headers and the extra ones, and for the few an
    // answer gets on its way out (Vary, Access-Control-Allow-Origin).
    headers_.reserve(6 + extraHeaders.size());
    headers_.emplace_back("Cache-Control", std::string(noCacheValue));
    headers_.emplace_back("Strict-Transport-Security", std::string(disableSTSValue));
    headers_.emplace_back("Accept-Ranges", "bytes");
    if (contentType) headers_.emplace_back("Content-Type", std::move(*contentType));
    // With no extra headers there is nothing to replace, so the set of lower-cased names is not
    // built.
    if (extraHeaders.empty()) return;
    std::set<std::string> replaced;
    for (const auto& header : extraHeaders) replaced.insert(asciiLowercased(header.first));
    // The standard headers are erased before the extra ones are appended. In the other order the
    // extra ones would be erased too, and two extra headers of one name are both kept this way.
    std::erase_if(headers_,
                  [&](const Header& header) { return replaced.contains(asciiLowercased(header.first)); });
    for (auto& header : extraHeaders) headers_.push_back(std::move(header));
}

std::optional<std::string> PreviewResponse::header(std::string_view name) const {
    for (const auto& header : headers_)
        if (equalsIgnoringASCIICase(header.first, name)) return header.second;
    return std::nullopt;
}

void PreviewResponse::removeHeader(std::string_view name) {
    std::erase_if(headers_,
                  [&](const Header& header) { return equalsIgnoringASCIICase(header.first, name); });
}

void PreviewResponse::setHeader(std::string_view name, std::string value) {
    // The header moves to the end of the list even when it was there before. The name is copied
    // only after the removal, so it must not view a string inside headers_.
    removeHeader(name);
    headers_.emplace_back(std::string(name), std::move(value));
}

std::optional<std::uint64_t> PreviewResponse::contentLength() const {
    // One overload for each alternative of Body: a new body kind does not compile until its length
    // is decided here.
    struct Visitor {
        std::optional<std::uint64_t> operator()(const EmptyBody& b) const { return b.announcedLength; }
        std::optional<std::uint64_t> operator()(const BytesBody& b) const { return b.view().size(); }
        std::optional<std::uint64_t> operator()(const WholeFileBody& b) const { return b.length; }
        std::optional<std::uint64_t> operator()(const FileRangesBody& b) const {
            // Several parts have framing around them that this class does not measure, and an
            // empty set has no span to take a length from.
            if (b.boundary || b.ranges.spans().empty()) return std::nullopt;
            return b.ranges.spans().front().length;
        }
    };
    return std::visit(Visitor{}, body_);
}

PreviewResponse PreviewResponse::badRequest() {
    return PreviewResponse(400, "text/plain; charset=utf-8", BytesBody{"400 Bad Request"});
}

PreviewResponse PreviewResponse::file(std::string path, std::uint64_t length, std::string contentType,
                                      std::shared_ptr<const OpenedFile> opened) {
    return PreviewResponse(200, std::move(contentType), WholeFileBody{std::move(path), length, std::move(opened)});
}

PreviewResponse PreviewResponse::redirect(std::string target, bool permanent) {
    // 308 and 307 make the client repeat the request with the same method and body, which 301 and
    // 302 do not guarantee.
    return PreviewResponse(permanent ? 308 : 307, std::nullopt, EmptyBody{},
                           {{"Location", std::move(target)}});
}

PreviewResponse PreviewResponse::singleRange(std::string path, std::uint64_t length, ByteRangeSet ranges,
                                             std::string contentType) {
    // front() on an empty set would be undefined, so a range with no bytes in the file becomes a
    // 416 here.
    if (ranges.spans().empty()) return unsatisfiableRange(length);
    const auto& span = ranges.spans().front();
    // The text is built before `ranges` is moved into the body, because `span` refers into it. A
    // span of 5 bytes from 10 in a file of 100 gives "bytes 10-14/100": the end is inclusive.
    std::string contentRange = "bytes " + std::to_string(span.start) + "-" +
                               std::to_string(span.endInclusive()) + "/" + std::to_string(length);
    return PreviewResponse(
        206, std::move(contentType),
        FileRangesBody{std::move(path), length, std::move(ranges), std::nullopt, std::nullopt},
        {{"Content-Range", std::move(contentRange)}});
}

PreviewResponse PreviewResponse::multipartRanges(std::string path, std::uint64_t length, ByteRangeSet ranges,
                                                 std::string partContentType) {
    std::string boundary = makeMultipartBoundary();
    // Copies the boundary into the header value before it is moved into the body; both must be
    // identical for the client to find the parts.
    std::string contentType = "multipart/byteranges; boundary=" + boundary;
    return PreviewResponse(206, std::move(contentType),
                           FileRangesBody{std::move(path), length, std::move(ranges), std::move(boundary),
                                          std::move(partContentType)});
}

PreviewResponse PreviewResponse::unsatisfiableRange(std::uint64_t length) {
    // The "*" stands in place of a range, and the length after it tells the client what it could
    // ask for.
    return PreviewResponse(416, std::nullopt, EmptyBody{},
                           {{"Content-Range", "bytes */" + std::to_string(length)}});
}

PreviewResponse PreviewResponse::payloadTooLarge(std::uint64_t limit) {
    // The division drops any remainder: 1048576000 reads as 1000 MB, 1572864 as 1 MB.
    std::string text = "413 Payload Too Large. Pelorin's Preview Server accepts a request body of up to " +
                       std::to_string(limit / 1048576) + " MB.";
    // The writer does not copy this header out; asksToClose() reads it, and the connection then
    // closes after the answer.
    return PreviewResponse(413, "text/plain; charset=utf-8", BytesBody{std::move(text)},
                           {{"Connection", "close"}});
}

PreviewResponse PreviewResponse::misdirectedRequest() {
    std::string page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>421 Misdirected Request</title></head>"
        "<body><h1>Misdirected Request</h1><p>Pelorin's preview server answers only addresses of this "
        "computer: an IP address, localhost, or the computer's own name or .local name. This request named "
        "another host, so it was refused: otherwise any web site could reach the preview through a name "
        "that points here.</p><p>Open the preview at the address Pelorin gives for it.</p></body></html>\n";
    return PreviewResponse(421, "text/html; charset=utf-8", BytesBody{std::move(page)},
                           {{"Connection", "close"}});
}

PreviewResponse PreviewResponse::plainStatus(int status, Headers extraHeaders) {
    std::string text = std::to_string(status) + " " + std::string(httpReasonPhrase(status));
    return PreviewResponse(status, "text/plain; charset=utf-8", BytesBody{std::move(text)},
                           std::move(extraHeaders));
}

std::string PreviewResponse::makeMultipartBoundary() {
    static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    // 252 is the largest multiple of 36 below 256: bytes above it are drawn
    // again, so every character is equally likely.
    std::string out = "PelorinByteRanges.";
    // The prefix has 18 characters, so 34 leaves 16 random ones. A round draws 32 bytes, and a
    // second is needed only when more than 16 of them are rejected.
    while (out.size() < 34) {
        unsigned char bytes[32];
        if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("the system random source failed");
        for (unsigned char b : bytes) {
            // Kept, the bytes 252 to 255 would map to 'a' to 'd' and make those four likelier than
            // the rest.
            if (b >= 252) continue;
            out.push_back(alphabet[b % 36]);
            if (out.size() == 34) break;
        }
    }
    return out;
}

}  // namespace pelorin
