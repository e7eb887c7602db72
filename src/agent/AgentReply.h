// One encoded agent reply: an HTTP status and the JSON envelope's bytes.
#pragma once

#include "agent/wire/AgentEnvelope.h"

#include <optional>
#include <string>

namespace pelorin {

struct AgentReply {
    int statusCode = 200;
    std::string body;

    // The body sent when a reply cannot be encoded, with status 500.
    static constexpr const char* encodingFailedBody =
        "{\"ok\":false,\"error\":{\"code\":\"encodingFailed\",\"message\":\"Pelorin could not encode its reply.\"}}";

    // Status 200 with {"ok":true,"result":...}. Defined for every result
    // record of the agent interface (see AgentReply.cpp).
    template <class Result>
    static AgentReply success(const Result& result);

    static AgentReply failure(int statusCode, const std::string& code, const std::string& message);
    // The code's HTTP status; the message is the detail, or the code's name.
    static AgentReply failure(AgentTransportErrorCode code, const std::optional<std::string>& detail);

    bool operator==(const AgentReply&) const = default;
};

} // namespace pelorin
