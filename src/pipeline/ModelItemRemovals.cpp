#include "pipeline/ModelItemRemovals.h"

#include <filesystem>
#include <optional>
#include <vector>

#include "model/Entities.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ProjectLifecycle.h"
#include "platform/store/ObjectContext.h"

namespace pelorin {

namespace fs = std::filesystem;

void ModelItemRemovals::itemLeftItsProject(LPFilesystemItem* item, const std::string& path) {
    LPProject* project = item->parentProject();
    remove(item);
    // Something else took its name meanwhile: the project learns what.
    std::error_code ec;
    if (project && !project->isDeleted() && fs::symlink_status(path, ec).type() != fs::file_type::not_found)
        modelController_.queue().refreshProjectsOrFrameworks({project});
}

void ModelItemRemovals::remove(LPFilesystemItem* item) {
    // A batch of the model controller may be changing these items in its
    // work context: the removal waits for it, so that neither side's
    // changes are lost to the other's.
    if (modelController_.queue().isBusy()) {
        pending_.insert(item->objectID());
        return;
    }
    modelController_.lifecycle().removeFilesystemItems({item});
}

void ModelItemRemovals::processPending() {
    if (pending_.empty()) return;
    ObjectContext* main = modelController_.contexts().mainContext();
    std::set<ObjectID> queued;
    queued.swap(pending_);
    if (!main) return;
    std::vector<LPFilesystemItem*> items;
    std::error_code ec;
    for (ObjectID id : queued) {
        auto* item = main->objectWithID<LPFilesystemItem>(id);
        if (!item || item->isDeleted() || !item->context()) continue;
        // What the batch found on disk again (at its old or a new path)
        // stays.
        std::optional<std::string> path = item->inputFullPath();
        if (path && fs::symlink_status(*path, ec).type() != fs::file_type::not_found) continue;
        items.push_back(item);
    }
    if (!items.empty()) modelController_.lifecycle().removeFilesystemItems(items);
}

}  // namespace pelorin
