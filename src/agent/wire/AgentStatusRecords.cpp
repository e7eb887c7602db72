#include "agent/wire/AgentStatusRecords.h"

#include "agent/wire/AgentJsonText.h"
#include "agent/wire/AgentWireCodingImpl.h"
#include "agent/wire/AgentWireRecords.h"

#include <cctype>

namespace pelorin {

std::optional<std::string> agentCanonicalUuid(const std::string& text) {
    if (text.size() != 36) return std::nullopt;
    std::string out = text;
    for (std::size_t i = 0; i < out.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash) {
            if (out[i] != '-') return std::nullopt;
        } else {
            if (!std::isxdigit(static_cast<unsigned char>(out[i]))) return std::nullopt;
            out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[i])));
        }
    }
    return out;
}

using namespace wirejson;

Json toJson(const AgentProjectSummary& s) {
    Json j = Json::object();
    j["path"] = s.path;
    j["name"] = s.name;
    j["isFramework"] = s.isFramework;
    j["isEnabled"] = s.isEnabled;
    j["usesBuildFolder"] = s.usesBuildFolder;
    if (s.buildFolderName) j["buildFolderName"] = *s.buildFolderName;
    if (s.group) j["group"] = *s.group;
    return j;
}
AgentProjectSummary fromJson(const Json& j, const CodingPath& path, AgentProjectSummary*) {
    ObjectReader r(j, path);
    AgentProjectSummary s;
    s.path = r.requiredString("path");
    s.name = r.requiredString("name");
    s.isFramework = r.requiredBool("isFramework");
    s.isEnabled = r.requiredBool("isEnabled");
    s.usesBuildFolder = r.requiredBool("usesBuildFolder");
    s.buildFolderName = r.string("buildFolderName");
    s.group = r.string("group");
    return s;
}

Json toJson(const AgentProjectSummaryList& list) {
    return arrayToJson(list, [](const AgentProjectSummary& s) { return toJson(s); });
}
AgentProjectSummaryList fromJson(const Json& j, const CodingPath& path, AgentProjectSummaryList*) {
    return readArray<AgentProjectSummary>(
        j, path, [](const Json& e, const CodingPath& p) { return fromJson(e, p, (AgentProjectSummary*)nullptr); });
}

template <class Members>
void jsonMembers(const AgentActiveBuild& b, Members& m) {
    m("identifier", agentCanonicalUuid(b.identifier).value_or(b.identifier));
    m("projectPath", b.projectPath);
    m("projectName", b.projectName);
    m("itemsTotal", b.itemsTotal);
    m("itemsCompleted", b.itemsCompleted);
}
Json toJson(const AgentActiveBuild& b) { return treeOf(b); }
void writeJson(std::string& out, const AgentActiveBuild& b) { writeObject(out, b); }
AgentActiveBuild fromJson(const Json& j, const CodingPath& path, AgentActiveBuild*) {
    ObjectReader r(j, path);
    AgentActiveBuild b;
    b.identifier = r.required<std::string>("identifier", [](const Json& v, const CodingPath& p) {
        auto uuid = agentCanonicalUuid(readString(v, p));
        if (!uuid) throwDataCorrupted(p, "Attempted to decode UUID from invalid UUID string.");
        return *uuid;
    });
    b.projectPath = r.requiredString("projectPath");
    b.projectName = r.requiredString("projectName");
    b.itemsTotal = r.requiredInt("itemsTotal");
    b.itemsCompleted = r.requiredInt("itemsCompleted");
    return b;
}

template <class Members>
void jsonMembers(const AgentStatus& s, Members& m) {
    m("isIndexing", s.isIndexing);
    m("isCompiling", s.isCompiling);
    m("isFileWatchingPaused", s.isFileWatchingPaused);
    m.optional("activeBuild", presentValue(s.activeBuild));
    m("projectCount", s.projectCount);
    m("frameworkCount", s.frameworkCount);
    m("logCursor", s.logCursor);
}
Json toJson(const AgentStatus& s) { return treeOf(s); }
void writeJson(std::string& out, const AgentStatus& s) { writeObject(out, s); }
AgentStatus fromJson(const Json& j, const CodingPath& path, AgentStatus*) {
    ObjectReader r(j, path);
    AgentStatus s;
    s.isIndexing = r.requiredBool("isIndexing");
    s.isCompiling = r.requiredBool("isCompiling");
    s.isFileWatchingPaused = r.requiredBool("isFileWatchingPaused");
    s.activeBuild = r.optional<AgentActiveBuild>(
        "activeBuild", [](const Json& v, const CodingPath& p) { return fromJson(v, p, (AgentActiveBuild*)nullptr); });
    s.projectCount = r.requiredInt("projectCount");
    s.frameworkCount = r.requiredInt("frameworkCount");
    s.logCursor = r.requiredUInt("logCursor");
    return s;
}

PELORIN_AGENT_CODING(AgentProjectSummary)
PELORIN_AGENT_CODING(AgentProjectSummaryList)
PELORIN_AGENT_CODING(AgentActiveBuild)
PELORIN_AGENT_CODING(AgentStatus)

} // namespace pelorin
