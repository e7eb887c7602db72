#pragma once
// Items the watcher found gone from where their project indexes them leave
// the model: at once, or, while a batch of the model controller may be
// changing them in its work context, once the controller is idle, so that
// neither side's changes are lost to the other's. Main thread only.
#include <set>
#include <string>

#include "platform/store/ManagedObject.h"

namespace pelorin {

class LPFilesystemItem;
class ModelController;

class ModelItemRemovals {
public:
    explicit ModelItemRemovals(ModelController& modelController) : modelController_(modelController) {}

    // Removes the item now, or once the model controller is idle.
    void remove(LPFilesystemItem* item);
    // The item is no longer where its project indexes it (it was at the
    // path): it leaves the model, and the project learns of what took its
    // name meanwhile.
    void itemLeftItsProject(LPFilesystemItem* item, const std::string& path);
    // The model controller is idle: the waiting items go, but for those
    // found on disk again.
    void processPending();
    bool hasPending() const { return !pending_.empty(); }

private:
    ModelController& modelController_;
    std::set<ObjectID> pending_;
};

}  // namespace pelorin
