#pragma once
// The one answer to a client that used the other scheme than the server's:
// a redirect to the same host, port and target under the server's scheme.
#include "preview/PreviewHTTPHandler.h"
#include "preview/PreviewResponse.h"

#include <string>

namespace pelorin {

class SchemeRedirectHandler {
  public:
    explicit SchemeRedirectHandler(std::string targetScheme) : targetScheme_(std::move(targetScheme)) {}

    // 307 to targetScheme://Host/target, or 400 without a Host header; the
    // connection closes after it.
    PreviewResponse response(const PreviewHTTPHandler::Request& request) const;

  private:
    std::string targetScheme_;
};

}  // namespace pelorin
