/*
 * Ties the group records to their JSON members and turns group errors into a code and a sentence.
 * Each membersOf overload lists a record's members with a rule for missing ones, and the
 * PELORIN_WIRE_RECORD lines at the end name the same records for the wire coder. Replies use
 * required members, while requests use defaulted or optional ones, so a sparse request still
 * reads. The error texts live in one table that both error methods look up by case.
 */
#include "agent/wire/AgentGroupRecords.h"

#include "agent/wire/AgentWireRecords.h"
#include "platform/ErrorTable.h"

namespace pelorin {

PELORIN_RAW_ENUM(AgentGroupKind, agentGroupKindFromRaw, "projects", "frameworks", "custom")

namespace {

// What each case says; {0} is the quoted group name or path.
struct GroupErrorRow {
    AgentGroupError::Case which;
    const char* code;
    const char* message;
};

using GroupCase = AgentGroupError::Case;
// Keep the rows in the order of the Case enumerators; the static_assert below stops the build
// otherwise.
constexpr GroupErrorRow kGroupErrors[] = {
    {GroupCase::noGroupNamed, "noGroupNamed", "There is no group called {0}. List the groups to see the ones there are."},
    {GroupCase::nameAlreadyInUse, "nameAlreadyInUse",
     "There is already a group called {0}, and two groups of the same name could not afterwards be told apart."},
    {GroupCase::nameIsAmbiguous, "nameIsAmbiguous",
     "More than one group is called {0}, so it is not clear which one was meant. Rename one of them in Pelorin first."},
    {GroupCase::groupIsPermanent, "groupIsPermanent",
     "{0} is one of Pelorin's own groups. It cannot be renamed, deleted, or used to hold projects that were not put there by Pelorin."},
    {GroupCase::frameworksCannotBeGrouped, "frameworksCannotBeGrouped",
     "{0} is a framework, and frameworks stay in the Frameworks group. Only projects can be moved."},
    {GroupCase::nameIsEmpty, "nameIsEmpty", "A group needs a name."},
};
static_assert(rowsInCaseOrder(kGroupErrors));

} // namespace

std::string AgentGroupError::code() const { return rowOf(kGroupErrors, which).code; }

std::string AgentGroupError::errorDescription() const {
    // The quotes are added here, so the table holds a bare {0}. Text is not escaped: a"b comes out
    // as "a"b". The nameIsEmpty message has no {0}, so its text goes unused.
    return filledMessage(rowOf(kGroupErrors, which).message, {"\"" + text + "\""});
}

using namespace wirejson;

namespace {

auto membersOf(const AgentGroupSummary*) {
    using R = AgentGroupSummary;
    // A summary without isEditable is refused, and so is the kind "Custom", because the raw names
    // are matched with their capitals.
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
    // A missing or null group reads as nullopt, but "" stays a present, empty name.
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
