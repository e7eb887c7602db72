#include "agent/AgentSchema.h"

#include "agent/AgentSchemaJson.h"
#include "agent/wire/AgentWireCodingImpl.h"

namespace pelorin {

using namespace wirejson;

Json toJson(const AgentSchema& schema) {
    Json j = Json::object();
    j["version"] = schema.version;
    Json endpoints = Json::array();
    for (const auto& e : schema.endpoints) {
        Json row = Json::object();
        row["method"] = e.method;
        row["path"] = e.path;
        row["summary"] = e.summary;
        endpoints.push_back(std::move(row));
    }
    j["endpoints"] = std::move(endpoints);
    j["notes"] = schema.notes;
    return j;
}

AgentSchema fromJson(const Json& j, const CodingPath& path, AgentSchema*) {
    ObjectReader r(j, path);
    AgentSchema s;
    s.version = r.requiredString("version");
    s.endpoints = r.required<std::vector<AgentSchemaEndpoint>>("endpoints", [](const Json& v, const CodingPath& p) {
        return readArray<AgentSchemaEndpoint>(v, p, [](const Json& e, const CodingPath& q) {
            ObjectReader row(e, q);
            return AgentSchemaEndpoint{row.requiredString("method"), row.requiredString("path"), row.requiredString("summary")};
        });
    });
    s.notes = r.requiredStringList("notes");
    return s;
}

PELORIN_AGENT_CODING(AgentSchema)

} // namespace pelorin
