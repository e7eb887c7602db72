#include "agent/wire/AgentSettingsRecords.h"

#include "agent/wire/AgentJsonText.h"
#include "agent/wire/AgentWireCodingImpl.h"
#include "agent/wire/AgentWireRecords.h"

namespace pelorin {

using namespace wirejson;

namespace {
Json languagesToJson(const std::map<std::string, AgentSettingValueMap>& languages) {
    Json j = Json::object();
    for (const auto& [k, v] : languages) j[k] = valueMapToJson(v);
    return j;
}
std::map<std::string, AgentSettingValueMap> readLanguages(const Json& j, const CodingPath& path) {
    if (!j.is_object()) throwTypeMismatch(path);
    std::map<std::string, AgentSettingValueMap> out;
    for (auto it = j.begin(); it != j.end(); ++it) out[it.key()] = readValueMap(it.value(), appending(path, it.key()));
    return out;
}
} // namespace

Json toJson(const AgentSettingsSnapshot& s) {
    Json j = Json::object();
    j["projectPath"] = s.projectPath;
    j["project"] = valueMapToJson(s.project);
    j["languages"] = languagesToJson(s.languages);
    return j;
}
AgentSettingsSnapshot fromJson(const Json& j, const CodingPath& path, AgentSettingsSnapshot*) {
    ObjectReader r(j, path);
    AgentSettingsSnapshot s;
    s.projectPath = r.requiredString("projectPath");
    s.project = r.requiredValueMap("project");
    s.languages = r.required<std::map<std::string, AgentSettingValueMap>>("languages", readLanguages);
    return s;
}

Json toJson(const AgentSettingsPatch& p) {
    Json j = Json::object();
    j["path"] = p.path;
    if (p.language) j["language"] = *p.language;
    if (p.fileExtension) j["fileExtension"] = *p.fileExtension;
    if (p.group) j["group"] = *p.group;
    if (p.row) j["row"] = *p.row;
    j["values"] = valueMapToJson(p.values);
    j["literals"] = stringMapToJson(p.literals);
    return j;
}
AgentSettingsPatch fromJson(const Json& j, const CodingPath& path, AgentSettingsPatch*) {
    ObjectReader r(j, path);
    AgentSettingsPatch p;
    p.path = r.pathString("path").value_or("");
    p.language = r.string("language");
    p.fileExtension = r.string("fileExtension");
    p.group = r.string("group");
    p.row = r.string("row");
    p.values = r.valueMap("values").value_or(AgentSettingValueMap{});
    p.literals = r.stringMap("literals").value_or(std::map<std::string, std::string>{});
    return p;
}

template <class Members>
void jsonMembers(const AgentSettingsOutcome& o, Members& m) {
    m("projectPath", o.projectPath);
    m("applied", o.applied);
    m("propagatedSettings", o.propagatedSettings);
    m("outputPathsStale", o.outputPathsStale);
    if (o.language) m("language", *o.language);
    if (o.fileExtension) m("fileExtension", *o.fileExtension);
}
Json toJson(const AgentSettingsOutcome& o) { return treeOf(o); }
void writeJson(std::string& out, const AgentSettingsOutcome& o) { writeObject(out, o); }
AgentSettingsOutcome fromJson(const Json& j, const CodingPath& path, AgentSettingsOutcome*) {
    ObjectReader r(j, path);
    AgentSettingsOutcome o;
    o.projectPath = r.requiredString("projectPath");
    o.applied = r.requiredValueMap("applied");
    o.propagatedSettings = r.requiredStringList("propagatedSettings");
    o.outputPathsStale = r.requiredStringList("outputPathsStale");
    o.language = r.string("language");
    o.fileExtension = r.string("fileExtension");
    return o;
}

Json toJson(const AgentDefaultsSnapshot& s) {
    Json j = Json::object();
    j["project"] = valueMapToJson(s.project);
    j["languages"] = languagesToJson(s.languages);
    return j;
}
AgentDefaultsSnapshot fromJson(const Json& j, const CodingPath& path, AgentDefaultsSnapshot*) {
    ObjectReader r(j, path);
    AgentDefaultsSnapshot s;
    s.project = r.requiredValueMap("project");
    s.languages = r.required<std::map<std::string, AgentSettingValueMap>>("languages", readLanguages);
    return s;
}

Json toJson(const AgentDefaultsPatch& p) {
    Json j = Json::object();
    if (p.language) j["language"] = *p.language;
    j["values"] = valueMapToJson(p.values);
    j["literals"] = stringMapToJson(p.literals);
    return j;
}
AgentDefaultsPatch fromJson(const Json& j, const CodingPath& path, AgentDefaultsPatch*) {
    ObjectReader r(j, path);
    AgentDefaultsPatch p;
    p.language = r.string("language");
    p.values = r.valueMap("values").value_or(AgentSettingValueMap{});
    p.literals = r.stringMap("literals").value_or(std::map<std::string, std::string>{});
    return p;
}

Json toJson(const AgentDefaultsSchemaRequest& p) {
    Json j = Json::object();
    if (p.language) j["language"] = *p.language;
    return j;
}
AgentDefaultsSchemaRequest fromJson(const Json& j, const CodingPath& path, AgentDefaultsSchemaRequest*) {
    ObjectReader r(j, path);
    return AgentDefaultsSchemaRequest{r.string("language")};
}

Json toJson(const AgentDefaultsOutcome& o) {
    Json j = Json::object();
    j["applied"] = valueMapToJson(o.applied);
    if (o.language) j["language"] = *o.language;
    return j;
}
AgentDefaultsOutcome fromJson(const Json& j, const CodingPath& path, AgentDefaultsOutcome*) {
    ObjectReader r(j, path);
    return AgentDefaultsOutcome{r.requiredValueMap("applied"), r.string("language")};
}

PELORIN_AGENT_CODING(AgentSettingsSnapshot)
PELORIN_AGENT_CODING(AgentSettingsPatch)
PELORIN_AGENT_CODING(AgentSettingsOutcome)
PELORIN_AGENT_CODING(AgentDefaultsSnapshot)
PELORIN_AGENT_CODING(AgentDefaultsPatch)
PELORIN_AGENT_CODING(AgentDefaultsSchemaRequest)
PELORIN_AGENT_CODING(AgentDefaultsOutcome)

} // namespace pelorin
