#pragma once
// The one answer value of the preview server: a status, its headers and a
// body that is either bytes in memory or file content to stream. Every
// response is made through the initialiser, which adds the headers that
// every preview answer carries.
#include "preview/ByteRangeSet.h"
#include "preview/OpenedFile.h"
#include "preview/SealedBytes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace pelorin {

class PreviewResponse {
  public:
    using Header = std::pair<std::string, std::string>;
    using Headers = std::vector<Header>;

    struct EmptyBody {
        // The length the head announces: 0, or for an answer to HEAD the
        // length of the body a GET would have (none when it is not known).
        std::optional<std::uint64_t> announcedLength = 0;
        friend bool operator==(const EmptyBody&, const EmptyBody&) = default;
    };
    // Bytes of the answer's own, or bytes shared with other answers (a page
    // from the injected-page cache), perhaps with a sealed copy of them to
    // send from.
    struct BytesBody {
        std::string bytes;
        std::shared_ptr<const std::string> shared;
        std::shared_ptr<const SealedBytes> sealed;
        std::string_view view() const { return shared ? std::string_view(*shared) : std::string_view(bytes); }
        friend bool operator==(const BytesBody& a, const BytesBody& b) { return a.view() == b.view(); }
    };
    // A file is sent from `opened` when the router opened it as it checked
    // the path, and opened by its path otherwise.
    struct WholeFileBody {
        std::string path;
        std::uint64_t length = 0;
        std::shared_ptr<const OpenedFile> opened = nullptr;
        friend bool operator==(const WholeFileBody& a, const WholeFileBody& b) {
            return a.path == b.path && a.length == b.length;
        }
    };
    // Without a boundary the set holds one span and the body is that span;
    // with one it is a multipart/byteranges body whose parts are labelled
    // with partContentType.
    struct FileRangesBody {
        std::string path;
        std::uint64_t length = 0;  // of the whole file
        ByteRangeSet ranges;
        std::optional<std::string> boundary;
        std::optional<std::string> partContentType;
        std::shared_ptr<const OpenedFile> opened = nullptr;
        friend bool operator==(const FileRangesBody& a, const FileRangesBody& b) {
            return a.path == b.path && a.length == b.length && a.ranges == b.ranges && a.boundary == b.boundary &&
                   a.partContentType == b.partContentType;
        }
    };
    using Body = std::variant<EmptyBody, BytesBody, WholeFileBody, FileRangesBody>;

    static constexpr std::string_view noCacheValue = "max-age=0, no-cache, no-store, must-revalidate";
    static constexpr std::string_view disableSTSValue = "max-age=0";

    // Starts with Cache-Control, Strict-Transport-Security and Accept-Ranges,
    // then Content-Type when given; an extra header replaces every standard
    // one of the same name (any case) and is appended in its order.
    PreviewResponse(int status, std::optional<std::string> contentType, Body body, Headers extraHeaders = {});

    int status() const { return status_; }
    const Headers& headers() const { return headers_; }
    const Body& body() const { return body_; }

    // The first value of the header, names compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
    // Replaces every header of the name with one of this value.
    void setHeader(std::string_view name, std::string value);
    void removeHeader(std::string_view name);

    // Body bytes for Content-Length; none for a multipart body, which the
    // writer frames itself.
    std::optional<std::uint64_t> contentLength() const;

    static PreviewResponse badRequest();
    static PreviewResponse file(std::string path, std::uint64_t length, std::string contentType,
                                std::shared_ptr<const OpenedFile> opened = nullptr);
    static PreviewResponse redirect(std::string target, bool permanent);
    static PreviewResponse singleRange(std::string path, std::uint64_t length, ByteRangeSet ranges,
                                       std::string contentType);
    static PreviewResponse multipartRanges(std::string path, std::uint64_t length, ByteRangeSet ranges,
                                           std::string partContentType);
    static PreviewResponse unsatisfiableRange(std::uint64_t length);
    // 413; asks for the connection to close.
    static PreviewResponse payloadTooLarge(std::uint64_t limit);
    // 421 with a short page: the request named a host that is not this
    // computer. Asks for the connection to close.
    static PreviewResponse misdirectedRequest();
    // A short plain-text answer ("404 Not Found") for the given status.
    static PreviewResponse plainStatus(int status, Headers extraHeaders = {});

    // "PelorinByteRanges." and 16 random lower-case letters and digits.
    static std::string makeMultipartBoundary();


  private:
    int status_;
    Headers headers_;
    Body body_;
};

}  // namespace pelorin
