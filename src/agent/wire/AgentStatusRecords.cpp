#include "agent/wire/AgentStatusRecords.h"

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

Json toJson(const AgentActiveBuild& b) {
    Json j = Json::object();
    j["identifier"] = agentCanonicalUuid(b.identifier).value_or(b.identifier);
    j["projectPath"] = b.projectPath;
    j["projectName"] = b.projectName;
    j["itemsTotal"] = b.itemsTotal;
    j["itemsCompleted"] = b.itemsCompleted;
    return j;
}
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

Json toJson(const AgentStatus& s) {
    Json j = Json::object();
    j["isIndexing"] = s.isIndexing;
    j["isCompiling"] = s.isCompiling;
    j["isFileWatchingPaused"] = s.isFileWatchingPaused;
    if (s.activeBuild) j["activeBuild"] = toJson(*s.activeBuild);
    j["projectCount"] = s.projectCount;
    j["frameworkCount"] = s.frameworkCount;
    j["logCursor"] = s.logCursor;
    return j;
}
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
