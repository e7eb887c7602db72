/*
 * Turns the bytes received on one connection into steps for its owner, and holds the functions
 * that answer a request. receive() only queues bytes; next() feeds them to the parser, which stops
 * at the end of each head and message and hands body bytes to takeBody() on the way. A set of
 * flags records how far the current request has come, so next() can return in the middle and
 * resume there on the following call. A refusal and an upgrade are both final for the connection.
 * The static functions at the end use none of this state.
 */
#include "preview/PreviewHTTPHandler.h"

#include "platform/AsciiCase.h"
#include "preview/OriginProxy.h"
#include "preview/PreviewRequestRouter.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace pelorin {

// A header that is present but empty gives an empty string, which differs from the empty optional
// of an absent one.
std::optional<std::string> PreviewHTTPHandler::Request::header(std::string_view name) const {
    for (const auto& header : headers)
        if (equalsIgnoringASCIICase(header.first, name)) return header.second;
    return std::nullopt;
}

PreviewHTTPHandler::PreviewHTTPHandler(std::uint64_t maximumBodySize)
    : parser_(HTTPMessageParser::Kind::request, {maximumHeadBytes, true}), maximumBodySize_(maximumBodySize) {
    // The callback holds `this`, so the handler must stay where it was built; the deleted copy
    // operations see to that.
    parser_.setBodyHandler([this](std::string_view bytes) { return takeBody(bytes); });
}

PreviewHTTPHandler::~PreviewHTTPHandler() = default;

void PreviewHTTPHandler::receive(std::string_view bytes) {
    // What follows an Upgrade request is another protocol's: never parsed.
    if (!upgraded_) pending_.append(bytes);
}

// Queued bytes count as the start of a request even before the parser has seen them.
bool PreviewHTTPHandler::isBetweenRequests() const { return !isInRequest() && pending_.empty(); }

// Runs inside parser_.parse(). Returning false stops the parser, and bodyTooLarge_ lets next()
// tell this stop from a malformed message and answer 413 instead of 400. The bytes are counted
// whatever becomes of them, and a body of exactly the limit passes: with a limit of 10, chunks of
// 8 and 2 are taken, while 8 and 8 make 16 and are refused.
bool PreviewHTTPHandler::takeBody(std::string_view bytes) {
    if (bodyBytes_ + bytes.size() > maximumBodySize_) {
        bodyTooLarge_ = true;
        // Swapping with a fresh string gives the memory back, where clear() may keep it for as
        // long as the connection stays open.
        std::string().swap(current_.body);
        std::string().swap(passed_);
        return false;
    }
    bodyBytes_ += bytes.size();
    switch (body_) {
        case Body::keep:
            current_.body.append(bytes);
            break;
        case Body::drop:
            break;
        case Body::pass:
            passed_.append(bytes);
            break;
    }
    return true;
}

PreviewHTTPHandler::Step PreviewHTTPHandler::refuse(PreviewResponse response) {
    response.setHeader("Connection", "close");
    // Kept so that each later next() repeats the same answer and parses nothing more.
    refusal_ = response;
    return Step{Step::Kind::refuse, std::nullopt, std::move(response)};
}

