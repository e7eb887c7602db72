#pragma once
// Turns the stored groups into the projects tree: one node per group,
// ordered by sortIndex (stable; an absent one counts as 0), each with its
// projects that the search keeps, ordered the same way. A search keeps a
// project whose name contains the text regardless of case and accents; an
// empty search is no search, and a project without a name is hidden by
// any search. Reads the objects and changes nothing. Main thread.
#include <optional>
#include <string>
#include <vector>

#include "ui/projects/ProjectsTreeNode.h"

namespace pelorin {

class LPGroup;

namespace ProjectsTreeBuilder {

std::vector<ProjectsTreeNode> build(const std::vector<LPGroup*>& groups,
                                    const std::optional<std::string>& searchString);

}  // namespace ProjectsTreeBuilder

}  // namespace pelorin
