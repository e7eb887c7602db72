#include "agent/wire/AgentCollectionRecords.h"

#include "agent/wire/AgentWireCodingImpl.h"
#include "agent/wire/AgentWireRecords.h"

namespace pelorin {

PELORIN_RAW_ENUM(AgentCollectionKind, agentCollectionKindFromRaw, "hooks", "buildSteps", "webpPresets", "userLanguages")
PELORIN_RAW_ENUM(AgentBuildStepType, agentBuildStepTypeFromRaw, "processItems", "processRemainingItems", "runScript")

AgentCollectionReorderRequest::AgentCollectionReorderRequest(std::string path_, AgentCollectionKind kind_, std::string id_,
                                                             std::int64_t position_)
    : path(std::move(path_)), kind(kind_), id(std::move(id_)), position(position_ < 0 ? 0 : position_) {}

using namespace wirejson;

namespace {
const auto readKind = enumReader(agentCollectionKindFromRaw);
const auto readStepType = enumReader(agentBuildStepTypeFromRaw);
AgentCollectionRow readRow(const Json& v, const CodingPath& p) { return fromJson(v, p, (AgentCollectionRow*)nullptr); }
} // namespace

Json toJson(const AgentCollectionRow& row) {
    Json j = Json::object();
    j["id"] = row.id;
    j["name"] = row.name;
    if (row.position) j["position"] = *row.position;
    if (row.buildStepType) j["buildStepType"] = rawValue(*row.buildStepType);
    if (row.matches) j["matches"] = *row.matches;
    j["values"] = valueMapToJson(row.values);
    return j;
}
AgentCollectionRow fromJson(const Json& j, const CodingPath& path, AgentCollectionRow*) {
    ObjectReader r(j, path);
    AgentCollectionRow row;
    row.id = r.requiredString("id");
    row.name = r.requiredString("name");
    row.position = r.integer("position");
    row.buildStepType = r.optional<AgentBuildStepType>("buildStepType", readStepType);
    row.matches = r.string("matches");
    row.values = r.requiredValueMap("values");
    return row;
}

Json toJson(const AgentCollectionRowList& rows) {
    return arrayToJson(rows, [](const AgentCollectionRow& r) { return toJson(r); });
}
AgentCollectionRowList fromJson(const Json& j, const CodingPath& path, AgentCollectionRowList*) {
    return readArray<AgentCollectionRow>(j, path, readRow);
}

Json toJson(const AgentCollectionList& l) {
    Json j = Json::object();
    j["projectPath"] = l.projectPath;
    Json c = Json::object();
    for (const auto& [kind, rows] : l.collections) c[std::string(rawValue(kind))] = toJson(rows);
    j["collections"] = c;
    return j;
}
AgentCollectionList fromJson(const Json& j, const CodingPath& path, AgentCollectionList*) {
    ObjectReader r(j, path);
    AgentCollectionList l;
    l.projectPath = r.requiredString("projectPath");
    l.collections = r.required<std::map<AgentCollectionKind, std::vector<AgentCollectionRow>>>(
        "collections", [](const Json& v, const CodingPath& p) {
            if (!v.is_object()) throwTypeMismatch(p);
            std::map<AgentCollectionKind, std::vector<AgentCollectionRow>> out;
            for (auto it = v.begin(); it != v.end(); ++it) {
                auto kind = agentCollectionKindFromRaw(it.key());
                if (!kind) throwDataCorrupted(appending(p, it.key()), "Unknown collection kind.");
                out[*kind] = readArray<AgentCollectionRow>(it.value(), appending(p, it.key()), readRow);
            }
            return out;
        });
    return l;
}

Json toJson(const AgentCollectionListRequest& q) {
    Json j = Json::object();
    j["path"] = q.path;
    if (q.kind) j["kind"] = rawValue(*q.kind);
    return j;
}
AgentCollectionListRequest fromJson(const Json& j, const CodingPath& path, AgentCollectionListRequest*) {
    ObjectReader r(j, path);
    auto p = r.pathString("path").value_or("");
    return AgentCollectionListRequest{std::move(p), r.optional<AgentCollectionKind>("kind", readKind)};
}

Json toJson(const AgentCollectionAddRequest& q) {
    Json j = Json::object();
    j["path"] = q.path;
    j["kind"] = rawValue(q.kind);
    if (q.buildStepType) j["buildStepType"] = rawValue(*q.buildStepType);
    if (q.fileExtension) j["fileExtension"] = *q.fileExtension;
    j["values"] = valueMapToJson(q.values);
    j["literals"] = stringMapToJson(q.literals);
    return j;
}
AgentCollectionAddRequest fromJson(const Json& j, const CodingPath& path, AgentCollectionAddRequest*) {
    ObjectReader r(j, path);
    AgentCollectionAddRequest q;
    q.path = r.pathString("path").value_or("");
    q.kind = r.optional<AgentCollectionKind>("kind", readKind).value_or(AgentCollectionKind::hooks);
    q.buildStepType = r.optional<AgentBuildStepType>("buildStepType", readStepType);
    q.fileExtension = r.string("fileExtension");
    q.values = r.valueMap("values").value_or(AgentSettingValueMap{});
    q.literals = r.stringMap("literals").value_or(std::map<std::string, std::string>{});
    return q;
}

Json toJson(const AgentCollectionRemoveRequest& q) {
    Json j = Json::object();
    j["path"] = q.path;
    j["kind"] = rawValue(q.kind);
    j["id"] = q.id;
    return j;
}
AgentCollectionRemoveRequest fromJson(const Json& j, const CodingPath& path, AgentCollectionRemoveRequest*) {
    ObjectReader r(j, path);
    AgentCollectionRemoveRequest q;
    q.path = r.pathString("path").value_or("");
    q.kind = r.optional<AgentCollectionKind>("kind", readKind).value_or(AgentCollectionKind::hooks);
    q.id = r.string("id").value_or("");
    return q;
}

Json toJson(const AgentCollectionReorderRequest& q) {
    Json j = Json::object();
    j["path"] = q.path;
    j["kind"] = rawValue(q.kind);
    j["id"] = q.id;
    j["position"] = q.position;
    return j;
}
AgentCollectionReorderRequest fromJson(const Json& j, const CodingPath& path, AgentCollectionReorderRequest*) {
    ObjectReader r(j, path);
    auto p = r.pathString("path").value_or("");
    auto kind = r.optional<AgentCollectionKind>("kind", readKind).value_or(AgentCollectionKind::buildSteps);
    auto id = r.string("id").value_or("");
    auto position = r.integer("position").value_or(0);
    return AgentCollectionReorderRequest(std::move(p), kind, std::move(id), position);
}

Json toJson(const AgentCollectionPatch& q) {
    Json j = Json::object();
    j["path"] = q.path;
    j["kind"] = rawValue(q.kind);
    j["id"] = q.id;
    j["values"] = valueMapToJson(q.values);
    j["literals"] = stringMapToJson(q.literals);
    return j;
}
AgentCollectionPatch fromJson(const Json& j, const CodingPath& path, AgentCollectionPatch*) {
    ObjectReader r(j, path);
    AgentCollectionPatch q;
    q.path = r.pathString("path").value_or("");
    q.kind = r.optional<AgentCollectionKind>("kind", readKind).value_or(AgentCollectionKind::hooks);
    q.id = r.string("id").value_or("");
    q.values = r.valueMap("values").value_or(AgentSettingValueMap{});
    q.literals = r.stringMap("literals").value_or(std::map<std::string, std::string>{});
    return q;
}

Json toJson(const AgentCollectionSchemaRequest& q) {
    Json j = Json::object();
    if (q.kind) j["kind"] = rawValue(*q.kind);
    return j;
}
AgentCollectionSchemaRequest fromJson(const Json& j, const CodingPath& path, AgentCollectionSchemaRequest*) {
    ObjectReader r(j, path);
    return AgentCollectionSchemaRequest{r.optional<AgentCollectionKind>("kind", readKind)};
}

PELORIN_AGENT_CODING(AgentCollectionRow)
PELORIN_AGENT_CODING(AgentCollectionRowList)
PELORIN_AGENT_CODING(AgentCollectionList)
PELORIN_AGENT_CODING(AgentCollectionListRequest)
PELORIN_AGENT_CODING(AgentCollectionAddRequest)
PELORIN_AGENT_CODING(AgentCollectionRemoveRequest)
PELORIN_AGENT_CODING(AgentCollectionReorderRequest)
PELORIN_AGENT_CODING(AgentCollectionPatch)
PELORIN_AGENT_CODING(AgentCollectionSchemaRequest)

} // namespace pelorin
