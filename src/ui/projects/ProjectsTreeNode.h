#pragma once
// One row of the projects tree: a group with the projects (and frameworks)
// it holds, or one project of a group. Nodes hold the object identifier of
// their item, never the object, so that a node outlives a deleted item
// without dangling; they are made by ProjectsTreeBuilder and never changed.
//
// A node's identity keys it within one tree: "uuid:" and the uuid for a
// project with a uuid, "object:" and the object identifier for one without,
// "group:" and the object identifier for a group. Two nodes are equal when
// their identities are, so the node of a later rebuild stands for the same
// row as its predecessor.
#include <string>
#include <vector>

#include "model/EntityID.h"

namespace pelorin {

class LPGroup;
class LPProject;

struct ProjectsTreeNode {
    ObjectID itemID = 0;
    std::string identity;
    // The item's displayValue, or the empty text.
    std::string displayName;
    bool isGroup = false;
    // A group's projects in display order; empty for a project.
    std::vector<ProjectsTreeNode> children;

    static std::string identityOf(const LPProject& project);
    static std::string identityOf(const LPGroup& group);
};

}  // namespace pelorin
