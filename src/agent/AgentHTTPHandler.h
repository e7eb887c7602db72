// The HTTP side of one agent connection, without any I/O: bytes go in, and
// out comes what the connection must do (wait for more, write a response,
// run a command). One request per connection; a second one is ignored.
#pragma once

#include "agent/AgentCommand.h"
#include "agent/AgentReply.h"
#include "agent/AgentRequestRouter.h"
#include "agent/wire/AgentMessageLimits.h"
#include "platform/HTTPMessageParser.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

class AgentHTTPHandler {
public:
    // The request head (request line and headers) may be at most this long.
    static constexpr std::size_t maximumHeadBytes = AgentMessageLimits::maximumHeadBytes;

    struct Step {
        enum class Kind {
            needMore,  // keep reading
            respond,   // write `response`, then close
            execute,   // run `command`, then write its reply (without body when omitBody)
            close,     // close without writing anything
        };
        Kind kind = Kind::needMore;
        std::string response;
        std::optional<AgentCommand> command;
        bool omitBody = false;
    };

    AgentHTTPHandler();
    ~AgentHTTPHandler();
    AgentHTTPHandler(const AgentHTTPHandler&) = delete;
    AgentHTTPHandler& operator=(const AgentHTTPHandler&) = delete;

    // Feeds received bytes. After a step other than needMore the handler has
    // answered and ignores further input.
    Step receive(std::string_view bytes);
    // The peer closed its side. Nothing is routed for an incomplete request.
    Step endOfInput();

    bool hasAnswered() const { return hasAnswered_; }

    // The bytes of one HTTP/1.1 response carrying the reply.
    static std::string responseBytes(const AgentReply& reply, bool omitBody);
    // Its head alone (status line and headers, up to the blank line); the
    // body, unless omitted, follows as the reply's bytes.
    static std::string responseHead(const AgentReply& reply);
    // The codec's answer to a request it cannot parse: 400, empty body.
    static std::string badRequestBytes();

private:
    Step finishRequest();

    HTTPMessageParser parser_;
    AgentRequestRouter router_;
    std::string body_;
    bool bodyOutgrewLimit_ = false;
    bool hasAnswered_ = false;
};

} // namespace pelorin
