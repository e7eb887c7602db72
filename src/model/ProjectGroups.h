#pragma once
// The sidebar groups of the model controller: the two default groups
// (projects, frameworks), groups the user makes and deletes, the counts of
// their members, and the projects a search leaves in view.
//
// Main thread.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Observable.h"

namespace pelorin {

class LPGroup;
class ModelController;

class ProjectGroups {
public:
    explicit ProjectGroups(ModelController& controller) : c_(controller) {}

    // Makes the default groups that are missing.
    void initializeModelDefaultGroups();
    LPGroup* addCustomProjectsGroup();
    // Only a group the user made; its projects go to the default group.
    void deleteCustomProjectsGroup(LPGroup* group);

    Observable<std::uint64_t>& numberOfProjects() { return numberOfProjects_; }
    Observable<std::uint64_t>& numberOfProjectsAndFrameworks() { return numberOfProjectsAndFrameworks_; }
    // Recounts the members of the project groups and of the frameworks group.
    void updateProjectCounts();

private:
    bool rehomeChildren(LPGroup* group);

    ModelController& c_;
    Observable<std::uint64_t> numberOfProjectsAndFrameworks_{0};
    Observable<std::uint64_t> numberOfProjects_{0};
};

}  // namespace pelorin
