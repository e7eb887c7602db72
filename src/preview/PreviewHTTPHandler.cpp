#include "preview/PreviewHTTPHandler.h"

#include "platform/AsciiCase.h"
#include "preview/OriginProxy.h"
#include "preview/PreviewRequestRouter.h"

#include <llhttp.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace pelorin {

struct PreviewHTTPHandler::Parser {
    llhttp_t parser;
    llhttp_settings_t settings;
};

struct PreviewHTTPHandlerCallbacks {
    static PreviewHTTPHandler& self(llhttp_t* p) { return *static_cast<PreviewHTTPHandler*>(p->data); }

    static void finishHeader(PreviewHTTPHandler& h) {
        if (!h.headerField_.empty() || h.inHeaderValue_)
            h.current_.headers.emplace_back(std::move(h.headerField_), std::move(h.headerValue_));
        h.headerField_.clear();
        h.headerValue_.clear();
        h.inHeaderValue_ = false;
    }

    static int onMessageBegin(llhttp_t* p) {
        auto& h = self(p);
        h.messageStarted_ = true;
        return 0;
    }
    static int onUrl(llhttp_t* p, const char* at, size_t length) {
        self(p).current_.target.append(at, length);
        return 0;
    }
    static int onHeaderField(llhttp_t* p, const char* at, size_t length) {
        auto& h = self(p);
        if (h.inHeaderValue_) finishHeader(h);
        h.headerField_.append(at, length);
        return 0;
    }
    static int onHeaderValue(llhttp_t* p, const char* at, size_t length) {
        auto& h = self(p);
        h.inHeaderValue_ = true;
        h.headerValue_.append(at, length);
        return 0;
    }
    static int onHeadersComplete(llhttp_t* p) {
        auto& h = self(p);
        finishHeader(h);
        h.current_.method = llhttp_method_name(static_cast<llhttp_method_t>(llhttp_get_method(p)));
        h.current_.versionMajor = llhttp_get_http_major(p);
        h.current_.versionMinor = llhttp_get_http_minor(p);
        if (p->flags & F_CHUNKED)
            h.current_.bodyLength.reset();
        else
            h.current_.bodyLength = (p->flags & F_CONTENT_LENGTH) ? p->content_length : 0;
        h.headersComplete_ = true;
        // Stop here so that the head is judged before any body is read.
        return HPE_PAUSED;
    }
    static int onBody(llhttp_t* p, const char* at, size_t length) {
        auto& h = self(p);
        if (h.bodyBytes_ + length > h.maximumBodySize_) {
            h.bodyTooLarge_ = true;
            std::string().swap(h.current_.body);
            std::string().swap(h.passed_);
            return HPE_USER;
        }
        h.bodyBytes_ += length;
        switch (h.body_) {
            case PreviewHTTPHandler::Body::keep:
                h.current_.body.append(at, length);
                break;
            case PreviewHTTPHandler::Body::drop:
                break;
            case PreviewHTTPHandler::Body::pass:
                h.passed_.append(at, length);
                break;
        }
        return 0;
    }
    static int onMessageComplete(llhttp_t* p) {
        auto& h = self(p);
        h.messageComplete_ = true;
        h.current_.keepAlive = llhttp_should_keep_alive(p) != 0;
        return HPE_PAUSED;
    }
};

std::optional<std::string> PreviewHTTPHandler::Request::header(std::string_view name) const {
    for (const auto& header : headers)
        if (equalsIgnoringASCIICase(header.first, name)) return header.second;
    return std::nullopt;
}

PreviewHTTPHandler::PreviewHTTPHandler(std::uint64_t maximumBodySize)
    : parser_(std::make_unique<Parser>()), maximumBodySize_(maximumBodySize) {
    llhttp_settings_init(&parser_->settings);
    parser_->settings.on_message_begin = PreviewHTTPHandlerCallbacks::onMessageBegin;
    parser_->settings.on_url = PreviewHTTPHandlerCallbacks::onUrl;
    parser_->settings.on_header_field = PreviewHTTPHandlerCallbacks::onHeaderField;
    parser_->settings.on_header_value = PreviewHTTPHandlerCallbacks::onHeaderValue;
    parser_->settings.on_headers_complete = PreviewHTTPHandlerCallbacks::onHeadersComplete;
    parser_->settings.on_body = PreviewHTTPHandlerCallbacks::onBody;
    parser_->settings.on_message_complete = PreviewHTTPHandlerCallbacks::onMessageComplete;
    llhttp_init(&parser_->parser, HTTP_REQUEST, &parser_->settings);
    parser_->parser.data = this;
}

PreviewHTTPHandler::~PreviewHTTPHandler() = default;

void PreviewHTTPHandler::receive(std::string_view bytes) {
    // What follows an Upgrade request is another protocol's: never parsed.
    if (!upgraded_) pending_.append(bytes);
}

bool PreviewHTTPHandler::isBetweenRequests() const { return !messageStarted_ && pending_.empty(); }

PreviewHTTPHandler::Step PreviewHTTPHandler::refuse(PreviewResponse response) {
    response.setHeader("Connection", "close");
    refusal_ = response;
    return Step{Step::Kind::refuse, std::nullopt, std::move(response)};
}

