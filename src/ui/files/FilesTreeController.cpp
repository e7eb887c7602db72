/*
 * Keeps the shown tree in step with the project, the scope and the search text. Each trigger ends
 * in rebuild(), which takes a numbered request, hands a snapshot and copies of the settings to a
 * worker, and swaps the finished tree in back on the main loop. The request number discards
 * results that a newer request has overtaken, and the shared alive flag stops callbacks that
 * arrive after destruction. Nodes carry object identifiers, which are resolved to live objects at
 * each use.
 */
#include "ui/files/FilesTreeController.h"

#include <utility>

#include "model/Entities.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/WorkerPool.h"

namespace pelorin {

FilesTreeController::FilesTreeController(ModelController& modelController, UserDefaults& defaults,
                                         Observable<ObjectID>& currentProject)
    : modelController_(modelController), defaults_(defaults), currentProject_(currentProject) {
    subscriptions_.push_back(
        currentProject_.subscribe([this](const ObjectID&, const ObjectID&) { rearrangeObjects(); }));
    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (const char* name : {ModelController::FinishedRefreshingNotification,
                             ModelController::FinishedAddingProjectsNotification})
        subscriptions_.push_back(center.observe(
            name, &modelController_, [alive = std::weak_ptr<bool>(alive_), this](const Notification& note) {
                // A notification may be delivered off the main thread. It is then copied and
                // posted to the main loop, where the alive flag is checked before the controller
                // is touched.
                if (MainLoop::isMain()) {
                    handleModelNotification(note);
                    return;
                }
                MainLoop::post([alive, this, note] {
                    if (auto a = alive.lock(); a && *a) handleModelNotification(note);
                });
            }));
}

FilesTreeController::~FilesTreeController() { *alive_ = false; }

ObjectContext* FilesTreeController::context() const {
    return modelController_.contexts().mainContextIfOpen();
}

LPProject* FilesTreeController::currentProject() const {
    ObjectContext* main = context();
    if (!main || !currentProject_.get()) return nullptr;
    auto* project = ModelLookups::object<LPProject>(currentProject_.get(), main);
    return project && !project->isDeleted() ? project : nullptr;
}

// Looked up on each call, since the object may have been deleted after the snapshot was taken.
LPFilesystemItem* FilesTreeController::item(const FilesTreeNode& node) const {
    ObjectContext* main = context();
    if (!main || !node.itemID) return nullptr;
    auto* object = ModelLookups::object<LPFilesystemItem>(node.itemID, main);
    return object && !object->isDeleted() ? object : nullptr;
}

void FilesTreeController::rearrangeObjects() { rebuild(true); }

void FilesTreeController::setScope(FilesScope scope) {
    if (scope == scope_.get()) return;
    scope_.set(scope);
    rebuild(false);
}

void FilesTreeController::setCustomSearchString(const std::optional<std::string>& text) {
    const bool searching = text && !text->empty();
    // The text is set before the scope, so observers of the scope already see the new text. The
    // scope is set directly because setScope() would skip the rebuild when the scope stays the
    // same, as when "a" becomes "ab".
    search_.set(text);
    scope_.set(searching ? FilesScope::customSearch : FilesScope::allFiles);
    rebuild(false);
}

void FilesTreeController::handleModelNotification(const Notification& note) {
    if (note.name == ModelController::FinishedAddingProjectsNotification &&
        scope_.get() != FilesScope::allFiles) {
        // Dropping the snapshot makes the rebuild inside setScope() read the project again, so one
        // rebuild covers both the new items and the new scope.
        snapshot_.reset();
        setScope(FilesScope::allFiles);
        return;
    }
    rearrangeObjects();
}

// With readProject false the kept snapshot is filtered again without reading the store, unless
// there is none yet. The sort style is read from the defaults each time.
void FilesTreeController::rebuild(bool readProject) {
    const std::int64_t style = defaults_.integerForKey(sortStyleDefaultsKey);
    sortStyle_ = style == 1 ? FilesSortingStyle::foldersFirst : FilesSortingStyle::byName;
    if (readProject || !snapshot_) {
        LPProject* project = currentProject();
        snapshot_ = FilesSnapshot::capture(project ? project->rootFolder() : nullptr);
        snapshotProject_ = project ? project->objectID() : 0;
    }
    const std::uint64_t request = ++requested_;
    // The worker gets copies of everything it reads. The controller pointer is merely passed along
    // and is used on the main loop, after the checks there.
    WorkerPool::shared().async([alive = std::weak_ptr<bool>(alive_), this, request, snapshot = snapshot_,
                                project = snapshotProject_, scope = scope_.get(), search = search_.get(),
                                style = sortStyle_] {
        std::shared_ptr<const FilesTree> tree = FilesTree::build(*snapshot, scope, search, style);
        MainLoop::post([alive, this, request, project, tree = std::move(tree)]() mutable {
            auto a = alive.lock();
            // If request 4 finishes after request 5 was made, 4 no longer equals requested_ and
            // its tree is dropped.
            if (!a || !*a || request != requested_) return;
            // A large tree takes a while to free: the worker does it.
            WorkerPool::shared().async(
                [old = std::exchange(tree_, std::move(tree))]() mutable { old.reset(); });
            // This is the project the snapshot was read from, which may differ from the current
            // one by now. The notification comes last so that observers find the tree, its project
            // and the counters already updated.
            treeProject_ = project;
            landedRequest_ = request;
            ++landed_;
            NotificationCenter::defaultCenter().post(didRebuildNotification, this);
        });
    });
}

// Keeps the order of the source and leaves out identifiers whose object is gone or deleted.
std::vector<LPFilesystemItem*> FilesTreeController::selectedObjects() const {
    std::vector<LPFilesystemItem*> out;
    ObjectContext* main = context();
    if (!selectionSource_ || !main) return out;
    for (ObjectID id : selectionSource_()) {
        auto* object = ModelLookups::object<LPFilesystemItem>(id, main);
        if (object && !object->isDeleted()) out.push_back(object);
    }
    return out;
}

void FilesTreeController::selectFilesystemItem(const LPFilesystemItem& item) {
    const FilesTreeNode* node = tree_->node(FilesTreeNode::identityOf(item));
    if (!node) return;
    NotificationCenter::defaultCenter().post(shouldSelectNodeNotification, this, {{"node", node->identity}});
}

}  // namespace pelorin
