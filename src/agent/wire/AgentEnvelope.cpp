#include "agent/wire/AgentEnvelope.h"

#include "agent/wire/AgentWireCodingImpl.h"
#include "agent/wire/AgentWireRecords.h"

namespace pelorin {

namespace {
constexpr std::string_view kTransportRaw[] = {"unknownEndpoint", "methodNotAllowed", "malformedBody", "bodyTooLarge"};
constexpr int kTransportStatus[] = {404, 405, 400, 413};
} // namespace

std::string_view rawValue(AgentTransportErrorCode code) { return kTransportRaw[static_cast<int>(code)]; }

std::optional<AgentTransportErrorCode> agentTransportErrorCodeFromRaw(std::string_view raw) {
    for (int i = 0; i < 4; ++i)
        if (kTransportRaw[i] == raw) return static_cast<AgentTransportErrorCode>(i);
    return std::nullopt;
}

int httpStatusCode(AgentTransportErrorCode code) { return kTransportStatus[static_cast<int>(code)]; }

using namespace wirejson;

Json toJson(const AgentErrorPayload& e) {
    Json j = Json::object();
    j["code"] = e.code;
    j["message"] = e.message;
    return j;
}
AgentErrorPayload fromJson(const Json& j, const CodingPath& path, AgentErrorPayload*) {
    ObjectReader r(j, path);
    return AgentErrorPayload{r.requiredString("code"), r.requiredString("message")};
}

Json toJson(const AgentEmptyResult&) { return Json::object(); }
AgentEmptyResult fromJson(const Json&, const CodingPath&, AgentEmptyResult*) { return {}; }

Json toJson(const AgentTransportErrorCode& c) { return rawValue(c); }
AgentTransportErrorCode fromJson(const Json& j, const CodingPath& path, AgentTransportErrorCode*) {
    return enumReader(agentTransportErrorCodeFromRaw)(j, path);
}

Json toJson(const AgentEnvelope<AgentEmptyResult>& e) { return envelopeToJson(e); }
AgentEnvelope<AgentEmptyResult> fromJson(const Json& j, const CodingPath& path, AgentEnvelope<AgentEmptyResult>*) {
    return envelopeFromJson<AgentEmptyResult>(j, path);
}

PELORIN_AGENT_CODING(AgentErrorPayload)
PELORIN_AGENT_CODING(AgentEmptyResult)
PELORIN_AGENT_CODING(AgentTransportErrorCode)
PELORIN_AGENT_CODING(AgentEnvelope<AgentEmptyResult>)

} // namespace pelorin