std::optional<PreviewResponse> PreviewHTTPHandler::checkHead() {
    // The Host header is echoed into redirects and recorded for the refresh
    // server, so it must be one plain host before anything uses it.
    int hosts = 0;
    for (const auto& header : current_.headers)
        if (equalsIgnoringASCIICase(header.first, "Host")) {
            ++hosts;
            if (!isValidHost(header.second)) return PreviewResponse::badRequest();
        }
    bool atLeast11 = current_.versionMajor > 1 || (current_.versionMajor == 1 && current_.versionMinor >= 1);
    if (hosts > 1 || (hosts == 0 && atLeast11)) return PreviewResponse::badRequest();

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
    // The parser stays paused after an upgrade and would hand out the same
    // empty request for ever.
    if (upgraded_) return Step{Step::Kind::needMore};
    llhttp_t* p = &parser_->parser;
    if (handedOut_) {
        // The previous request was handed out: start on the next one.
        current_ = Request{};
        headBytes_ = 0;
        bodyBytes_ = 0;
        body_ = Body::keep;
        messageStarted_ = headersComplete_ = headChecked_ = continueSent_ = continueChecked_ = messageComplete_ =
            handedOut_ = false;
    }
    while (true) {
        // After a pause the parser gets one more run even without new bytes:
        // a request without a body completes only then.
        if (paused_) {
            llhttp_resume(p);
            paused_ = false;
            mustRun_ = true;
        }
        if (headersComplete_ && !headChecked_) {
            headChecked_ = true;
            if (auto refusal = checkHead()) return refuse(std::move(*refusal));
            if (announceHeads_) return Step{Step::Kind::head, current_};
        }
        if (headersComplete_ && !continueChecked_) {
            continueChecked_ = true;
            bool expectsContinue = current_.header("Expect").has_value() && current_.versionMajor == 1 &&
                                   current_.versionMinor >= 1;
            bool hasBody =
                (p->flags & F_CHUNKED) != 0 || ((p->flags & F_CONTENT_LENGTH) && p->content_length > 0);
            if (expectsContinue && hasBody && pending_.empty() && !continueSent_) {
                continueSent_ = true;
                return Step{Step::Kind::sendContinue};
            }
        }
        if (bodyTooLarge_) return refuse(PreviewResponse::payloadTooLarge(maximumBodySize_));
        if (!passed_.empty()) {
            Step step{Step::Kind::body};
            step.bytes = std::exchange(passed_, {});
            return step;
        }
        if (messageComplete_) {
            Request request = std::move(current_);
            current_ = Request{};
            if (llhttp_get_upgrade(p)) {  // CONNECT or Upgrade: nothing follows
                request.keepAlive = false;
                upgraded_ = true;
                pending_.clear();
            }
            messageStarted_ = false;
            handedOut_ = true;
            return Step{Step::Kind::request, std::move(request)};
        }
        if (pending_.empty() && !mustRun_) return Step{Step::Kind::needMore};

        std::size_t chunk = pending_.size();
        const bool inHead = !headersComplete_;
        if (inHead) {
            if (headBytes_ >= maximumHeadBytes) return refuse(PreviewResponse::plainStatus(431));
            chunk = std::min(chunk, maximumHeadBytes - headBytes_);
        }
        llhttp_errno_t err = llhttp_execute(p, pending_.data(), chunk);
        mustRun_ = false;
        std::size_t consumed = chunk;
        if (err == HPE_PAUSED || err == HPE_PAUSED_UPGRADE) {
            consumed = static_cast<std::size_t>(llhttp_get_error_pos(p) - pending_.data());
            if (err == HPE_PAUSED)
                paused_ = true;
            else
                messageComplete_ = true;
        } else if (err != HPE_OK) {
            if (bodyTooLarge_) return refuse(PreviewResponse::payloadTooLarge(maximumBodySize_));
            return refuse(PreviewResponse::badRequest());
        }
        pending_.erase(0, consumed);
        if (inHead) {
            headBytes_ += consumed;
            if (!headersComplete_ && headBytes_ >= maximumHeadBytes)
                return refuse(PreviewResponse::plainStatus(431));
        }
    }
}

bool PreviewHTTPHandler::isValidHost(std::string_view host) {
    if (host.empty() || host.size() > 261) return false;
    std::string_view name = host;
    std::string_view port;
    if (host.front() == '[') {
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

PreviewResponse PreviewHTTPHandler::forward(const PreviewRequestRouter::OriginRequest& order,
                                            const PreviewServerSnapshot& snapshot, const Request& request,
                                            const std::atomic<bool>* cancelled) {
    return OriginProxy::forward(order, request.method, request.target, request.headers, request.body,
                                snapshot, OriginProxy::idleTimeLimit(), cancelled);
}

PreviewResponse PreviewHTTPHandler::forward(const PreviewRequestRouter::OriginRequest& order,
                                            const PreviewServerSnapshot& snapshot, const Request& request,
                                            OriginProxy::RequestBody& body, const std::atomic<bool>* cancelled) {
    return OriginProxy::forward(order, request.method, request.target, request.headers, body, snapshot,
                                OriginProxy::idleTimeLimit(), cancelled);
}

PreviewResponse PreviewHTTPHandler::answer(const PreviewServerSnapshot& snapshot, const Request& request,
                                           const PreviewHostLedger* hostLedger) {
    auto outcome = decide(snapshot, request);
    PreviewResponse response =
        outcome.response ? std::move(*outcome.response) : forward(*outcome.proxy, snapshot, request);
    applyCrossOrigin(response, request, hostLedger);
    return response;
}

}  // namespace pelorin
