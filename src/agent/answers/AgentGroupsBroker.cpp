/*
 * Lists, adds, removes and renames project groups, moves projects between them and renames
 * projects, working on the model's main context. Names and paths from a request are first resolved
 * to model objects, and a blank, taken, unknown, ambiguous or permanent group is refused by
 * throwing before anything is changed. Edits made here then go through postRearranged(), and the
 * answer is a summary built from the changed object. Nothing is cached between calls: groups are
 * fetched anew for each lookup.
 */
#include "agent/answers/AgentGroupsBroker.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "agent/answers/AgentActivityMonitor.h"
#include "agent/answers/AgentCommandBroker.h"
#include "agent/answers/AgentCommandError.h"
#include "agent/wire/AgentPath.h"
#include "model/Entities.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "model/ProjectGroups.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/store/ObjectContext.h"

namespace pelorin {

namespace {


// A group with no stored type, or one other than 1 or 2, counts as a projects group.
AgentGroupKind kindOf(const LPGroup* group) {
    std::optional<std::int64_t> type = group->groupType();
    if (type == 1) return AgentGroupKind::frameworks;
    if (type == 2) return AgentGroupKind::custom;
    return AgentGroupKind::projects;
}

AgentGroupError groupError(AgentGroupError::Case c, std::string text) { return AgentGroupError{c, std::move(text)}; }

}  // namespace

AgentGroupsBroker::AgentGroupsBroker(ModelController& modelController) : model_(modelController) {}

// Works on code points, so white space beyond ASCII goes too, while white space inside the name
// stays. " My Web " keeps the range 1 to 7, "My Web"; a name of white space only ends with begin
// equal to end and gives "".
std::string AgentGroupsBroker::trimmed(const std::string& name) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(name);
    int32_t begin = 0, end = u.length();
    while (begin < end) {
        UChar32 c = u.char32At(begin);
        if (!u_isUWhiteSpace(c)) break;
        begin += U16_LENGTH(c);
    }
    while (end > begin) {
        // The index end - 1 may fall on the second half of a surrogate pair; char32At still gives
        // the whole character, and U16_LENGTH then steps back over both units.
        UChar32 c = u.char32At(end - 1);
        if (!u_isUWhiteSpace(c)) break;
        end -= U16_LENGTH(c);
    }
    std::string out;
    u.tempSubStringBetween(begin, end).toUTF8String(out);
    return out;
}

bool AgentGroupsBroker::namesMatch(const std::string& a, const std::string& b) {
    return agentPathsEqualIgnoringCase(a, b);
}

// A missing sort index counts as 0, and groups with equal indexes keep the order they were fetched
// in.
std::vector<LPGroup*> AgentGroupsBroker::sortedGroups() {
    std::vector<LPGroup*> groups = ModelLookups::groups("FetchAllGroups", model_.contexts().mainContext());
    std::stable_sort(groups.begin(), groups.end(), [](LPGroup* a, LPGroup* b) {
        return a->sortIndex().value_or(0) < b->sortIndex().value_or(0);
    });
    return groups;
}

AgentGroupSummary AgentGroupsBroker::summary(LPGroup* group) {
    AgentGroupSummary s;
    s.name = group->displayValue().value_or("");
    s.kind = kindOf(group);
    s.isEditable = group->groupTypeOr(GroupType::projects) == GroupType::custom;
    std::vector<LPProject*> members = group->children().toVector();
    std::stable_sort(members.begin(), members.end(), [](LPProject* a, LPProject* b) {
        return a->sortIndex().value_or(0) < b->sortIndex().value_or(0);
    });
    for (LPProject* p : members) {
        LPProjectRootFolder* root = p->rootFolder();
        // A project without a root folder, or whose root has no path, is left out of the summary.
        if (std::optional<std::string> path = root ? root->inputFullPath() : std::nullopt) s.projectPaths.push_back(*path);
    }
    return s;
}

AgentGroupList AgentGroupsBroker::list() {
    AgentGroupList out;
    for (LPGroup* g : sortedGroups()) out.groups.push_back(summary(g));
    return out;
}

std::string AgentGroupsBroker::validated(const std::string& name) {
    std::string t = trimmed(name);
    if (t.empty()) throw groupError(AgentGroupError::Case::nameIsEmpty, "");
    return t;
}

// Compares against permanent groups as well as custom ones, ignoring case. The error carries the
// existing group's spelling, not the requested one.
void AgentGroupsBroker::refuseIfNameIsTaken(const std::string& name) {
    for (LPGroup* g : sortedGroups()) {
        std::string existing = g->displayValue().value_or("");
        if (namesMatch(existing, name))
            throw groupError(AgentGroupError::Case::nameAlreadyInUse, g->displayValue().value_or(name));
    }
}

