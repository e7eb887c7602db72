#pragma once
// Forwards one preview request to the project's own web server: a fresh
// HTTP/1.1 connection per request (TLS without any certificate check for
// "https"), the whole answer collected up to maximumBodySize, and the answer
// rewritten for the preview's address. When the server cannot be reached,
// stops answering for idleTimeout, or answers unusably, the answer is a 502
// server page; an external 404 for a file the served folder holds is
// answered with that file. Blocking: runs on a worker thread.
#include "preview/PreviewRequestRouter.h"
#include "preview/PreviewResponse.h"
#include "preview/PreviewServerSnapshot.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pelorin {

class OriginProxyError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    static OriginProxyError malformedOriginURL(const std::string& url);
    static OriginProxyError responseTooLarge(std::size_t bytes);
    static OriginProxyError headTooLarge();
    static OriginProxyError noResponse();
    static OriginProxyError connectionClosedEarly();
    static OriginProxyError stoppedAnswering(int seconds);
};

class OriginProxy {
  public:
    static constexpr std::chrono::seconds connectTimeout{60};
    // The longest wait for the next bytes of the answer.
    static constexpr std::chrono::seconds idleTimeout{60};
    // The wait for the next bytes the preview uses: idleTimeout, unless
    // PELORIN_ORIGIN_IDLE_TIMEOUT_MS (read once) sets another.
    static std::chrono::milliseconds idleTimeLimit();
    static constexpr std::size_t maximumBodySize = 268435456;
    // The largest response head (status line and headers) that is read; a
    // browser refuses larger ones anyway.
    static constexpr std::size_t maximumHeadSize = 262144;

    struct Received {
        int status = 0;
        PreviewResponse::Headers headers;
        std::optional<std::string> body;
    };

    // A request body that is read piece by piece while it is sent on.
    class RequestBody {
      public:
        virtual ~RequestBody() = default;
        // The length when known in advance; without one the body is sent
        // chunked.
        virtual std::optional<std::uint64_t> length() const = 0;
        // The next piece, empty at the end; throws when the rest of the body
        // cannot be had.
        virtual std::string read() = 0;
    };

    // The body is sent on as it is read. Never fails: every problem becomes a
    // response. Gives up soon after `cancelled` turns true.
    static PreviewResponse forward(const PreviewRequestRouter::OriginRequest& order, std::string_view method,
                                   std::string_view requestURI, const PreviewResponse::Headers& headers,
                                   RequestBody& body, const PreviewServerSnapshot& snapshot,
                                   std::chrono::milliseconds idle = idleTimeout,
                                   const std::atomic<bool>* cancelled = nullptr);

    // One exchange; throws on any failure.
    static Received send(const std::string& url, const std::string& target, std::string_view method,
                         const PreviewResponse::Headers& headers, RequestBody& body, bool useTLS,
                         std::chrono::milliseconds idle = idleTimeout,
                         const std::atomic<bool>* cancelled = nullptr);

    static PreviewResponse unreachablePage(const std::string& url, const std::string& description,
                                           const PreviewServerSnapshot& snapshot);
};

}  // namespace pelorin
