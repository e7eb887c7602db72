// The envelope of every agent reply, its error member and the transport's
// refusal codes.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

struct AgentErrorPayload {
    std::string code;
    std::string message;
    bool operator==(const AgentErrorPayload&) const = default;
};

// The result of endpoints that return nothing; written as {} and read from
// any JSON value.
struct AgentEmptyResult {
    bool operator==(const AgentEmptyResult&) const = default;
};

template <class Result>
struct AgentEnvelope {
    bool ok = false;
    std::optional<Result> result;
    std::optional<AgentErrorPayload> error;

    static AgentEnvelope success(Result r) { return AgentEnvelope{true, std::move(r), std::nullopt}; }
    static AgentEnvelope failure(std::string code, std::string message) {
        return AgentEnvelope{false, std::nullopt, AgentErrorPayload{std::move(code), std::move(message)}};
    }
    bool operator==(const AgentEnvelope&) const = default;
};

enum class AgentTransportErrorCode { unknownEndpoint, methodNotAllowed, malformedBody, bodyTooLarge };

inline constexpr std::array<AgentTransportErrorCode, 4> kAllAgentTransportErrorCodes = {
    AgentTransportErrorCode::unknownEndpoint, AgentTransportErrorCode::methodNotAllowed,
    AgentTransportErrorCode::malformedBody, AgentTransportErrorCode::bodyTooLarge};

std::string_view rawValue(AgentTransportErrorCode code);
std::optional<AgentTransportErrorCode> agentTransportErrorCodeFromRaw(std::string_view raw);
int httpStatusCode(AgentTransportErrorCode code);

} // namespace pelorin
