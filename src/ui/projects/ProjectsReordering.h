#pragma once
// Writes a new order of the projects list into the store: the groups'
// sortIndex, or a group's projects' sortIndex and group. Changes objects of
// the main context only and saves nothing. Main thread.
#include <vector>

namespace pelorin {

class LPGroup;
class ModelController;
class LPProject;

class ProjectsReordering {
public:
    // Every group is numbered 0, 1, 2 ... in its new order, the dragged
    // groups put into the gap `index` of the current order.
    static void reorderGroups(const std::vector<LPGroup*>& moving, int index, ModelController& controller);
    // The group's projects are numbered 0, 1, 2 ... with the dragged ones
    // (from this group or another) put into the gap `index`; the dragged
    // projects join the group. Their configuration files are not rewritten
    // for it; projects left in their old group keep their numbers.
    static void reorder(const std::vector<LPProject*>& moving, LPGroup* into, int index,
                        ModelController& controller);
};

}  // namespace pelorin
