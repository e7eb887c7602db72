#pragma once
// The files tree of the current project, for the whole application.
//
// The tree is rebuilt when the current project changes, when the model
// controller finishes a refresh or an addition of projects (after which the
// scope returns to all files), on rearrangeObjects(), and when the scope, the
// search text or the sort style changes. The project's items are read on the
// main thread into a snapshot (kept until the project or the model changes);
// filtering and sorting run on a worker and the new tree lands on the main
// loop, which then posts didRebuildNotification (sender: the controller).
// Only the newest rebuild lands.
//
// Other parts read the files list's selection through selectedObjects() and
// ask the list to show an item with selectFilesystemItem(), which posts
// shouldSelectNodeNotification with the node's identity under "node".
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Observable.h"
#include "platform/Subscription.h"
#include "model/EntityID.h"
#include "shared/DefaultsKeys.h"
#include "ui/files/FilesTree.h"

namespace pelorin {

class LPFilesystemItem;
class ModelController;
class LPProject;
class ObjectContext;
class UserDefaults;
struct Notification;

class FilesTreeController {
public:
    static constexpr const char* didRebuildNotification = "LPFilesTreeDidRebuild";
    static constexpr const char* shouldSelectNodeNotification = "LPFilesTreeShouldSelectNode";
    static constexpr const char* sortStyleDefaultsKey = DefaultsKeys::filesOutlineViewSortStyle;

    // Over the current project, given by its object identifier (0: none),
    // whose every assignment rebuilds the tree.
    FilesTreeController(ModelController& modelController, UserDefaults& defaults,
                        Observable<ObjectID>& currentProject);
    ~FilesTreeController();
    FilesTreeController(const FilesTreeController&) = delete;
    FilesTreeController& operator=(const FilesTreeController&) = delete;

    // Reads the current project again and rebuilds.
    void rearrangeObjects();

    FilesScope scope() const { return scope_.get(); }
    // The same scope again does nothing; another one rebuilds.
    void setScope(FilesScope scope);
    // Every assignment rebuilds; a present, non-empty text makes the scope
    // the search, anything else all files.
    const std::optional<std::string>& customSearchString() const { return search_.get(); }
    void setCustomSearchString(const std::optional<std::string>& text);
    // Told after every assignment of the scope (also by the search setter).
    Observable<FilesScope>& scopeObservable() { return scope_; }
    Observable<std::optional<std::string>>& searchObservable() { return search_; }
    FilesSortingStyle sortStyle() const { return sortStyle_; }

    // The tree shown now (never null) and the number of its top-level nodes.
    std::shared_ptr<const FilesTree> tree() const { return tree_; }
    // The project whose items the tree shows (0: none).
    ObjectID treeProject() const { return treeProject_; }
    std::size_t rootItemsCount() const { return tree_->rootNodes().size(); }
    // Counts the trees that landed.
    std::uint64_t rebuildCount() const { return landed_; }
    // Whether a rebuild is under way.
    bool isRebuilding() const { return requested_ != landedRequest_; }

    ObjectContext* context() const;
    LPProject* currentProject() const;
    ModelController& modelController() { return modelController_; }
    // The object of a node; null when it is gone.
    LPFilesystemItem* item(const FilesTreeNode& node) const;

    // The files list's selection, as object identifiers in row order.
    void setSelectionSource(std::function<std::vector<ObjectID>()> source) {
        selectionSource_ = std::move(source);
    }
    std::vector<LPFilesystemItem*> selectedObjects() const;
    // Asks the files list to reveal the item's row; nothing when the tree
    // does not show it.
    void selectFilesystemItem(const LPFilesystemItem& item);

private:
    void rebuild(bool readProject);
    void handleModelNotification(const Notification& note);

    ModelController& modelController_;
    UserDefaults& defaults_;
    Observable<ObjectID>& currentProject_;
    Observable<FilesScope> scope_{FilesScope::allFiles};
    Observable<std::optional<std::string>> search_{std::nullopt};
    FilesSortingStyle sortStyle_ = FilesSortingStyle::byName;
    std::shared_ptr<const FilesSnapshot> snapshot_;
    ObjectID snapshotProject_ = 0;
    std::shared_ptr<const FilesTree> tree_ = std::make_shared<FilesTree>();
    ObjectID treeProject_ = 0;
    std::uint64_t requested_ = 0;
    std::uint64_t landedRequest_ = 0;
    std::uint64_t landed_ = 0;
    std::function<std::vector<ObjectID>()> selectionSource_;
    std::vector<Subscription> subscriptions_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelorin
