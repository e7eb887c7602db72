#include "agent/wire/AgentGroupRecords.h"

#include "agent/wire/AgentWireCodingImpl.h"
#include "agent/wire/AgentWireRecords.h"

namespace pelorin {

PELORIN_RAW_ENUM(AgentGroupKind, agentGroupKindFromRaw, "projects", "frameworks", "custom")

std::string AgentGroupError::code() const {
    switch (which) {
    case Case::noGroupNamed: return "noGroupNamed";
    case Case::nameAlreadyInUse: return "nameAlreadyInUse";
    case Case::nameIsAmbiguous: return "nameIsAmbiguous";
    case Case::groupIsPermanent: return "groupIsPermanent";
    case Case::frameworksCannotBeGrouped: return "frameworksCannotBeGrouped";
    case Case::nameIsEmpty: return "nameIsEmpty";
    }
    return {};
}

std::string AgentGroupError::errorDescription() const {
    const std::string q = "\"" + text + "\"";
    switch (which) {
    case Case::noGroupNamed: return "There is no group called " + q + ". List the groups to see the ones there are.";
    case Case::nameAlreadyInUse:
        return "There is already a group called " + q + ", and two groups of the same name could not afterwards be told apart.";
    case Case::nameIsAmbiguous:
        return "More than one group is called " + q + ", so it is not clear which one was meant. Rename one of them in Pelorin first.";
    case Case::groupIsPermanent:
        return q + " is one of Pelorin's own groups. It cannot be renamed, deleted, or used to hold projects that were not put there by Pelorin.";
    case Case::frameworksCannotBeGrouped:
        return q + " is a framework, and frameworks stay in the Frameworks group. Only projects can be moved.";
    case Case::nameIsEmpty: return "A group needs a name.";
    }
    return {};
}

using namespace wirejson;

Json toJson(const AgentGroupSummary& s) {
    Json j = Json::object();
    j["name"] = s.name;
    j["kind"] = rawValue(s.kind);
    j["isEditable"] = s.isEditable;
    j["projectPaths"] = s.projectPaths;
    return j;
}
AgentGroupSummary fromJson(const Json& j, const CodingPath& path, AgentGroupSummary*) {
    ObjectReader r(j, path);
    AgentGroupSummary s;
    s.name = r.requiredString("name");
    s.kind = r.required<AgentGroupKind>("kind", enumReader(agentGroupKindFromRaw));
    s.isEditable = r.requiredBool("isEditable");
    s.projectPaths = r.requiredStringList("projectPaths");
    return s;
}

Json toJson(const AgentGroupList& l) {
    Json j = Json::object();
    j["groups"] = arrayToJson(l.groups, [](const AgentGroupSummary& s) { return toJson(s); });
    return j;
}
AgentGroupList fromJson(const Json& j, const CodingPath& path, AgentGroupList*) {
    ObjectReader r(j, path);
    AgentGroupList l;
    l.groups = r.required<std::vector<AgentGroupSummary>>("groups", [](const Json& v, const CodingPath& p) {
        return readArray<AgentGroupSummary>(
            v, p, [](const Json& e, const CodingPath& q) { return fromJson(e, q, (AgentGroupSummary*)nullptr); });
    });
    return l;
}

Json toJson(const AgentGroupAddRequest& r) {
    Json j = Json::object();
    j["name"] = r.name;
    return j;
}
AgentGroupAddRequest fromJson(const Json& j, const CodingPath& path, AgentGroupAddRequest*) {
    return AgentGroupAddRequest{ObjectReader(j, path).string("name").value_or("")};
}

Json toJson(const AgentGroupRemoveRequest& r) {
    Json j = Json::object();
    j["name"] = r.name;
    return j;
}
AgentGroupRemoveRequest fromJson(const Json& j, const CodingPath& path, AgentGroupRemoveRequest*) {
    return AgentGroupRemoveRequest{ObjectReader(j, path).string("name").value_or("")};
}

Json toJson(const AgentGroupRenameRequest& r) {
    Json j = Json::object();
    j["name"] = r.name;
    j["newName"] = r.newName;
    return j;
}
AgentGroupRenameRequest fromJson(const Json& j, const CodingPath& path, AgentGroupRenameRequest*) {
    ObjectReader r(j, path);
    auto name = r.string("name").value_or("");
    return AgentGroupRenameRequest{std::move(name), r.string("newName").value_or("")};
}

Json toJson(const AgentProjectMoveRequest& r) {
    Json j = Json::object();
    j["path"] = r.path;
    if (r.group) j["group"] = *r.group;
    return j;
}
AgentProjectMoveRequest fromJson(const Json& j, const CodingPath& path, AgentProjectMoveRequest*) {
    ObjectReader r(j, path);
    auto p = r.pathString("path").value_or("");
    return AgentProjectMoveRequest{std::move(p), r.string("group")};
}

Json toJson(const AgentProjectRenameRequest& r) {
    Json j = Json::object();
    j["path"] = r.path;
    j["name"] = r.name;
    return j;
}
AgentProjectRenameRequest fromJson(const Json& j, const CodingPath& path, AgentProjectRenameRequest*) {
    ObjectReader r(j, path);
    auto p = r.pathString("path").value_or("");
    return AgentProjectRenameRequest{std::move(p), r.string("name").value_or("")};
}

PELORIN_AGENT_CODING(AgentGroupSummary)
PELORIN_AGENT_CODING(AgentGroupList)
PELORIN_AGENT_CODING(AgentGroupAddRequest)
PELORIN_AGENT_CODING(AgentGroupRemoveRequest)
PELORIN_AGENT_CODING(AgentGroupRenameRequest)
PELORIN_AGENT_CODING(AgentProjectMoveRequest)
PELORIN_AGENT_CODING(AgentProjectRenameRequest)

} // namespace pelorin
