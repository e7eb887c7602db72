#pragma once
// The rules of rearranging the projects list by dragging its rows: a group
// goes to another place among the groups; projects (or frameworks) go to
// another place in their group or into another group that takes their
// kind. The Projects group and groups the user made take projects, the
// Frameworks group takes frameworks, a group of any other type nothing.
// Nothing is allowed while the model controller is busy. Pure functions.
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace pelorin {

class LPGroup;
class LPProject;
class ManagedObject;

struct ProjectsDropOutcome {
    enum class Kind { refuse, moveProjects, moveGroup };

    Kind kind = Kind::refuse;
    // moveProjects: the group the projects go into.
    const LPGroup* group = nullptr;
    // moveProjects: the position among the group's projects; moveGroup: the
    // position among the groups.
    int index = 0;

    static ProjectsDropOutcome refuse() { return {}; }
    static ProjectsDropOutcome moveProjects(const LPGroup* into, int childIndex) {
        return {Kind::moveProjects, into, childIndex};
    }
    static ProjectsDropOutcome moveGroup(int toIndex) { return {Kind::moveGroup, nullptr, toIndex}; }

    bool operator==(const ProjectsDropOutcome&) const = default;
};

class ProjectsDropPlanner {
public:
    // `dragged`: the stored object dragged (a group, project or framework);
    // `over`: the group the drop would go into; `proposedChildIndex`: the
    // position among the group's rows (-1 onto the row itself);
    // `indexOfProposedParent`: the proposed row's position among the group
    // rows (-1 when it is no group row).
    static ProjectsDropOutcome outcome(const ManagedObject* dragged, const LPGroup* over, int proposedChildIndex,
                                       int indexOfProposedParent, bool isBusy);
    // Whether a group of `groupType` (-1 when unset) takes the project.
    static bool accepts(const LPProject& project, const LPGroup& group, std::int64_t groupType);
    // The group's type; -1 when unset.
    static std::int64_t groupTypeOf(const LPGroup& group);

    // `current` with `moving` (compared by identity) moved into the gap
    // `index` of `current` (0 before the first entry, n after the n-th).
    // The moved block keeps the order of `current`; objects not in
    // `current` follow it in the order given.
    template <class T>
    static std::vector<T*> reordered(const std::vector<T*>& current, const std::vector<T*>& moving, int index) {
        const std::unordered_set<const T*> movingSet(moving.begin(), moving.end());
        std::vector<T*> remaining;
        std::vector<T*> block;
        std::unordered_set<const T*> inCurrent;
        int movedBefore = 0;
        for (std::size_t i = 0; i < current.size(); ++i) {
            T* object = current[i];
            if (movingSet.count(object) == 0) {
                remaining.push_back(object);
                continue;
            }
            if (static_cast<int>(i) < index) ++movedBefore;
            if (inCurrent.insert(object).second) block.push_back(object);
        }
        for (T* object : moving)
            if (inCurrent.count(object) == 0 && inCurrent.insert(object).second) block.push_back(object);
        int at = index - movedBefore;
        if (at < 0) at = 0;
        if (at > static_cast<int>(remaining.size())) at = static_cast<int>(remaining.size());
        remaining.insert(remaining.begin() + at, block.begin(), block.end());
        return remaining;
    }
};

}  // namespace pelorin
