/*
 * Decides what a drop in the projects list does, from the dragged object's type, the group under
 * it and the positions proposed. outcome tries a group first, then a project, whose kind accepts
 * compares with the group's type; what passes neither is refused. Nothing is changed here.
 */
#include "ui/projects/ProjectsDropPlanner.h"

#include "model/Entities.h"

namespace pelorin {

std::int64_t ProjectsDropPlanner::groupTypeOf(const LPGroup& group) { return group.groupType().value_or(-1); }

bool ProjectsDropPlanner::accepts(const LPProject& project, const LPGroup&, std::int64_t groupType) {
    const bool framework = dynamic_cast<const LPFramework*>(&project) != nullptr;
    switch (groupType) {
        case static_cast<std::int64_t>(GroupType::projects):
        case static_cast<std::int64_t>(GroupType::custom): return !framework;
        case static_cast<std::int64_t>(GroupType::frameworks): return framework;
        default: return false;
    }
}

ProjectsDropOutcome ProjectsDropPlanner::outcome(const ManagedObject* dragged, const LPGroup* over,
                                                 int proposedChildIndex, int indexOfProposedParent, bool isBusy) {
    if (!dragged || isBusy) return ProjectsDropOutcome::refuse();
    // A group's drop ignores `over` and the child position; the row's place among the groups
    // decides.
    if (dynamic_cast<const LPGroup*>(dragged))
        return indexOfProposedParent >= 0 ? ProjectsDropOutcome::moveGroup(indexOfProposedParent)
                                          : ProjectsDropOutcome::refuse();
    const auto* project = dynamic_cast<const LPProject*>(dragged);
    // -1, a drop onto the group's own row, becomes 0, the top of the group.
    if (project && over && accepts(*project, *over, groupTypeOf(*over)))
        return ProjectsDropOutcome::moveProjects(over, proposedChildIndex < 0 ? 0 : proposedChildIndex);
    return ProjectsDropOutcome::refuse();
}

}  // namespace pelorin
