// Maps one HTTP request (method, target, body) to a command or a refusal,
// after the endpoint table (AgentEndpointTable.inc). Keeps no state and
// touches nothing but its arguments.
#pragma once

#include "agent/AgentCommand.h"
#include "agent/AgentEndpoint.h"
#include "agent/wire/AgentEnvelope.h"
#include "agent/wire/AgentMessageLimits.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

class AgentRequestRouter {
public:
    static constexpr std::size_t maximumBodyBytes = AgentMessageLimits::maximumRequestBodyBytes;

    // The endpoints of AgentEndpointTable.inc.
    using Endpoint = AgentEndpoint;
    static constexpr std::size_t endpointCount = agentEndpointCount;
    static const std::array<Endpoint, endpointCount>& allEndpoints();

    static std::string_view rawValue(Endpoint e);
    static std::optional<Endpoint> endpointFromRaw(std::string_view raw);
    // Removes one trailing "/" from a path of two or more characters first.
    static std::optional<Endpoint> endpointForPath(std::string_view path);
    static bool isReadOnly(Endpoint e);
    static std::string_view methodName(Endpoint e);
    // Exact comparison: GET or HEAD for read-only endpoints, POST otherwise.
    static bool allows(Endpoint e, std::string_view method);
    static AgentCommandKind commandKind(Endpoint e);

    struct Outcome {
        std::optional<AgentCommand> command;
        // Set when refused; the router always supplies a detail.
        std::optional<AgentTransportErrorCode> refusal;
        std::optional<std::string> detail;

        static Outcome makeCommand(AgentCommand c) { return Outcome{std::move(c), std::nullopt, std::nullopt}; }
        static Outcome refuse(AgentTransportErrorCode code, std::optional<std::string> detail) {
            return Outcome{std::nullopt, code, std::move(detail)};
        }
        bool isCommand() const { return command.has_value(); }
        bool operator==(const Outcome&) const = default;
    };

    // Never throws: every problem is a refusal. Checks size, then method on a
    // known endpoint, then the path, then the body.
    Outcome route(std::string_view method, std::string_view target, std::string_view body) const;

    // The request target up to its first "#", then up to its first "?".
    static std::string pathFromTarget(std::string_view target);
};

} // namespace pelorin
