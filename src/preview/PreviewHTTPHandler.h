#pragma once
// The HTTP/1.1 side of one preview connection, without any I/O: received
// bytes go in, and out come the connection's next steps (read more, send
// "100 Continue", answer a request, refuse at once). Requests on one
// connection are handed out one at a time; bytes of the next one wait until
// the connection asks for it. The limits: a request head of 64 KiB, a body
// of maximumRequestBodySize, a well-formed Host header.
//
// A body is kept whole in the request unless the caller asks to decide at
// each head (announceHeads()): then the body is dropped as it arrives when
// nothing will read it, or handed out piece by piece to be passed on, so
// that no request body is held whole.
#include "platform/HTTPMessageParser.h"
#include "preview/OriginProxy.h"
#include "preview/PreviewHostLedger.h"
#include "preview/PreviewRequestRouter.h"
#include "preview/PreviewResponse.h"
#include "preview/PreviewServerSnapshot.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

class PreviewHTTPHandler {
  public:
    static constexpr std::size_t maximumHeadBytes = 65536;
    static constexpr std::uint64_t maximumRequestBodySize = 1048576000;
    // Files are streamed in chunks of this size.
    static constexpr std::size_t streamingChunkSize = 262144;

    struct Request {
        std::string method;  // in capitals, as the parser names it
        std::string target;  // as received
        int versionMajor = 1;
        int versionMinor = 1;
        PreviewResponse::Headers headers;
        std::string body;
        // The body's length as the head gives it (0 without one); none for
        // a chunked body.
        std::optional<std::uint64_t> bodyLength = 0;
        bool keepAlive = true;
        // The first value of the header, names compared without regard to case.
        std::optional<std::string> header(std::string_view name) const;
    };

    struct Step {
        enum class Kind {
            needMore,      // read more bytes
            sendContinue,  // write "100 Continue", then ask again
            head,          // `request` has its head; say what becomes of its body
            body,          // the next `bytes` of the body, to be passed on
            request,       // answer `request`
            refuse,        // write `response`, then close
        };
        Kind kind = Kind::needMore;
        std::optional<Request> request;
        std::optional<PreviewResponse> response;
        std::string bytes;
    };

    // What becomes of a request's body.
    enum class Body {
        keep,  // held whole in the request
        drop,  // thrown away as it arrives: nothing will read it
        pass,  // handed out in `body` steps as it arrives
    };

    explicit PreviewHTTPHandler(std::uint64_t maximumBodySize = maximumRequestBodySize);
    ~PreviewHTTPHandler();
    PreviewHTTPHandler(const PreviewHTTPHandler&) = delete;
    PreviewHTTPHandler& operator=(const PreviewHTTPHandler&) = delete;

    // Adds received bytes; next() works through them.
    void receive(std::string_view bytes);
    // From now on next() stops at every complete, acceptable head with a
    // `head` step, and the body's fate is set with setBody() before asking
    // again. The body limit holds whatever becomes of the body.
    void announceHeads() { announceHeads_ = true; }
    void setBody(Body body) { body_ = body; }
    // The next step. After `request` the handler waits until next() is
    // called again, which starts on the following request; after `refuse`
    // it gives `refuse` again. Nothing follows a CONNECT or Upgrade request
    // (keepAlive false): after it, next() only asks for more.
    Step next();
    // No part of a request has arrived since the last one was handed out.
    bool isBetweenRequests() const;
    // Part of a request head has arrived, but not all of it.
    bool isReadingHead() const {
        return !headersComplete_ && !refusal_ && (isInRequest() || !pending_.empty());
    }

    // A Host header value a browser may send: a host name, an IPv4 address
    // or a bracketed IPv6 address, optionally ":" and a port.
    static bool isValidHost(std::string_view host);

    // Answering a request, in three steps: the router's decision against the
    // snapshot; forwarding to the project's own server (blocking), the body
    // read as it arrives; and the cross-origin headers: a request from a page
    // of another origin gets that origin named in
    // "Access-Control-Allow-Origin" only when the ledger knows its host.
    static PreviewRequestRouter::Outcome decide(const PreviewServerSnapshot& snapshot,
                                                const Request& request);
    static PreviewResponse forward(const PreviewRequestRouter::OriginRequest& order,
                                   const PreviewServerSnapshot& snapshot, const Request& request,
                                   OriginProxy::RequestBody& body, const std::atomic<bool>* cancelled = nullptr);
    static void applyCrossOrigin(PreviewResponse& response, const Request& request,
                                 const PreviewHostLedger* hostLedger);

  private:
    Step refuse(PreviewResponse response);
    std::optional<PreviewResponse> checkHead();
    bool takeBody(std::string_view bytes);
    // Some part of a request that has not been handed out has arrived.
    bool isInRequest() const { return parser_.isInMessage() || (messageComplete_ && !handedOut_); }

    HTTPMessageParser parser_;
    std::string pending_;
    std::uint64_t maximumBodySize_;
    Request current_;
    bool headersComplete_ = false;
    bool headChecked_ = false;
    bool continueSent_ = false;
    bool continueChecked_ = false;
    bool messageComplete_ = false;
    bool handedOut_ = false;
    bool announceHeads_ = false;
    Body body_ = Body::keep;
    std::uint64_t bodyBytes_ = 0;
    std::string passed_;
    bool bodyTooLarge_ = false;
    bool upgraded_ = false;
    std::optional<PreviewResponse> refusal_;
};

}  // namespace pelorin
