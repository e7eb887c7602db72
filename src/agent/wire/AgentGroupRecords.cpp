#include "agent/wire/AgentGroupRecords.h"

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

namespace {

auto membersOf(const AgentGroupSummary*) {
    using R = AgentGroupSummary;
    return std::tuple{required("name", &R::name), required("kind", &R::kind, rawEnum(agentGroupKindFromRaw)),
                      required("isEditable", &R::isEditable), required("projectPaths", &R::projectPaths)};
}

auto membersOf(const AgentGroupList*) { return std::tuple{required("groups", &AgentGroupList::groups)}; }

auto membersOf(const AgentGroupAddRequest*) { return std::tuple{defaulted("name", &AgentGroupAddRequest::name)}; }

auto membersOf(const AgentGroupRemoveRequest*) { return std::tuple{defaulted("name", &AgentGroupRemoveRequest::name)}; }

auto membersOf(const AgentGroupRenameRequest*) {
    using R = AgentGroupRenameRequest;
    return std::tuple{defaulted("name", &R::name), defaulted("newName", &R::newName)};
}

auto membersOf(const AgentProjectMoveRequest*) {
    using R = AgentProjectMoveRequest;
    return std::tuple{defaulted("path", &R::path, filePath()), optional("group", &R::group)};
}

auto membersOf(const AgentProjectRenameRequest*) {
    using R = AgentProjectRenameRequest;
    return std::tuple{defaulted("path", &R::path, filePath()), defaulted("name", &R::name)};
}

} // namespace

PELORIN_WIRE_RECORD(AgentGroupSummary)
PELORIN_WIRE_RECORD(AgentGroupList)
PELORIN_WIRE_RECORD(AgentGroupAddRequest)
PELORIN_WIRE_RECORD(AgentGroupRemoveRequest)
PELORIN_WIRE_RECORD(AgentGroupRenameRequest)
PELORIN_WIRE_RECORD(AgentProjectMoveRequest)
PELORIN_WIRE_RECORD(AgentProjectRenameRequest)

} // namespace pelorin
