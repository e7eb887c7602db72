#include "preview/SchemeRedirectHandler.h"

namespace pelorin {

PreviewResponse SchemeRedirectHandler::response(const PreviewHTTPHandler::Request& request) const {
    // The handler has already refused a malformed Host header.
    auto host = request.header("Host");
    std::string target = request.target;
    // Only an origin-form target ("/...") is put after the host.
    if (!host || !PreviewHTTPHandler::isValidHost(*host) || target.empty() || target.front() != '/') {
        auto response = PreviewResponse::badRequest();
        response.setHeader("Connection", "close");
        return response;
    }
    auto response = PreviewResponse::redirect(targetScheme_ + "://" + *host + target, false);
    response.setHeader("Connection", "close");
    return response;
}

}  // namespace pelorin
