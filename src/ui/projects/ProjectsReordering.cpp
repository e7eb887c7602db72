/*
 * Renumbers the projects list after a drag. Both methods gather the objects in their present
 * order, let ProjectsDropPlanner work out the new one, and write each object's position in it back
 * as its sortIndex. Moving projects also assigns the target group.
 */
#include "ui/projects/ProjectsReordering.h"

#include <algorithm>

#include "model/ConfigFileSync.h"
#include "model/Entities.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "ui/projects/ProjectsDropPlanner.h"

namespace pelorin {

namespace {

template <class T>
void sortBySortIndex(std::vector<T*>& objects) {
    std::stable_sort(objects.begin(), objects.end(),
                     [](const T* a, const T* b) { return a->sortIndex().value_or(0) < b->sortIndex().value_or(0); });
}

}  // namespace

void ProjectsReordering::reorderGroups(const std::vector<LPGroup*>& moving, int index,
                                       ModelController& controller) {
    std::vector<LPGroup*> groups =
        ModelLookups::groups("FetchAllGroups", controller.contexts().mainContext());
    // The fetched order need not be the shown one, and `index` counts gaps in the sortIndex order,
    // so the sort must come before the planner.
    sortBySortIndex(groups);
    const std::vector<LPGroup*> result = ProjectsDropPlanner::reordered(groups, moving, index);
    for (std::size_t i = 0; i < result.size(); ++i) result[i]->setSortIndex(static_cast<std::int64_t>(i));
}

void ProjectsReordering::reorder(const std::vector<LPProject*>& moving, LPGroup* into, int index,
                                 ModelController& controller) {
    if (!into) return;
    std::vector<LPProject*> projects;
    for (LPProject* p : into->children()) projects.push_back(p);
    sortBySortIndex(projects);
    const std::vector<LPProject*> result = ProjectsDropPlanner::reordered(projects, moving, index);
    for (std::size_t i = 0; i < result.size(); ++i) {
        LPProject* project = result[i];
        // Called ahead of each of the two setters. The loop covers the whole result, so projects
        // already in the group are assigned again too.
        controller.configFiles().willChangeNonsyncingAttribute(project);
        project->setSortIndex(static_cast<std::int64_t>(i));
        controller.configFiles().willChangeNonsyncingAttribute(project);
        project->setParentGroup(into);
    }
}

}  // namespace pelorin
