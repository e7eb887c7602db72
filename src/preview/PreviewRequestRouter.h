#pragma once
// Decides the answer to one preview request from one snapshot and the file
// system: a file, a byte range, a redirect, a CORS answer or a server page.
// Keeps no state, writes nothing; routing the same request against the same
// snapshot and files gives the same answer.
#include "preview/PreviewPathResolver.h"
#include "preview/PreviewResponse.h"
#include "preview/PreviewServerSnapshot.h"
#include "preview/PreviewTemplatePage.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

class PreviewRequestRouter {
  public:
    static constexpr std::array<std::string_view, 7> allowedMethods = {"GET", "HEAD",  "OPTIONS", "POST",
                                                                       "PUT", "PATCH", "DELETE"};
    static constexpr std::array<std::string_view, 4> mutatingMethods = {"POST", "PUT", "PATCH", "DELETE"};
    // Pages up to this size get the refresh script; larger ones are streamed.
    static constexpr std::uint64_t maximumInjectableFileSize = 33554432;

    using Page = PreviewTemplatePage::Page;

    // An order to forward the request to the project's own server.
    struct OriginRequest {
        std::string url;             // the absolute address to request
        std::string target;          // the request line's target there
        std::string originalTarget;  // the browser's encoded path, for a local fallback
        friend bool operator==(const OriginRequest&, const OriginRequest&) = default;
    };
    struct Outcome {
        std::optional<PreviewResponse> response;  // a local answer, or
        std::optional<OriginRequest> proxy;       // a request to forward
    };

    // Made for the calls of one statement: it reads `snapshot` without
    // copying it (a snapshot carries the whole refresh script), so the
    // snapshot must outlive it.
    explicit PreviewRequestRouter(const PreviewServerSnapshot& snapshot) : snapshot_(snapshot) {}

    // `method` as parsed, in capitals; `target` exactly as received;
    // `rangeHeader` the first "Range" header. Never fails.
    Outcome decide(std::string_view method, std::string_view target,
                   const std::optional<std::string>& rangeHeader) const;
    // A server page with the snapshot's preamble and help address filled in;
    // plain text when its template cannot be read.
    static PreviewResponse renderPage(const PreviewServerSnapshot& snapshot, Page page,
                                      std::optional<std::string> details, int status,
                                      std::map<std::string, std::string> extraReplacements = {});

  private:
    PreviewResponse page(Page page, std::optional<std::string> details, int status,
                         std::map<std::string, std::string> extraReplacements = {}) const;
    PreviewResponse localOutcome(const RequestTarget& target,
                                 const PreviewPathResolver::Resolution& resolution,
                                 const std::string& resolvedPath,
                                 const std::optional<std::string>& rangeHeader) const;
    // `opened` is the file when the resolver opened it as it checked the path.
    PreviewResponse fileResponse(const std::string& path, std::uint64_t length,
                                 const std::optional<std::string>& rangeHeader,
                                 const std::shared_ptr<const OpenedFile>& opened = nullptr) const;
    PreviewResponse notFound(const RequestTarget& target) const;
    Outcome externalServerOutcome(const RequestTarget& target) const;
    std::vector<std::string> reachableRoots() const;

    const PreviewServerSnapshot& snapshot_;
};

}  // namespace pelorin
