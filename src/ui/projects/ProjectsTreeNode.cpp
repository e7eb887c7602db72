/*
 * Derives node identities with a prefix for each kind, so a group and a project cannot share one
 * even if their numbers are equal.
 */
#include "ui/projects/ProjectsTreeNode.h"

#include "model/Entities.h"

namespace pelorin {

std::string ProjectsTreeNode::identityOf(const LPProject& project) {
    const std::optional<std::string> uuid = project.uuid();
    if (uuid && !uuid->empty()) return "uuid:" + *uuid;
    return "object:" + std::to_string(project.objectID());
}

std::string ProjectsTreeNode::identityOf(const LPGroup& group) {
    return "group:" + std::to_string(group.objectID());
}

}  // namespace pelorin
