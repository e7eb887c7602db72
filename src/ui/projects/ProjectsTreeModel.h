#pragma once
// The projects tree as it stands: the group nodes in display order, every
// node by identity, and the search text the tree was filtered by. Every
// rebuild replaces the whole tree; nodes are never changed in place.
// Main thread.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/projects/ProjectsTreeNode.h"

namespace pelorin {

class LPGroup;
class LPProject;

class ProjectsTreeModel {
public:
    explicit ProjectsTreeModel(std::optional<std::string> scopedSearchString = std::nullopt)
        : scopedSearchString_(std::move(scopedSearchString)) {}
    // Nodes are indexed by address: the model is not copied.
    ProjectsTreeModel(const ProjectsTreeModel&) = delete;
    ProjectsTreeModel& operator=(const ProjectsTreeModel&) = delete;

    // Builds the tree from the groups with the model's search text.
    void rebuild(const std::vector<LPGroup*>& groups);

    const std::vector<ProjectsTreeNode>& rootNodes() const { return rootNodes_; }
    const std::optional<std::string>& scopedSearchString() const { return scopedSearchString_; }
    // Replacing the search text does not rebuild.
    void setScopedSearchString(std::optional<std::string> text) { scopedSearchString_ = std::move(text); }

    // The project's node; null when the search hides it or no group holds it.
    const ProjectsTreeNode* node(const LPProject& project) const;
    const ProjectsTreeNode* node(const std::string& identity) const;
    // The first group node holding that very object (by identifier).
    const ProjectsTreeNode* groupNode(const LPProject& project) const;
    // The projects shown, group by group.
    std::vector<ObjectID> visibleProjects() const;
    // No group shows a project (no groups, or a search that hides them all).
    bool isEmpty() const;

private:
    std::vector<ProjectsTreeNode> rootNodes_;
    // Into rootNodes_: a later node of the same identity replaces an earlier.
    std::map<std::string, const ProjectsTreeNode*> nodesByIdentity_;
    std::optional<std::string> scopedSearchString_;
};

}  // namespace pelorin
