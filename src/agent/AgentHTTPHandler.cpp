/*
 * Feeds received bytes to the parser, which hands body pieces to a callback that gathers them, and
 * turns the finished request into one step: a command to run or a response to write. Both
 * receive() and endOfInput() end in finishRequest() when the request is complete. An oversized
 * body sets a flag that leads there early and gives a 413, while bytes that do not parse give a
 * bare 400. Once hasAnswered_ is set, every later call returns close.
 */
#include "agent/AgentHTTPHandler.h"

#include "platform/HTTPReasonPhrase.h"

namespace pelorin {

AgentHTTPHandler::AgentHTTPHandler() : parser_(HTTPMessageParser::Kind::request, {maximumHeadBytes}) {
    // Runs inside parser_.parse() and holds `this`, so the handler must stay where it was built.
    // It returns true even past the limit: receive() reads the flag afterwards and chooses the
    // answer.
    parser_.setBodyHandler([this](std::string_view piece) {
        if (bodyOutgrewLimit_) return true;
        // Checked before appending, so body_ never exceeds the limit; a body of exactly the limit
        // passes.
        if (body_.size() + piece.size() > AgentRequestRouter::maximumBodyBytes) {
            bodyOutgrewLimit_ = true;
            // Swapping with an empty string releases the memory, which clear() need not do.
            std::string().swap(body_);
            return true;
        }
        body_.append(piece);
        return true;
    });
}

AgentHTTPHandler::~AgentHTTPHandler() = default;

AgentHTTPHandler::Step AgentHTTPHandler::receive(std::string_view bytes) {
    if (hasAnswered_) return Step{Step::Kind::close};
    // One request per connection: nothing after the end of the first is read.
    switch (parser_.parse(bytes).stop) {
        case HTTPMessageParser::Stop::end:
            return finishRequest();
        case HTTPMessageParser::Stop::needMore:
        case HTTPMessageParser::Stop::head:
            // A body announced larger than a request may be is refused
            // as soon as its head says so, not after it has come.
            if (parser_.isHeadComplete() && parser_.head().bodyLength &&
                *parser_.head().bodyLength > AgentRequestRouter::maximumBodyBytes)
                bodyOutgrewLimit_ = true;
            // So is one sent in chunks, once they pass the limit.
            if (bodyOutgrewLimit_) return finishRequest();
            return Step{Step::Kind::needMore};
        case HTTPMessageParser::Stop::headTooLarge:
        case HTTPMessageParser::Stop::refused:
        case HTTPMessageParser::Stop::malformed:
            break;
    }
    hasAnswered_ = true;
    return Step{Step::Kind::respond, badRequestBytes()};
}

AgentHTTPHandler::Step AgentHTTPHandler::endOfInput() {
    if (hasAnswered_) return Step{Step::Kind::close};
    if (parser_.finish().stop == HTTPMessageParser::Stop::end) return finishRequest();
    hasAnswered_ = true;
    return Step{Step::Kind::close};
}

AgentHTTPHandler::Step AgentHTTPHandler::finishRequest() {
    if (hasAnswered_) return Step{Step::Kind::close};
    hasAnswered_ = true;
    const HTTPMessageParser::Head& head = parser_.head();
    const bool omitBody = head.method == "HEAD";
    // Comes before routing, because body_ has been dropped or is incomplete by now and must not be
    // read as a request.
    if (bodyOutgrewLimit_) {
        AgentReply reply = AgentReply::failure(
            413, std::string(rawValue(AgentTransportErrorCode::bodyTooLarge)),
            "A request body may be at most " + std::to_string(AgentRequestRouter::maximumBodyBytes) + " bytes.");
        return Step{Step::Kind::respond, responseBytes(reply, omitBody)};
    }
    auto outcome = router_.route(head.method, head.target, body_);
    std::string().swap(body_);
    if (!outcome.isCommand()) {
        AgentReply reply = AgentReply::failure(*outcome.refusal, outcome.detail);
        return Step{Step::Kind::respond, responseBytes(reply, omitBody)};
    }
    // The reply does not exist yet, so omitBody goes along for whoever writes it.
    return Step{Step::Kind::execute, {}, std::move(outcome.command), omitBody};
}

// Content-Length counts the reply's body even when the caller leaves it out, as a HEAD response
// should.
std::string AgentHTTPHandler::responseHead(const AgentReply& reply) {
    return "HTTP/1.1 " + std::to_string(reply.statusCode) + " " + std::string(httpReasonPhrase(reply.statusCode)) +
           "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " + std::to_string(reply.body.size()) +
           "\r\nConnection: close\r\n\r\n";
}

std::string AgentHTTPHandler::responseBytes(const AgentReply& reply, bool omitBody) {
    std::string out = responseHead(reply);
    if (!omitBody) out += reply.body;
    return out;
}

std::string AgentHTTPHandler::badRequestBytes() {
    return "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

} // namespace pelorin
