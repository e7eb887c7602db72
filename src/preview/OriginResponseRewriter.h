#pragma once
// Makes pages of the project's own web server work under the preview's
// address: prepares the headers of the forwarded request, and rewrites the
// answer's headers, cookies, Content-Security-Policy, redirects and the
// server's addresses inside text bodies, inserting the refresh preamble into
// them. A redirect back to the requested page becomes a server page. A body
// the server compressed is decompressed before it is rewritten; one that
// cannot be decompressed is relayed untouched with its encoding.
#include "preview/ExternalServerAddress.h"
#include "preview/PreviewResponse.h"
#include "preview/PreviewServerSnapshot.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

class OriginResponseRewriter {
  public:
    static constexpr std::array<std::string_view, 9> hopByHopHeaders = {
        "Transfer-Encoding", "Content-Length", "Connection",         "Keep-Alive",         "TE",
        "Trailer",           "Upgrade",        "Proxy-Authenticate", "Proxy-Authorization"};

    struct Substitution {
        enum class Boundary { none, authority, pathSegment };
        std::string needle;  // lower case
        std::string replacement;
        Boundary boundary = Boundary::none;
        bool needsPrecedingDelimiter = false;
    };

    OriginResponseRewriter(PreviewServerSnapshot snapshot, ExternalServerAddress address,
                           std::string originalHost, std::string requestMethod, std::string requestTarget);

    // The address under which the browser sees the site.
    std::string browserAddress() const;
    const std::vector<Substitution>& substitutions() const { return substitutions_; }

    PreviewResponse::Headers requestHeaders(PreviewResponse::Headers headers) const;
    // `body` absent when the server sent none.
    PreviewResponse response(int status, PreviewResponse::Headers headers,
                             std::optional<std::string> body) const;

    std::string rewrittenContentSecurityPolicy(std::string_view policy) const;
    std::string rewrittenAddresses(std::string_view bytes) const;
    std::string rewrittenCookie(std::string_view cookie) const;
    bool isSelfReferential(std::string_view location) const;
    PreviewResponse redirectLoopPage(std::string_view origin) const;

    // gzip, x-gzip or deflate bodies inflated, identity as it is; absent for
    // other encodings or corrupt data. At most `limit` bytes come out.
    static std::optional<std::string> decoded(std::string_view encoding, std::string_view body,
                                              std::size_t limit);

  private:
    std::string rewrittenBody(std::string_view body) const;

    PreviewServerSnapshot snapshot_;
    ExternalServerAddress address_;
    std::string originalHost_;
    std::string requestMethod_;
    std::string requestTarget_;
    std::vector<Substitution> substitutions_;
    std::array<bool, 256> needleOpenings_{};
};

}  // namespace pelorin