LPGroup* AgentGroupsBroker::resolveEditableGroup(const std::string& name) {
    std::string t = validated(name);
    std::vector<LPGroup*> found;
    for (LPGroup* g : sortedGroups())
        if (namesMatch(g->displayValue().value_or(""), t)) found.push_back(g);
    if (found.empty()) throw groupError(AgentGroupError::Case::noGroupNamed, t);
    // Two groups may match one name; neither is picked, so an edit can't land on the wrong one.
    if (found.size() > 1) throw groupError(AgentGroupError::Case::nameIsAmbiguous, t);
    if (found.front()->groupTypeOr(GroupType::projects) != GroupType::custom)
        throw groupError(AgentGroupError::Case::groupIsPermanent, found.front()->displayValue().value_or(t));
    return found.front();
}

LPProject* AgentGroupsBroker::resolveProject(const std::string& path) {
    ModelLookups::Containing c =
        ModelLookups::projectContaining(AgentPath::normalized(path), false, model_.contexts().mainContext());
    if (!c.project) throw AgentCommandError::noProjectAtPath(path);
    return c.project;
}

// Needed because resolveEditableGroup() refuses groups that aren't custom.
LPGroup* AgentGroupsBroker::permanentProjectsGroup() {
    std::vector<LPGroup*> found = ModelLookups::groups("FetchProjectsGroup", model_.contexts().mainContext());
    if (found.empty()) throw groupError(AgentGroupError::Case::noGroupNamed, "Projects");
    return found.front();
}

// Pending changes are processed before the notification goes out, so observers hear of the edit
// only after that.
void AgentGroupsBroker::postRearranged() {
    if (ObjectContext* c = model_.contexts().mainContext()) c->processPendingChanges();
    NotificationCenter::defaultCenter().post(ModelController::DidRearrangeProjectGroups, &model_);
}

AgentGroupSummary AgentGroupsBroker::add(const AgentGroupAddRequest& request) {
    // Both name checks come before the group is created, so a refused name leaves no unnamed group
    // behind.
    std::string name = validated(request.name);
    refuseIfNameIsTaken(name);
    LPGroup* group = model_.groups().addCustomProjectsGroup();
    if (!group) throw AgentCommandError::modelIsIndexing();
    group->setDisplayValue(name);
    postRearranged();
    return summary(group);
}

void AgentGroupsBroker::remove(const AgentGroupRemoveRequest& request) {
    LPGroup* group = resolveEditableGroup(request.name);
    model_.groups().deleteCustomProjectsGroup(group);
}

AgentGroupSummary AgentGroupsBroker::rename(const AgentGroupRenameRequest& request) {
    LPGroup* group = resolveEditableGroup(request.name);
    std::string newName = validated(request.newName);
    // A new name that matches the group's own skips the check, which would find the group itself:
    // "web" can become "Web".
    if (!namesMatch(newName, group->displayValue().value_or(""))) refuseIfNameIsTaken(newName);
    group->setDisplayValue(newName);
    postRearranged();
    return summary(group);
}

AgentGroupSummary AgentGroupsBroker::move(const AgentProjectMoveRequest& request) {
    LPProject* project = resolveProject(request.path);
    if (project->isKindOf(LPFramework::entityName()))
        throw groupError(AgentGroupError::Case::frameworksCannotBeGrouped, request.path);
    // A missing or blank group name means the permanent projects group.
    std::string groupName = trimmed(request.group.value_or(""));
    LPGroup* target = groupName.empty() ? permanentProjectsGroup() : resolveEditableGroup(groupName);
    // Counted before the project joins: a target holding projects 0, 1 and 2 gives it 3, placing
    // it after them.
    project->setSortIndex(static_cast<std::int64_t>(target->children().size()));
    project->setParentGroup(target);
    postRearranged();
    return summary(target);
}

// Unlike a group's, a blank project name is accepted: it drops the user's name and goes back to
// the root folder's, so "/work/site" gives "site". The flag records which of the two is in use.
AgentProjectSummary AgentGroupsBroker::renameProject(const AgentProjectRenameRequest& request) {
    LPProject* project = resolveProject(request.path);
    std::string name = trimmed(request.name);
    if (!name.empty()) {
        project->setDisplayValue(name);
        project->setDisplayValueWasSetByUser(true);
    } else {
        LPProjectRootFolder* root = project->rootFolder();
        std::string path = root ? root->inputFullPath().value_or("") : std::string();
        project->setDisplayValue(path.empty() ? std::string() : lastPathComponent(path));
        project->setDisplayValueWasSetByUser(false);
    }
    postRearranged();
    return AgentCommandBroker::summary(project);
}

}  // namespace pelorin
