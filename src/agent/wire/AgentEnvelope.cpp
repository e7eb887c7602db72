/*
 * Maps the transport's refusal codes to their raw strings and HTTP statuses, and gives the
 * envelope's error and empty result their JSON form.
 */
#include "agent/wire/AgentEnvelope.h"

#include "agent/wire/AgentWireRecords.h"

namespace pelorin {

namespace {
// Both tables are indexed by the enumerator's number and have to keep its order: malformedBody is
// 2, so it takes "malformedBody" and 400.
constexpr std::string_view kTransportRaw[] = {"unknownEndpoint", "methodNotAllowed", "malformedBody", "bodyTooLarge"};
constexpr int kTransportStatus[] = {404, 405, 400, 413};
} // namespace

std::string_view rawValue(AgentTransportErrorCode code) { return kTransportRaw[static_cast<int>(code)]; }

std::optional<AgentTransportErrorCode> agentTransportErrorCodeFromRaw(std::string_view raw) {
    // The bound is the length of kTransportRaw, so a fifth code needs it raised as well.
    for (int i = 0; i < 4; ++i)
        if (kTransportRaw[i] == raw) return static_cast<AgentTransportErrorCode>(i);
    return std::nullopt;
}

int httpStatusCode(AgentTransportErrorCode code) { return kTransportStatus[static_cast<int>(code)]; }

using namespace wirejson;

namespace {
auto membersOf(const AgentErrorPayload*) {
    using R = AgentErrorPayload;
    return std::tuple{required("code", &R::code), required("message", &R::message)};
}
} // namespace

PELORIN_WIRE_RECORD(AgentErrorPayload)
PELORIN_WIRE_CODING(AgentTransportErrorCode, rawEnum(agentTransportErrorCodeFromRaw))
PELORIN_WIRE_CODING(AgentEnvelope<AgentEmptyResult>, envelopeCoding<AgentEmptyResult>())

// Written as {} and read from any JSON value.
Json toJson(const AgentEmptyResult&) { return Json::object(); }
// The last parameter is not read; its type lets the wanted result choose the overload.
AgentEmptyResult fromJson(const Json&, const CodingPath&, AgentEmptyResult*) { return {}; }
PELORIN_AGENT_CODING(AgentEmptyResult)

} // namespace pelorin
