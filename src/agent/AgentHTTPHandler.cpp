#include "agent/AgentHTTPHandler.h"

#include "platform/HTTPReasonPhrase.h"

#include <llhttp.h>

#include <algorithm>

namespace pelorin {

struct AgentHTTPHandler::Parser {
    llhttp_t parser;
    llhttp_settings_t settings;
};

struct AgentHTTPHandlerCallbacks {
    static AgentHTTPHandler& self(llhttp_t* p) { return *static_cast<AgentHTTPHandler*>(p->data); }

    static int onMessageBegin(llhttp_t* p) {
        auto& h = self(p);
        h.method_ = "GET";
        h.target_.clear();
        h.body_.clear();
        h.bodyOutgrewLimit_ = false;
        return 0;
    }
    static int onUrl(llhttp_t* p, const char* at, size_t length) {
        self(p).target_.append(at, length);
        return 0;
    }
    static int onHeadersComplete(llhttp_t* p) {
        auto& h = self(p);
        h.headersComplete_ = true;
        h.method_ = llhttp_method_name(static_cast<llhttp_method_t>(llhttp_get_method(p)));
        h.body_.clear();
        h.bodyOutgrewLimit_ = false;
        return 0;
    }
    static int onBody(llhttp_t* p, const char* at, size_t length) {
        auto& h = self(p);
        if (h.bodyOutgrewLimit_) return 0;
        if (h.body_.size() + length > AgentRequestRouter::maximumBodyBytes) {
            h.bodyOutgrewLimit_ = true;
            std::string().swap(h.body_);
            return 0;
        }
        h.body_.append(at, length);
        return 0;
    }
    static int onMessageComplete(llhttp_t* p) {
        self(p).messageComplete_ = true;
        // One request per connection: stop at the end of the first.
        return HPE_PAUSED;
    }
};

AgentHTTPHandler::AgentHTTPHandler() : parser_(std::make_unique<Parser>()) {
    llhttp_settings_init(&parser_->settings);
    parser_->settings.on_message_begin = AgentHTTPHandlerCallbacks::onMessageBegin;
    parser_->settings.on_url = AgentHTTPHandlerCallbacks::onUrl;
    parser_->settings.on_headers_complete = AgentHTTPHandlerCallbacks::onHeadersComplete;
    parser_->settings.on_body = AgentHTTPHandlerCallbacks::onBody;
    parser_->settings.on_message_complete = AgentHTTPHandlerCallbacks::onMessageComplete;
    llhttp_init(&parser_->parser, HTTP_REQUEST, &parser_->settings);
    parser_->parser.data = this;
}

AgentHTTPHandler::~AgentHTTPHandler() = default;

AgentHTTPHandler::Step AgentHTTPHandler::receive(std::string_view bytes) {
    if (hasAnswered_) return Step{Step::Kind::close};
    while (!bytes.empty()) {
        std::size_t chunk = bytes.size();
        if (!headersComplete_) {
            if (headBytes_ >= maximumHeadBytes) {
                hasAnswered_ = true;
                return Step{Step::Kind::respond, badRequestBytes()};
            }
            chunk = std::min(chunk, maximumHeadBytes - headBytes_);
            headBytes_ += chunk;
        }
        llhttp_errno_t err = llhttp_execute(&parser_->parser, bytes.data(), chunk);
        if (messageComplete_) return finishRequest();
        if (err != HPE_OK) {
            hasAnswered_ = true;
            return Step{Step::Kind::respond, badRequestBytes()};
        }
        bytes.remove_prefix(chunk);
    }
    if (!headersComplete_ && headBytes_ >= maximumHeadBytes) {
        hasAnswered_ = true;
        return Step{Step::Kind::respond, badRequestBytes()};
    }
    return Step{Step::Kind::needMore};
}

AgentHTTPHandler::Step AgentHTTPHandler::endOfInput() {
    if (hasAnswered_) return Step{Step::Kind::close};
    llhttp_finish(&parser_->parser);
    if (messageComplete_) return finishRequest();
    hasAnswered_ = true;
    return Step{Step::Kind::close};
}

AgentHTTPHandler::Step AgentHTTPHandler::finishRequest() {
    if (hasAnswered_) return Step{Step::Kind::close};
    hasAnswered_ = true;
    const bool omitBody = method_ == "HEAD";
    if (bodyOutgrewLimit_) {
        AgentReply reply = AgentReply::failure(
            413, std::string(rawValue(AgentTransportErrorCode::bodyTooLarge)),
            "A request body may be at most " + std::to_string(AgentRequestRouter::maximumBodyBytes) + " bytes.");
        return Step{Step::Kind::respond, responseBytes(reply, omitBody)};
    }
    auto outcome = router_.route(method_, target_, body_);
    std::string().swap(body_);
    if (!outcome.isCommand()) {
        AgentReply reply = AgentReply::failure(*outcome.refusal, outcome.detail);
        return Step{Step::Kind::respond, responseBytes(reply, omitBody)};
    }
    return Step{Step::Kind::execute, {}, std::move(outcome.command), omitBody};
}

std::string AgentHTTPHandler::responseBytes(const AgentReply& reply, bool omitBody) {
    std::string out = "HTTP/1.1 " + std::to_string(reply.statusCode) + " " + std::string(httpReasonPhrase(reply.statusCode)) +
                      "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                      std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    if (!omitBody) out += reply.body;
    return out;
}

std::string AgentHTTPHandler::badRequestBytes() {
    return "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

} // namespace pelorin
