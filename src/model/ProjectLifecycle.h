#pragma once
// Enabling, disabling and removing projects and frameworks, and deleting
// filesystem items, for the model controller.
//
// Main thread unless a member says otherwise.
#include <cstdint>
#include <vector>

namespace pelorin {

class LPFilesystemItem;
class ModelController;
class LPProject;

class ProjectLifecycle {
public:
    explicit ProjectLifecycle(ModelController& controller) : c_(controller) {}

    // False only when refused because the controller is busy.
    bool enableProject(LPProject* project);
    bool disableProject(LPProject* project);
    // Announces, stops watching, deletes and, when asked, saves. While a
    // batch runs the removal waits until the controller is idle.
    void remove(LPProject* project, bool thenSaveAndRebuild);
    // The same at once, busy or not.
    void removeNow(LPProject* project, bool thenSaveAndRebuild);
    void announceRemovalAndStopWatching(LPProject* project);
    // Announces the removal of the main context's project with this
    // identifier; from any thread (waits for the main thread).
    void prepareToRemoveProject(std::int64_t objectID);
    // Deletes the items (of one context) without saving.
    void removeFilesystemItems(const std::vector<LPFilesystemItem*>& items);

private:
    ModelController& c_;
};

}  // namespace pelorin
