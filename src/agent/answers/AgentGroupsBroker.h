#pragma once
// The sidebar group commands of the agent interface: list, add, remove and
// rename groups the user owns, move a project into a group, and change the
// name under which a project is shown. Groups are addressed by name,
// compared without regard to case. Main thread only.
#include <string>
#include <vector>

#include "agent/wire/AgentGroupRecords.h"
#include "agent/wire/AgentStatusRecords.h"

namespace pelorin {

class LPGroup;
class ModelController;
class LPProject;

class AgentGroupsBroker {
public:
    explicit AgentGroupsBroker(ModelController& modelController);

    AgentGroupList list();
    AgentGroupSummary add(const AgentGroupAddRequest& request);
    void remove(const AgentGroupRemoveRequest& request);
    AgentGroupSummary rename(const AgentGroupRenameRequest& request);
    AgentGroupSummary move(const AgentProjectMoveRequest& request);
    AgentProjectSummary renameProject(const AgentProjectRenameRequest& request);

    // Unicode white space and line breaks trimmed from both ends.
    static std::string trimmed(const std::string& name);
    // Equal ignoring case, canonically equivalent spellings equal.
    static bool namesMatch(const std::string& a, const std::string& b);

private:
    std::vector<LPGroup*> sortedGroups();
    AgentGroupSummary summary(LPGroup* group);
    std::string validated(const std::string& name);
    void refuseIfNameIsTaken(const std::string& name);
    LPGroup* resolveEditableGroup(const std::string& name);
    LPProject* resolveProject(const std::string& path);
    LPGroup* permanentProjectsGroup();
    void postRearranged();

    ModelController& model_;
};

}  // namespace pelorin
