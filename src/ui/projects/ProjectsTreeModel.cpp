/*
 * Rebuilds the search-filtered tree and answers lookups by identity or object identifier. The
 * identity map holds addresses inside rootNodes_, so both are renewed together in rebuild(), and a
 * node pointer handed out earlier is invalid afterwards. New search text shows in the lookups only
 * after the next rebuild.
 */
#include "ui/projects/ProjectsTreeModel.h"

#include "model/Entities.h"
#include "ui/projects/ProjectsTreeBuilder.h"

namespace pelorin {

void ProjectsTreeModel::rebuild(const std::vector<LPGroup*>& groups) {
    rootNodes_ = ProjectsTreeBuilder::build(groups, scopedSearchString_);
    nodesByIdentity_.clear();
    // Addresses are taken once the vectors are complete, since growing them later could move the
    // nodes.
    for (const ProjectsTreeNode& group : rootNodes_) {
        nodesByIdentity_[group.identity] = &group;
        for (const ProjectsTreeNode& child : group.children) nodesByIdentity_[child.identity] = &child;
    }
}

const ProjectsTreeNode* ProjectsTreeModel::node(const LPProject& project) const {
    return node(ProjectsTreeNode::identityOf(project));
}

const ProjectsTreeNode* ProjectsTreeModel::node(const std::string& identity) const {
    auto it = nodesByIdentity_.find(identity);
    return it == nodesByIdentity_.end() ? nullptr : it->second;
}

// Compares object identifiers, not identities, so two projects sharing a uuid are still told
// apart.
const ProjectsTreeNode* ProjectsTreeModel::groupNode(const LPProject& project) const {
    for (const ProjectsTreeNode& group : rootNodes_)
        for (const ProjectsTreeNode& child : group.children)
            if (child.itemID == project.objectID()) return &group;
    return nullptr;
}

std::vector<ObjectID> ProjectsTreeModel::visibleProjects() const {
    std::vector<ObjectID> ids;
    for (const ProjectsTreeNode& group : rootNodes_)
        for (const ProjectsTreeNode& child : group.children) ids.push_back(child.itemID);
    return ids;
}

bool ProjectsTreeModel::isEmpty() const {
    for (const ProjectsTreeNode& group : rootNodes_)
        if (!group.children.empty()) return false;
    return true;
}

}  // namespace pelorin
