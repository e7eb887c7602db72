/*
 * Builds the projects tree in one pass over the groups. Each group's projects are filtered by the
 * search, sorted and turned into child nodes, and the finished group node is moved into the
 * result. The search removes projects only, so a group without a match still gets its node.
 */
#include "ui/projects/ProjectsTreeBuilder.h"

#include <algorithm>

#include "model/Entities.h"
#include "platform/TextFolding.h"

namespace pelorin {

namespace ProjectsTreeBuilder {

namespace {

template <class T>
void sortBySortIndex(std::vector<T*>& items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const T* a, const T* b) { return a->sortIndex().value_or(0) < b->sortIndex().value_or(0); });
}

}  // namespace

std::vector<ProjectsTreeNode> build(const std::vector<LPGroup*>& groups,
                                    const std::optional<std::string>& searchString) {
    std::vector<LPGroup*> ordered;
    ordered.reserve(groups.size());
    for (LPGroup* group : groups)
        if (group && !group->isDeleted()) ordered.push_back(group);
    // Groups of equal sortIndex stay in the order the caller passed them; unlike the projects
    // below, they are not put in identifier order first.
    sortBySortIndex(ordered);
    const bool searching = searchString && !searchString->empty();

    std::vector<ProjectsTreeNode> nodes;
    nodes.reserve(ordered.size());
    for (LPGroup* group : ordered) {
        // The relationship is a set: taken in identifier order, so that
        // projects of equal sortIndex keep the order they were made in.
        std::vector<LPProject*> projects;
        for (LPProject* project : group->children()) {
            if (!project || project->isDeleted()) continue;
            if (searching) {
                const std::optional<std::string> name = project->displayValue();
                if (!name || !containsIgnoringCaseAndDiacritics(*name, *searchString)) continue;
            }
            projects.push_back(project);
        }
        // This order survives the stable sort below wherever sortIndex is equal: identifiers 7 and
        // 4, both with sortIndex 0, come out as 4, 7. Swapping the two sorts would leave the list
        // in identifier order alone.
        std::sort(projects.begin(), projects.end(),
                  [](const LPProject* a, const LPProject* b) { return a->objectID() < b->objectID(); });
        sortBySortIndex(projects);

        ProjectsTreeNode node;
        node.itemID = group->objectID();
        node.identity = ProjectsTreeNode::identityOf(*group);
        node.displayName = group->displayValue().value_or("");
        node.isGroup = true;
        node.children.reserve(projects.size());
        for (LPProject* project : projects) {
            ProjectsTreeNode child;
            child.itemID = project->objectID();
            child.identity = ProjectsTreeNode::identityOf(*project);
            child.displayName = project->displayValue().value_or("");
            node.children.push_back(std::move(child));
        }
        nodes.push_back(std::move(node));
    }
    return nodes;
}

}  // namespace ProjectsTreeBuilder

}  // namespace pelorin