std::optional<PreviewResponse> PreviewHTTPHandler::checkHead() {
    // The Host header is echoed into redirects and recorded for the refresh
    // server, so it must be one plain host before anything uses it.
    int hosts = 0;
    // All Host headers are checked, not just the one header() would return.
    for (const auto& header : current_.headers)
        if (equalsIgnoringASCIICase(header.first, "Host")) {
            ++hosts;
            if (!isValidHost(header.second)) return PreviewResponse::badRequest();
        }
    bool atLeast11 = current_.versionMajor > 1 || (current_.versionMajor == 1 && current_.versionMinor >= 1);
    // Two Host headers are refused in any version, but a missing one only from HTTP/1.1 on, as
    // HTTP/1.0 clients need not send it.
    if (hosts > 1 || (hosts == 0 && atLeast11)) return PreviewResponse::badRequest();

    // A declared length over the limit is refused before any of the body is taken in.
    // std::from_chars accepts no plus sign, so a leading one is stepped over first. Text that is
    // not a number gets no answer here.
    if (auto length = current_.header("Content-Length")) {
        std::uint64_t value = 0;
        const char* begin = length->data();
        const char* end = begin + length->size();
        if (begin != end && *begin == '+') ++begin;
        auto [ptr, ec] = std::from_chars(begin, end, value);
        if (ec == std::errc::result_out_of_range ||
            (ec == std::errc() && ptr == end && value > maximumBodySize_))
            return PreviewResponse::payloadTooLarge(maximumBodySize_);
    }
    if (auto expect = current_.header("Expect")) {
        if (!equalsIgnoringASCIICase(*expect, "100-continue")) return PreviewResponse::plainStatus(417);
    }
    return std::nullopt;
}

PreviewHTTPHandler::Step PreviewHTTPHandler::next() {
    if (refusal_) return Step{Step::Kind::refuse, std::nullopt, *refusal_};
    // After an upgrade the connection speaks another protocol: no request
    // follows.
    if (upgraded_) return Step{Step::Kind::needMore};
    // The reset waits for this call so that the flags still describe the finished request in
    // between. announceHeads_ is left alone, as it holds for the whole connection.
    if (handedOut_) {
        // The previous request was handed out: start on the next one.
        current_ = Request{};
        bodyBytes_ = 0;
        body_ = Body::keep;
        headersComplete_ = headChecked_ = continueSent_ = continueChecked_ = messageComplete_ = handedOut_ =
            false;
    }
    // Each pass first deals with what earlier parsing left behind, in the order head, "100
    // Continue", body bytes, finished request, and parses further only when none of these gives a
    // step.
    while (true) {
        if (headersComplete_ && !headChecked_) {
            headChecked_ = true;
            if (auto refusal = checkHead()) return refuse(std::move(*refusal));
            // The parser has stopped right after the head, so the caller can still call setBody()
            // before any body byte reaches takeBody(). current_ is copied, not moved, because the
            // rest of this request still needs it.
            if (announceHeads_) return Step{Step::Kind::head, current_};
        }
        if (headersComplete_ && !continueChecked_) {
            continueChecked_ = true;
            bool expectsContinue = current_.header("Expect").has_value() && current_.versionMajor == 1 &&
                                   current_.versionMinor >= 1;
            // No length means a chunked body, which counts as one to wait for. If bytes are
            // already queued, the client has not waited for the go-ahead, and none is sent.
            bool hasBody = !current_.bodyLength || *current_.bodyLength > 0;
            if (expectsContinue && hasBody && pending_.empty() && !continueSent_) {
                continueSent_ = true;
                return Step{Step::Kind::sendContinue};
            }
        }
        if (bodyTooLarge_) return refuse(PreviewResponse::payloadTooLarge(maximumBodySize_));
        // Body bytes go out before the finished request is looked at, so the last piece cannot
        // arrive after its `request` step.
        if (!passed_.empty()) {
            Step step{Step::Kind::body};
            step.bytes = std::exchange(passed_, {});
            return step;
        }
        if (messageComplete_) {
            Request request = std::move(current_);
            current_ = Request{};
            // Asked before the parser goes on, while its answer still belongs to this message.
            request.keepAlive = parser_.keepsAlive();
            if (parser_.isUpgrade()) {  // CONNECT or Upgrade: nothing follows
                request.keepAlive = false;
                upgraded_ = true;
                pending_.clear();
            }
            handedOut_ = true;
            return Step{Step::Kind::request, std::move(request)};
        }

        const auto result = parser_.parse(pending_);
        // Bytes the parser did not use, such as a pipelined request, stay queued for a later pass.
        pending_.erase(0, result.consumed);
        switch (result.stop) {
            case HTTPMessageParser::Stop::needMore:
                // The parser may have passed on body bytes before running dry; another pass hands
                // those out before more are asked for.
                if (passed_.empty()) return Step{Step::Kind::needMore};
                break;
            case HTTPMessageParser::Stop::head: {
                HTTPMessageParser::Head head = parser_.takeHead();
                current_.method = std::move(head.method);
                current_.target = std::move(head.target);
                current_.versionMajor = head.versionMajor;
                current_.versionMinor = head.versionMinor;
                current_.headers = std::move(head.headers);
                current_.bodyLength = head.bodyLength;
                headersComplete_ = true;
                break;
            }
            case HTTPMessageParser::Stop::end:
                messageComplete_ = true;
                break;
            case HTTPMessageParser::Stop::headTooLarge:
                return refuse(PreviewResponse::plainStatus(431));
            case HTTPMessageParser::Stop::refused:
            case HTTPMessageParser::Stop::malformed:
                if (bodyTooLarge_) return refuse(PreviewResponse::payloadTooLarge(maximumBodySize_));
                return refuse(PreviewResponse::badRequest());
        }
    }
}

