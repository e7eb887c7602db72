/*
 * Keeps the sidebar's groups in the main context and publishes how many projects they hold. The
 * default groups are looked up before they are made, so setting them up again adds nothing.
 * Deleting a user's group first moves its projects to the default Projects group, because they
 * would otherwise be deleted with it. The two published counts change only in updateProjectCounts,
 * which none of the other methods calls, so whoever changes the groups or their projects has to
 * call it.
 */
#include "model/ProjectGroups.h"

#include <algorithm>

#include "model/ConfigFileSync.h"
#include "model/Entities.h"
#include "model/FetchTemplates.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "platform/NotificationCenter.h"
#include "platform/store/ObjectContext.h"

namespace pelorin {

namespace {

constexpr std::int64_t kProjectsGroupType = 0;
constexpr std::int64_t kFrameworksGroupType = 1;

// A group the template finds is left as it is, with its present name and index; the values given
// here apply only to a new one.
void makeDefaultGroup(ObjectContext* context, std::int64_t type, const char* name, std::int64_t index,
                      const char* templateName) {
    if (!context) return;
    if (!ModelLookups::groups(templateName, context).empty()) return;
    LPGroup* group = context->insert<LPGroup>();
    if (!group) return;
    group->setDisplayValue(std::string(name));
    group->setGroupType(type);
    group->setSortIndex(index);
}

}  // namespace

void ProjectGroups::initializeModelDefaultGroups() {
    ObjectContext* context = c_.contexts().mainContext();
    makeDefaultGroup(context, kProjectsGroupType, "Projects", 0, "FetchProjectsGroup");
    makeDefaultGroup(context, kFrameworksGroupType, "Frameworks", 1, "FetchFrameworksGroup");
}

LPGroup* ProjectGroups::addCustomProjectsGroup() {
    ObjectContext* context = c_.contexts().mainContext();
    if (!context) return nullptr;
    // Frees index 1 for the new group, right after the group at 0: indexes 0, 1, 2 become 0, 2, 3.
    // Groups at 0 or without an index stay put.
    for (LPGroup* g : ModelLookups::groups("FetchAllGroups", context)) {
        std::optional<std::int64_t> index = g->sortIndex();
        if (index && *index > 0) g->setSortIndex(*index + 1);
    }
    LPGroup* group = context->insert<LPGroup>();
    if (!group) return nullptr;
    group->setDisplayValue(std::string("New Group"));
    group->setGroupType(GroupType::custom);
    group->setSortIndex(std::int64_t{1});
    return group;
}

void ProjectGroups::deleteCustomProjectsGroup(LPGroup* group) {
    ObjectContext* context = c_.contexts().mainContext();
    if (!context || !group) return;
    // A group without a type counts as a projects group, and so is refused too.
    if (group->groupTypeOr(GroupType::projects) != GroupType::custom) {
        c_.log("Refused to delete the group \"" + group->displayValue().value_or("") +
               "\" because it is not one the user created.");
        return;
    }
    // If the projects cannot be moved, the group stays and nothing is deleted.
    if (!group->children().empty() && !rehomeChildren(group)) return;
    context->deleteObject(group);
    // Processed before the notification, so that observers find the group already gone.
    context->processPendingChanges();
    NotificationCenter::defaultCenter().post(ModelController::DidRemoveCustomProjectsGroup, &c_);
}

bool ProjectGroups::rehomeChildren(LPGroup* group) {
    std::vector<LPGroup*> found = ModelLookups::groups("FetchProjectsGroup", group->context());
    if (found.empty()) {
        c_.log("Refused to delete the group \"" + group->displayValue().value_or("") +
               "\": the default Projects group could not be found, and its projects would go with it.");
        return false;
    }
    LPGroup* projectsGroup = found.front();
    // Read before the loop, since each move adds to this set. With three projects already there,
    // two arrivals get 3 and 4.
    const std::int64_t base = static_cast<std::int64_t>(projectsGroup->children().size());
    // A copy, because setParentGroup takes the project out of the children being walked.
    std::vector<LPProject*> moving = group->children().toVector();
    // A missing index sorts as 0, and projects with equal indexes keep their order.
    std::stable_sort(moving.begin(), moving.end(), [](LPProject* a, LPProject* b) {
        return a->sortIndex().value_or(0) < b->sortIndex().value_or(0);
    });
    for (std::size_t i = 0; i < moving.size(); ++i) {
        moving[i]->setSortIndex(base + static_cast<std::int64_t>(i));
        moving[i]->setParentGroup(projectsGroup);
    }
    return true;
}

// Without an open main context both counts become 0. Projects already marked deleted but still
// listed in their group are left out, and a group without a type counts towards the projects.
void ProjectGroups::updateProjectCounts() {
    std::uint64_t projects = 0, frameworks = 0;
    if (ObjectContext* main = c_.contexts().mainContextIfOpen()) {
        for (LPGroup* g : FetchTemplates::allGroups(*main)) {
            std::uint64_t n = 0;
            for (LPProject* p : g->children())
                if (p && !p->isDeleted()) ++n;
            (g->groupTypeOr(GroupType::projects) == GroupType::frameworks ? frameworks : projects) += n;
        }
    }
    numberOfProjects_.set(projects);
    numberOfProjectsAndFrameworks_.set(projects + frameworks);
}

}  // namespace pelorin