// Checks which characters occur and how long the parts are; it does not resolve the name or fully
// parse an address.
bool PreviewHTTPHandler::isValidHost(std::string_view host) {
    if (host.empty() || host.size() > 261) return false;
    std::string_view name = host;
    std::string_view port;
    if (host.front() == '[') {
        // For "[::1]:5757" the bracket closes at index 4, the name is "::1" and the port "5757". A
        // position below 2 means "[]", which holds no address.
        auto close = host.find(']');
        if (close == std::string_view::npos || close < 2) return false;
        name = host.substr(1, close - 1);
        std::string_view rest = host.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            port = rest.substr(1);
            if (port.empty()) return false;
        }
        for (char c : name)
            if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
    } else {
        // An IPv6 address without brackets fails: "::1" splits at its last colon into ":" and "1",
        // and a colon is not allowed in a name.
        auto colon = host.rfind(':');
        if (colon != std::string_view::npos) {
            name = host.substr(0, colon);
            port = host.substr(colon + 1);
            if (port.empty()) return false;
        }
        if (name.empty() || name.size() > 253) return false;
        for (char c : name)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'))
                return false;
    }
    if (!port.empty()) {
        // Five digits at most keep the sum below from overflowing: the largest is 99999, which the
        // range check then refuses.
        if (port.size() > 5) return false;
        unsigned value = 0;
        for (char c : port) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value > 65535) return false;
    }
    return true;
}

void PreviewHTTPHandler::applyCrossOrigin(PreviewResponse& response, const Request& request,
                                          const PreviewHostLedger* hostLedger) {
    // Never "*": only an origin whose host browsers used to reach this server.
    response.removeHeader("Access-Control-Allow-Origin");
    // Vary is set even when the origin is not allowed, since the answer depends on it either way
    // and a cache must keep the variants apart. Without a ledger no origin is allowed.
    if (auto origin = request.header("Origin")) {
        response.setHeader("Vary", "Origin");
        if (auto allowed = hostLedger ? hostLedger->allowedOrigin(*origin) : std::nullopt)
            response.setHeader("Access-Control-Allow-Origin", std::move(*allowed));
    }
}

PreviewRequestRouter::Outcome PreviewHTTPHandler::decide(const PreviewServerSnapshot& snapshot,
                                                         const Request& request) {
    return PreviewRequestRouter(snapshot).decide(request.method, request.target, request.header("Range"));
}

// request.body is not used: the body is read through `body`, so forwarding can begin before all of
// it has arrived.
PreviewResponse PreviewHTTPHandler::forward(const PreviewRequestRouter::OriginRequest& order,
                                            const PreviewServerSnapshot& snapshot, const Request& request,
                                            OriginProxy::RequestBody& body, const std::atomic<bool>* cancelled) {
    return OriginProxy::forward(order, request.method, request.target, request.headers, body, snapshot,
                                OriginProxy::idleTimeLimit(), cancelled);
}

}  // namespace pelorin
