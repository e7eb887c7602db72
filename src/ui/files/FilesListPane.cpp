/*
 * Shows a project's files as a tree and runs the commands a user gives on its rows, from the
 * context menu, double clicks and the search popover. The tree itself belongs to the controller:
 * its notifications are posted through the main loop and end in a reload, a reveal or a change of
 * the scope texts. Model indexes do not outlive a reload, so the selection is carried across it as
 * node identities, and across project switches and sessions as paths relative to the project's
 * root. Commands find their rows through targetIndexes and targetItems, where a clicked row can
 * take precedence over the selection. Those that wait for an answer or an idle queue hold object
 * IDs or paths in the meantime, and check again before they change the model.
 */
#include "ui/files/FilesListPane.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <set>

#include "indexing/OutputRules.h"
#include "indexing/ProjectPaths.h"
#include "model/ConfigFileSync.h"
#include "model/Entities.h"
#include "model/FetchTemplates.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "model/ProjectEdits.h"
#include "platform/AlertService.h"
#include "platform/AsciiCase.h"
#include "platform/DesktopServices.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/PathContainment.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "shared/DefaultsKeys.h"
#include "shared/LPConstants.h"
#include "shared/SharedConstants.h"
#include "ui/files/FilesListCommands.h"
#include "ui/files/FilesListScopePopover.h"
#include "ui/files/FilesOutlineRowDelegate.h"
#include "ui/files/FilesOutlineView.h"
#include "ui/files/FilesTreeController.h"
#include "ui/files/FilesTreeItemModel.h"
#include "ui/kit/ChevronTextButton.h"
#include "ui/kit/CodeEditorMenu.h"
#include "ui/kit/OutputLocationPanel.h"

namespace pelorin {

namespace {

// The output action that isIgnored reads as "creates no direct output file".
constexpr std::int64_t kIgnoreAction = 1;

// An item with no output action counts as ignored too: unset and 1 both give true, while 0 or 2
// gives false. compileFiles relies on this to decide whether it must ask first.
bool isIgnored(const LPFilesystemItem& item) {
    const std::optional<std::int64_t> action = item.outputAction();
    return !action || *action == kIgnoreAction;
}

// The verb for processing this item, used in the question compileFiles asks. A missing action is
// passed on as 0, so the lookup is made even for an item that has none.
std::string termWord(const LPFilesystemItem& item) {
    return stringRepresentation(processingTermForFile({item.outputAction().value_or(0), item.fileType()}));
}

// Works on plain ASCII without consulting the locale: 'c' is 99, less 32 gives 67, 'C', so
// "compile" becomes "Compile". A first character outside a to z has 0 subtracted and stays as it
// is, and an empty word is returned untouched.
std::string capitalised(std::string word) {
    if (!word.empty())
        word[0] = static_cast<char>(word[0] - ('a' <= word[0] && word[0] <= 'z' ? 'a' - 'A' : 0));
    return word;
}

// The button's text for a scope. The search string is consulted for customSearch alone, with a
// fixed text standing in while no string is set.
QString scopeTitle(FilesScope scope, const std::optional<std::string>& search) {
    switch (scope) {
        case FilesScope::allFiles:
            return "All Files";
        case FilesScope::stylesheets:
            return "Stylesheets";
        case FilesScope::scripts:
            return "Scripts";
        case FilesScope::pages:
            return "Pages";
        case FilesScope::images:
            return "Images";
        case FilesScope::customSearch:
            return search ? QString::fromStdString(*search) : QString("Custom Search");
    }
    // Reached only when the scope holds a value that none of the cases names; the button then gets
    // an empty text.
    return {};
}

// The text shown in place of an empty tree, matched case for case with scopeTitle. A custom search
// for main.css reads: No Results For "main.css".
QString noResultsText(FilesScope scope, const std::optional<std::string>& search) {
    switch (scope) {
        case FilesScope::allFiles:
            return "This Project is Currently Empty";
        case FilesScope::stylesheets:
            return "No Stylesheets Found";
        case FilesScope::scripts:
            return "No Scripts Found";
        case FilesScope::pages:
            return "No Page-Like Files Found";
        case FilesScope::images:
            return "No Images Found";
        case FilesScope::customSearch:
            return "No Results For \"" +
                   (search ? QString::fromStdString(*search) : QString("Custom Search")) + "\"";
    }
    return {};
}

}  // namespace

// The order matters here. The view has its model before its selection model is connected, the
// saved selections are read before the first reload can ask for them, and the controller is told
// to arrange its objects last, when the subscriptions that listen for a rebuild are in place.
FilesListPane::FilesListPane(FilesTreeController& controller, UserDefaults& defaults, Services services,
                             QWidget* parent)
    : QWidget(parent), controller_(controller), defaults_(defaults), services_(std::move(services)) {
    setObjectName("filesList");
    outline_ = new FilesOutlineView(this);
    items_ = new FilesTreeItemModel(controller_, this);
    // Setting the model is what gives the view the selection model for it, so this must come
    // before the connection to selectionModel() further down.
    outline_->setModel(items_);
    outline_->setItemDelegate(new FilesOutlineRowDelegate(outline_));
    outline_->setFilesTreeController(&controller_);
    // The service is tested when the callback runs, since the host may have left it unset.
    outline_->setQuickLook([this] {
        if (services_.showQuickLook) services_.showQuickLook();
    });
    noResults_ = new QLabel(this);
    noResults_->setObjectName("noResultsTextField");
    noResults_->setAlignment(Qt::AlignCenter);
    noResults_->setWordWrap(true);
    auto* stack = new QStackedLayout;
    // StackAll keeps both widgets shown at the same time. The label can then be switched with
    // setVisible alone; the default mode would show one page and hide the tree behind it.
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(noResults_);
    stack->addWidget(outline_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(stack);

    // Made without a parent on purpose: whoever takes it through accessoryView is expected to
    // place it in its own layout. Until that happens the pane owns it, and the destructor deletes
    // it.
    scopeButton_ = new ChevronTextButton("All Files");
    scopeButton_->setObjectName("scopeButton");
    scopeButton_->setTextAlignment(Qt::AlignRight);
    connect(scopeButton_, &QAbstractButton::clicked, this,
            [this] { scopePopover().showRelativeTo(scopeButton_); });

    connect(outline_, &QTreeView::expanded, this, [this](const QModelIndex& i) { recordExpansion(i, true); });
    connect(outline_, &QTreeView::collapsed, this,
            [this](const QModelIndex& i) { recordExpansion(i, false); });
    connect(outline_, &QTreeView::doubleClicked, this, &FilesListPane::handleDoubleClick);
    // Saved form: a dictionary from project uuid to an array of paths relative to that project's
    // root. Entries of another type are passed over one by one, so a damaged value costs no more
    // than itself, and a list longer than savedSelectionLimit is cut to its first paths.
    if (std::optional<Value::Dictionary> saved = defaults_.dictionaryForKey(savedSelectionKey)) {
        for (const auto& [uuid, paths] : *saved) {
            const Value::Array* list = paths.arrayPtr();
            if (!list) continue;
            std::vector<std::string>& kept = selections_[uuid];
            for (const Value& path : *list)
                if (const std::string* text = path.stringPtr(); text && kept.size() < savedSelectionLimit)
                    kept.push_back(*text);
        }
    }
    // This also fires for the select call inside reloadPreservingSelection. Such a change is
    // reported to the host but not remembered, because it is the list putting rows back and not
    // the user choosing them.
    connect(outline_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!reloading_) rememberSelection();
        tellSelection();
    });
    connect(outline_, &FilesOutlineView::contextMenuRequestedAt, this, [this](QPoint at) {
        // The menu has the pane as its parent, yet it is deleted here as soon as it closes, so
        // menus do not pile up on the pane.
        std::unique_ptr<QMenu> menu(makeContextMenu());
        outline_->setContextMenuShown(true);
        menu->exec(at);
        outline_->setContextMenuShown(false);
        // The chosen command runs while exec is still on the stack and looks up the clicked row to
        // find its targets, so the row may be dropped only now. Left in place, it would go on
        // overriding the selection for later commands.
        outline_->clearClickedIndex();
    });

    // The list may go before the controller, or after it while the window
    // is taken down: neither reaches the other once gone.
    controller_.setSelectionSource(
        [self = QPointer(this)] { return self ? self->selectedItemIDs() : std::vector<ObjectID>(); });
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Wraps work so that it is posted to the main loop and dropped if the pane has gone by the
    // time it runs. The weak pointer covers a pane fully destroyed, the flag one whose destructor
    // has already begun.
    auto later = [alive = std::weak_ptr<bool>(alive_)](std::function<void()> fn) {
        MainLoop::post([alive, fn = std::move(fn)] {
            if (auto a = alive.lock(); a && *a) fn();
        });
    };
    subscriptions_.push_back(center.observe(
        FilesTreeController::didRebuildNotification, &controller_,
        [this, later](const Notification&) { later([this] { reloadPreservingSelection(); }); }));
    subscriptions_.push_back(center.observe(FilesTreeController::shouldSelectNodeNotification, &controller_,
                                            [this, later](const Notification& note) {
                                                // A notification without a "node" string is ignored.
                                                // The identity is copied into the posted call,
                                                // because the note it points into need not exist any
                                                // more when that call runs.
                                                const auto* identity = note.get<std::string>("node");
                                                if (!identity) return;
                                                later([this, id = *identity] { reveal(id); });
                                            }));
    // Registered without naming a sender, unlike the two above.
    subscriptions_.push_back(center.observe(ModelController::DidChangeOutputPathsNotification, nullptr,
                                            [this, later](const Notification&) {
                                                later([this] {
                                                    // A host that supplies no isActiveChild is treated
                                                    // as having this list active, here and in the other
                                                    // places that ask. The question is put when the
                                                    // posted call runs, not when the notification
                                                    // arrives.
                                                    if (services_.isActiveChild && !services_.isActiveChild())
                                                        return;
                                                    items_->refreshRows();
                                                    outline_->viewport()->update();
                                                });
                                            }));
    subscriptions_.push_back(controller_.scopeObservable().subscribe(
        [later, this](const FilesScope&, const FilesScope&) { later([this] { updateScopeTexts(); }); }));
    // The search string appears in the texts of the customSearch scope alone, so a change under
    // another scope needs no update. Switching to customSearch later refreshes the texts through
    // the scope subscription above.
    subscriptions_.push_back(controller_.searchObservable().subscribe(
        [later, this](const std::optional<std::string>&, const std::optional<std::string>&) {
            later([this] {
                if (controller_.scope() == FilesScope::customSearch) updateScopeTexts();
            });
        }));
    updateScopeTexts();
    // Comes after the subscriptions so that a rebuild it announces is heard and fills the list for
    // the first time.
    controller_.rearrangeObjects();
}

// The flag goes down before anything else, so posted calls and the idle callback of
// skipSelectedFolders do nothing from here on, even if one of them still manages to lock the
// pointer.
FilesListPane::~FilesListPane() {
    *alive_ = false;
    // The pane may already have taken the button; otherwise it is ours.
    if (scopeButton_ && !scopeButton_->parent()) delete scopeButton_.data();
}

// Null once the button has been deleted, for instance along with the container that took it over,
// because the pane holds it through a guarded pointer.
QWidget* FilesListPane::accessoryView() const { return scopeButton_.data(); }

// Built at the first request, by the scope button or by searchFilesList, and then kept, so both
// open the same popover.
FilesListScopePopover& FilesListPane::scopePopover() {
    if (!popover_) popover_ = new FilesListScopePopover(controller_, this);
    return *popover_;
}

// Both texts are derived from one reading of the scope, so the button and the empty-list label
// cannot name different scopes.
void FilesListPane::updateScopeTexts() {
    const FilesScope scope = controller_.scope();
    scopeButton_->setText(scopeTitle(scope, controller_.customSearchString()));
    noResults_->setText(noResultsText(scope, controller_.customSearchString()));
}

// Runs after the controller has rebuilt its tree. It notes what is selected as identities, resets
// the view, then finds those identities in the new tree and selects them again. After a change of
// project it uses the selection remembered for the new project instead.
void FilesListPane::reloadPreservingSelection() {
    const std::vector<ObjectID> selected = selectedItemIDs();
    std::vector<std::string> identities;
    // Items deleted since they were selected are dropped here, as are IDs that no longer resolve
    // to an object.
    if (ObjectContext* main = controller_.context())
        for (ObjectID id : selected)
            if (auto* item = ModelLookups::object<LPFilesystemItem>(id, main); item && !item->isDeleted())
                identities.push_back(FilesTreeNode::identityOf(*item));
    // Another project: what was selected in it the last time it was shown,
    // put back once its items are in the tree.
    if (controller_.treeProject() != shownProject_) {
        // The identities gathered above belong to the project shown before, so they are cleared
        // and cannot select anything in the new one.
        shownProject_ = controller_.treeProject();
        pendingSelection_ = rememberedSelection(shownProject_);
        identities.clear();
    }
    // A live selection outranks a pending one. The pending list survives a reload that finds none
    // of its items: if a project's first rebuild comes with an empty tree, all three of its
    // remembered paths miss, first stays invalid, and the next reload tries the same three again.
    const bool restoring = identities.empty() && !pendingSelection_.empty();
    if (restoring) identities = pendingSelection_;
    // Raised before the reset and lowered only after the rows are selected again. Without it,
    // rememberSelection would run in between, clear the pending list and overwrite what is stored
    // for the project.
    reloading_ = true;
    outline_->reloadData();
    // Judged by the root rows alone: with none at all the label shows, and with one or more it is
    // hidden.
    noResults_->setVisible(controller_.rootItemsCount() == 0);
    QItemSelection selection;
    QModelIndex first;
    for (const std::string& identity : identities) {
        const FilesTreeNode* node = items_->tree().node(identity);
        // An identity missing from the new tree, because the file was removed or is filtered out
        // by the scope, is simply not selected again.
        if (!node) continue;
        // Folders above the row are opened so that it can be seen. This raises the view's expanded
        // signal, so recordExpansion stores it on the folder unless the view says to ignore such
        // changes.
        for (const FilesTreeNode* ancestor : items_->tree().ancestors(*node))
            outline_->expand(items_->indexOf(ancestor));
        // Indexes have to be taken after reloadData, since the reset makes earlier ones invalid.
        const QModelIndex index = items_->indexOf(node);
        selection.select(index, index);
        if (!first.isValid()) first = index;
    }
    // All rows go in as a single selection, so observers get one change and not one for each row.
    // With nothing found the call is skipped.
    if (!selection.isEmpty())
        outline_->selectionModel()->select(selection,
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    reloading_ = false;
    // A reset model drops its selection without a word: whoever follows
    // the list hears of it, an empty one included.
    if (selectedItemIDs() != toldSelection_) tellSelection();
    // One item found is enough to count as restored: with one of three remembered paths in the
    // tree, that row is selected and the other two are given up. NoUpdate moves the current row
    // without disturbing the selection just made. A reload that kept a live selection does not
    // scroll.
    if (restoring && first.isValid()) {
        pendingSelection_.clear();
        outline_->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        outline_->scrollTo(first);
    }
}

// toldSelection_ is written only when the list is active. A change made while it is inactive
// therefore leaves the old value in place, and the next reload sees the difference and reports it.
// It is stored before the callback, so a reload started from there compares against the present
// selection.
void FilesListPane::tellSelection() {
    if (services_.isActiveChild && !services_.isActiveChild()) return;
    toldSelection_ = selectedItemIDs();
    if (services_.selectionDidChange) services_.selectionDidChange();
}

// Runs when the selection changes outside a reload. The pending list is cleared even if nothing
// can be stored afterwards, because a choice made now outranks one waiting to be restored. The
// paths go under shownProject_, the project the rows belong to.
void FilesListPane::rememberSelection() {
    pendingSelection_.clear();
    ObjectContext* main = controller_.context();
    auto* project = main && shownProject_ ? ModelLookups::object<LPProject>(shownProject_, main) : nullptr;
    if (!project || project->isDeleted()) return;
    const std::optional<std::string> uuid = project->uuid();
    const std::optional<std::string> root = project->rootFolder() ? project->rootFolder()->inputFullPath() : std::nullopt;
    if (!uuid || !root) return;
    std::vector<std::string> paths;
    for (ObjectID id : selectedItemIDs()) {
        // Paths are gathered in display order, so beyond the limit it is the lowest rows that are
        // not remembered.
        if (paths.size() == savedSelectionLimit) break;
        auto* item = ModelLookups::object<LPFilesystemItem>(id, main);
        // Shadow items are not remembered; an item that does not say whether it is one is treated
        // as ordinary.
        if (!item || item->isDeleted() || item->isShadowItem().value_or(false)) continue;
        const std::string path = item->inputFullPath().value_or("");
        // With the root /work/site, the path /work/site/css/a.css is stripped to /css/a.css, and
        // substr(1) drops the slash to store css/a.css. The liesBelow test comes first, as a path
        // outside the root could not be cut this way.
        if (liesBelow(path, *root)) paths.push_back(ProjectPaths::strip(path, *root).substr(1));
    }
    // Replaces the earlier list, also with an empty one, so clearing the selection is remembered
    // for this session. saveSelectionToDisk leaves empty lists out.
    selections_[*uuid] = std::move(paths);
}

// The reverse of rememberSelection: css/a.css under the root /work/site becomes
// /work/site/css/a.css, which serves as the identity to look up in the tree. Since the project's
// present root is used, a remembered selection still fits after the project folder has moved.
std::vector<std::string> FilesListPane::rememberedSelection(ObjectID projectID) const {
    ObjectContext* main = controller_.context();
    auto* project = main && projectID ? ModelLookups::object<LPProject>(projectID, main) : nullptr;
    if (!project || project->isDeleted() || !project->rootFolder()) return {};
    const std::optional<std::string> uuid = project->uuid();
    const std::optional<std::string> root = project->rootFolder()->inputFullPath();
    // Without a uuid the result is end(), so the one test below covers both a project that cannot
    // be looked up and one with nothing remembered.
    const auto found = uuid ? selections_.find(*uuid) : selections_.end();
    if (!root || found == selections_.end()) return {};
    std::vector<std::string> identities;
    for (const std::string& relative : found->second)
        identities.push_back(appendingPathComponent(*root, relative));
    return identities;
}

// Writes selections_ in the form the constructor reads back. Projects no longer in the library and
// empty lists are left out, which keeps the stored dictionary from growing with projects that have
// been removed.
void FilesListPane::saveSelectionToDisk() {
    std::set<std::string> inLibrary;
    if (ObjectContext* main = controller_.context())
        for (LPProject* project : FetchTemplates::allProjectsAndFrameworks(*main))
            if (project && !project->isDeleted() && project->uuid()) inLibrary.insert(*project->uuid());
    Value::Dictionary saved;
    for (const auto& [uuid, paths] : selections_) {
        if (!inLibrary.count(uuid) || paths.empty()) continue;
        Value::Array list;
        for (const std::string& path : paths) list.emplace_back(path);
        saved.emplace(uuid, Value(std::move(list)));
    }
    // With nothing to keep, the key is removed instead of storing an empty dictionary.
    if (saved.empty())
        defaults_.remove(savedSelectionKey);
    else
        defaults_.set(savedSelectionKey, Value(std::move(saved)));
}

// Selects and scrolls to one node in answer to the controller's request. An identity not in the
// tree is ignored. Unlike a reload this does not raise reloading_, so the revealed row is
// remembered as if the user had picked it.
void FilesListPane::reveal(const std::string& identity) {
    const FilesTreeNode* node = items_->tree().node(identity);
    if (!node) return;
    // The ancestors are opened first, because a row inside a closed folder has no position to
    // scroll to.
    for (const FilesTreeNode* ancestor : items_->tree().ancestors(*node))
        outline_->expand(items_->indexOf(ancestor));
    const QModelIndex index = items_->indexOf(node);
    outline_->selectionModel()->select(index,
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    outline_->setCurrentIndex(index);
    outline_->scrollTo(index);
}

// The style reaches the controller through the defaults key, not as an argument, so it has to be
// stored before the objects are rearranged.
void FilesListPane::applySortingStyle(FilesSortingStyle style) {
    defaults_.set(FilesTreeController::sortStyleDefaultsKey, Value(static_cast<std::int64_t>(style)));
    controller_.rearrangeObjects();
}

// Selected items from top to bottom. The selection model gives its rows in no promised order, so
// they are sorted by their position on screen: tops 40, 0 and 20 come out as 0, 20, 40, and equal
// tops are ordered by ID. The controller uses this as its selection source.
std::vector<ObjectID> FilesListPane::selectedItemIDs() const {
    QModelIndexList rows = outline_->selectionModel()->selectedRows();
    std::vector<std::pair<int, ObjectID>> ordered;
    for (const QModelIndex& index : rows)
        if (const FilesTreeNode* node = FilesTreeItemModel::node(index))
            ordered.emplace_back(outline_->visualRect(index).top(), node->itemID);
    std::sort(ordered.begin(), ordered.end());
    std::vector<ObjectID> ids;
    ids.reserve(ordered.size());
    for (const auto& entry : ordered) ids.push_back(entry.second);
    return ids;
}

// Asks the controller, which was given selectedItemIDs as its selection source in the constructor,
// so the answer follows this list's rows.
std::vector<LPFilesystemItem*> FilesListPane::selectedFilesystemItems() const {
    return controller_.selectedObjects();
}

// The list fills the command pane from side to side (its buttons sit above
// it, not beside it), so the pane's width is the list's.
void FilesListPane::saveCommandPaneStateToDisk() {
    defaults_.set(savedCommandPaneWidthKey, Value(static_cast<std::int64_t>(width())));
}

// Opens the popover that the scope button opens. Does nothing without a current project or while
// another child of the host is active.
void FilesListPane::searchFilesList() {
    if (!controller_.currentProject()) return;
    if (services_.isActiveChild && !services_.isActiveChild()) return;
    scopePopover().showRelativeTo(scopeButton_);
}

// Goes through the selection model, so clearing an existing selection is reported and remembered
// like a change made by hand.
void FilesListPane::deselectAll() { outline_->clearSelection(); }

// Stores a row's open or closed state on its folder. Changes the view marks as not the user's own
// are left out, and so are rows that do not stand for a folder.
void FilesListPane::recordExpansion(const QModelIndex& index, bool expanded) {
    if (outline_->delegateShouldIgnoreExpandsAndCollapses()) return;
    const FilesTreeNode* node = FilesTreeItemModel::node(index);
    auto* folder = node ? dynamic_cast<LPFolder*>(controller_.item(*node)) : nullptr;
    if (!folder) return;
    // Expansion is the list's own state, not a settings change.
    controller_.modelController().configFiles().willChangeNonsyncingAttribute(folder);
    // Has to follow the call above, which announces the change before it is made.
    folder->setIsExpanded(expanded);
}

// Acts only on an item that has a path and is marked valid; an unset valid flag counts as not
// valid. The setting's value 1 opens the file in its application, and any other value shows it in
// the file manager.
void FilesListPane::handleDoubleClick(const QModelIndex& index) {
    const FilesTreeNode* node = FilesTreeItemModel::node(index);
    LPFilesystemItem* item = node ? controller_.item(*node) : nullptr;
    if (!item || !item->inputFullPath() || !item->valid().value_or(false)) return;
    const std::string path = *item->inputFullPath();
    if (defaults_.integerForKey(doubleClickActionKey) == 1)
        DesktopServices::shared().openURL(
            QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString());
    else
        DesktopServices::shared().revealFiles({path});
}

// ---- Target rows and the menu ----------------------------------------------

std::vector<QModelIndex> FilesListPane::targetIndexes() const {
    // The rule the commands share: a clicked row outside the selection stands alone, otherwise the
    // whole selection is meant. With rows 2 and 3 selected, a click on 5 gives 5, a click on 3
    // gives 2 and 3, and no click gives 2 and 3 as well. The result is empty when nothing is
    // clicked or selected.
    const QModelIndex clicked = outline_->clickedIndex();
    QItemSelectionModel* selection = outline_->selectionModel();
    if (clicked.isValid() && !selection->isSelected(clicked)) return {clicked};
    QModelIndexList rows = selection->selectedRows();
    std::vector<QModelIndex> out(rows.begin(), rows.end());
    // Sorted by screen position, the order selectedItemIDs uses, so commands take the files from
    // top to bottom.
    std::sort(out.begin(), out.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        return outline_->visualRect(a).top() < outline_->visualRect(b).top();
    });
    return out;
}

// May be shorter than targetIndexes, as rows whose node has no item are left out. The pointers are
// for immediate use: compileFiles and setOutputPathForFiles keep IDs while a dialog is open and
// look the objects up again.
std::vector<LPFilesystemItem*> FilesListPane::targetItems() const {
    std::vector<LPFilesystemItem*> out;
    for (const QModelIndex& index : targetIndexes())
        if (const FilesTreeNode* node = FilesTreeItemModel::node(index))
            if (LPFilesystemItem* item = controller_.item(*node)) out.push_back(item);
    return out;
}

// Takes a snapshot of what validateFilesMenuItem needs to know, so the rules for titles and
// enabled items can be decided without the view. Services the host did not supply read as false.
FilesMenuFacts FilesListPane::menuFacts() const {
    FilesMenuFacts facts;
    facts.busy = controller_.modelController().queue().isBusy();
    facts.frameworkSelected = services_.frameworkSelected && services_.frameworkSelected();
    facts.previewServerRunning = services_.previewDocumentRoot && services_.previewDocumentRoot().has_value();
    const QModelIndex clicked = outline_->clickedIndex();
    // Says only whether a row was clicked: 0 stands for any clicked row, not for its number, and
    // -1 for none.
    facts.clickedRow = clicked.isValid() ? 0 : -1;
    facts.clickedRowIsSelected = clicked.isValid() && outline_->selectionModel()->isSelected(clicked);
    facts.selectedRowCount = static_cast<int>(outline_->selectionModel()->selectedRows().size());
    // For a row without an item this returns the facts at their defaults. The row still counts as
    // a target, so the number of targets matches the number of rows.
    auto describe = [this](const QModelIndex& index) {
        FilesMenuItemFacts f;
        const FilesTreeNode* node = FilesTreeItemModel::node(index);
        LPFilesystemItem* item = node ? controller_.item(*node) : nullptr;
        if (!item) return f;
        auto* folder = dynamic_cast<LPFolder*>(item);
        auto* file = dynamic_cast<LPFile*>(item);
        f.isFolder = folder != nullptr;
        f.isFile = file != nullptr;
        f.name = item->inputFilename();
        f.createdByFile = file && file->createdByFile();
        f.outputAction = item->outputAction();
        f.fileType = item->fileType();
        if (folder) f.shouldIndex = folder->shouldIndex();
        f.isRasterImage = file && isFileTypeAnImage(item->fileType().value_or(LPFileTypeNone));
        f.expandable = node && !node->isLeaf;
        f.expanded = outline_->isExpanded(index);
        return f;
    };
    for (const QModelIndex& index : targetIndexes()) facts.targets.push_back(describe(index));
    // Follows the choice useAsProjectIcon makes: the clicked row first, else the single selected
    // row. With several rows selected and none clicked it stays unset.
    if (clicked.isValid())
        facts.iconRowItem = describe(clicked);
    else if (facts.selectedRowCount == 1)
        facts.iconRowItem = describe(outline_->selectionModel()->selectedRows().front());
    return facts;
}

// Builds a new menu for the present rows; the caller deletes it. The facts are taken once at the
// start, so all items are judged on the same state, while the commands look up their targets again
// when they are chosen.
QMenu* FilesListPane::makeContextMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName("filesListContextMenu");
    const FilesMenuFacts facts = menuFacts();
    // Adds one command to the menu or submenu given. The title passed in is a default that the
    // validation may replace, for example to suit the number of rows, and the validation also
    // decides whether the item is enabled.
    auto add = [&](QMenu* into, FilesMenuAction action, const char* name, const QString& title,
                   std::function<void()> run) {
        QAction* a = into->addAction(title);
        a->setObjectName(name);
        const FilesMenuItemState state = validateFilesMenuItem(action, facts);
        if (state.title) a->setText(QString::fromStdString(*state.title));
        a->setEnabled(state.enabled);
        connect(a, &QAction::triggered, this, std::move(run));
        return a;
    };
    add(menu, FilesMenuAction::compileFiles, "compileFilesMenuAction", "Compile", [this] { compileFiles(); });
    add(menu, FilesMenuAction::setOutputPath, "setOutputPathForFilesMenuAction", "Set Output Path…",
        [this] { setOutputPathForFiles(); });
    menu->addSeparator();
    // The entry is left out entirely when the host has no preview, so its handler can call the
    // service without testing it again.
    if (services_.showQuickLook) {
        QAction* quickLook = menu->addAction("Quick Look");
        quickLook->setObjectName("quickLookMenuAction");
        // The preview follows the selection: a clicked row outside it
        // becomes the selection first.
        connect(quickLook, &QAction::triggered, this, [this] {
            const QModelIndex clicked = outline_->clickedIndex();
            if (clicked.isValid() && !outline_->selectionModel()->isSelected(clicked)) {
                outline_->selectionModel()->select(
                    clicked, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                outline_->selectionModel()->setCurrentIndex(clicked, QItemSelectionModel::NoUpdate);
            }
            services_.showQuickLook();
        });
    }
    QMenu* browsers = menu->addMenu("Preview in Browser");
    browsers->setObjectName("browsersMenu");
    // First the browser the Preferences' "Preview in" names, called as it
    // calls it there; then the others.
    const std::vector<std::pair<std::string, std::string>> installed =
        services_.browsers ? services_.browsers() : std::vector<std::pair<std::string, std::string>>{};
    // With browsers A, B and C installed and B preferred, the menu lists B, A, C. If the preferred
    // one is not among those installed, the first entry is called System Default and all the
    // installed ones follow it.
    const std::string preferred = defaults_.stringForKey(DefaultsKeys::previewBrowser).value_or("");
    QString preferredName = QStringLiteral("System Default");
    for (const auto& [identifier, name] : installed)
        if (identifier == preferred) preferredName = QString::fromStdString(name);
    // Passes no browser on, leaving the choice to the preview service, while the entries below
    // name theirs by identifier.
    add(browsers, FilesMenuAction::previewInBrowser, "previewFilesInBrowserMenuAction", preferredName,
        [this] { previewFilesInBrowser(); });
    for (const auto& [identifier, name] : installed)
        if (identifier != preferred)
            add(browsers, FilesMenuAction::previewInBrowser, "previewFilesInBrowserMenuAction",
                QString::fromStdString(name), [this, id = identifier] { previewFilesInBrowser(id); });
    add(menu, FilesMenuAction::showFilesInFileManager, "showFilesInFinderMenuAction", "Show in File Manager",
        [this] { showFilesInFileManager(); });
    add(menu, FilesMenuAction::showOutputInFileManager, "showOutputInFinderMenuAction",
        "Show Output in File Manager", [this] { showOutputInFileManager(); });
    QMenu* openWith = menu->addMenu("Open With");
    openWith->setObjectName("openWithMenu");
    // Filled at once for the rows targeted now, so the files' applications are looked up whenever
    // the context menu is built.
    fillOpenWithMenu(*openWith);
    menu->addSeparator();
    add(menu, FilesMenuAction::skipSelectedFolders, "skipSelectedFoldersMenuAction", "Skip This Folder",
        [this] { skipSelectedFolders(); });
    add(menu, FilesMenuAction::useAsProjectIcon, "useAsProjectIconMenuAction", "Use as Project Icon",
        [this] { useAsProjectIcon(); });
    menu->addSeparator();
    add(menu, FilesMenuAction::expandThisBranch, "expandThisBranchMenuAction", "Expand This Branch",
        [this] { expandThisBranch(true); });
    add(menu, FilesMenuAction::collapseThisBranch, "collapseThisBranchMenuAction", "Collapse This Branch",
        [this] { expandThisBranch(false); });
    add(menu, FilesMenuAction::expandAllFolders, "expandAllFoldersMenuAction", "Expand All Folders",
        [this] { expandAllFolders(true); });
    add(menu, FilesMenuAction::collapseAllFolders, "collapseAllFoldersMenuAction", "Collapse All Folders",
        [this] { expandAllFolders(false); });
    menu->addSeparator();
    QMenu* sort = menu->addMenu("Sort");
    sort->setObjectName("sortMenu");
    const std::array<std::pair<FilesSortingStyle, const char*>, 2> styles{
        {{FilesSortingStyle::byName, "By Name"}, {FilesSortingStyle::foldersFirst, "Folders First"}}};
    for (const auto& [style, title] : styles) {
        // The style is copied into the handler, because the loop's binding is gone by the time the
        // item is chosen.
        QAction* a = add(sort, FilesMenuAction::sortingStyle, "sortingStyleMenuAction", title,
                         [this, s = style] { applySortingStyle(s); });
        a->setCheckable(true);
        a->setChecked(controller_.sortStyle() == style);
    }
    return menu;
}

// Offers the applications for all target files together: one that handles just some of them is
// listed too, and choosing it passes it all the paths. With one file known to A and B and another
// to B and C, the list holds A, B and C.
void FilesListPane::fillOpenWithMenu(QMenu& menu) {
    std::vector<DesktopApplication> apps;
    for (LPFilesystemItem* item : targetItems()) {
        if (!item->inputFullPath()) continue;
        for (DesktopApplication& app :
             DesktopServices::shared().applicationsForFile(*item->inputFullPath())) {
            const bool known = std::any_of(apps.begin(), apps.end(),
                                           [&](const DesktopApplication& a) { return a.id == app.id; });
            // The application never offers itself.
            const std::string stem = asciiLowercased(std::filesystem::path(app.id).stem().string());
            // Tested on both the identifier and the display name, without regard to case: an
            // identifier of Pelorin.desktop has the stem "pelorin" and is left out. The entry is
            // moved from only after these tests have read it.
            if (!known && stem != "pelorin" && asciiLowercased(app.name) != "pelorin")
                apps.push_back(std::move(app));
        }
    }
    std::sort(apps.begin(), apps.end(), [](const DesktopApplication& a, const DesktopApplication& b) {
        return compareNamesForListing(a.name, b.name) < 0;
    });
    // Captures nothing but the pane and finds the targets when it runs, so copies of it can live
    // in the menu's handlers after this function has returned.
    const auto openWith = [this](const DesktopApplication& app) {
        std::vector<std::string> paths;
        for (LPFilesystemItem* item : targetItems())
            if (item->inputFullPath()) paths.push_back(*item->inputFullPath());
        if (!paths.empty()) DesktopServices::shared().openWith(app, paths);
    };
    // The code editors installed come first, in their fixed order, each
    // once: an editor that also opens the files is not listed again below.
    // Their menu stays with this one (its items are its actions) until
    // the menu is filled again.
    qDeleteAll(menu.findChildren<QMenu*>("codeEditorsMenu", Qt::FindDirectChildrenOnly));
    const std::vector<DesktopApplication> editors = CodeEditorMenu::installedEditors();
    QMenu* editorsMenu = CodeEditorMenu::menu(editors, openWith, &menu);
    // Editor entries get the same object name as the applications below, so both kinds can be
    // found alike.
    for (QAction* editor : editorsMenu->actions()) {
        editor->setObjectName("openWithMenuAction");
        menu.addAction(editor);
    }
    // Has to happen before the applications are listed: an editor that also turned up among the
    // files' applications would otherwise appear twice.
    std::erase_if(apps, [&editors](const DesktopApplication& app) {
        return std::any_of(editors.begin(), editors.end(),
                           [&app](const DesktopApplication& editor) { return editor.id == app.id; });
    });
    if (!editors.empty()) menu.addSeparator();
    for (const DesktopApplication& app : apps) {
        QAction* a = menu.addAction(QString::fromStdString(app.name));
        a->setObjectName("openWithMenuAction");
        connect(a, &QAction::triggered, this, [openWith, app] { openWith(app); });
    }
    if (apps.empty()) menu.addAction("[Nothing Available]")->setEnabled(false);
    menu.addSeparator();
    QAction* terminal = menu.addAction("Terminal");
    terminal->setObjectName("openWithTerminalMenuAction");
    connect(terminal, &QAction::triggered, this, [this] { openWithTerminal(); });
    QAction* other = menu.addAction("Other…");
    other->setObjectName("openWithOtherMenuAction");
    connect(other, &QAction::triggered, this, [this] { openWithOther(); });
}

// ---- Commands ------------------------------------------------------------------

void FilesListPane::compileFiles() {
    // Collects the target files, asks if some are ignored, then hands the rest to the host.
    // Folders and files created by another file are left out. IDs are carried through the
    // questions, because each one runs the main loop and objects may be deleted meanwhile.
    ModelController& model = controller_.modelController();
    if (model.queue().isBusy()) return;
    const QModelIndex clicked = outline_->clickedIndex();
    // True also when no row was clicked. It decides how an empty result ends: a command on the
    // selection gets the "Aborted" message, while one on a lone clicked row ends quietly.
    const bool fromSelection = !clicked.isValid() || outline_->selectionModel()->isSelected(clicked);
    std::vector<LPFile*> files;
    for (LPFilesystemItem* item : targetItems())
        if (auto* file = dynamic_cast<LPFile*>(item); file && !file->createdByFile()) files.push_back(file);
    if (!fromSelection && files.empty()) return;
    std::vector<ObjectID> ids;
    int ignored = 0;
    for (LPFile* file : files) {
        ids.push_back(file->objectID());
        ignored += isIgnored(*file) ? 1 : 0;
    }
    // Three cases: a single ignored file gets a yes or no question, several files with at least
    // one ignored get a choice of which to process, and with none ignored there is no question at
    // all.
    if (ignored > 0 && files.size() == 1) {
        const std::string verb = termWord(*files.front());
        AlertRequest ask;
        ask.messageText = "Are You Sure?";
        const std::optional<std::string> name = files.front()->inputFilename();
        ask.informativeText =
            (name ? "\"" + *name + "\"" : std::string("This File")) +
            " is currently ignored; it does not create a direct output file. Do you want to " + verb +
            " it anyway?";
        ask.buttons = {"Cancel", capitalised(verb) + " It"};
        // Anything but the second button counts as a refusal, so closing the question by other
        // means does not start processing.
        if (AlertService::run(ask) != kAlertSecondButtonReturn) return;
    } else if (ignored > 0) {
        AlertRequest ask;
        ask.messageText = "Select Files To Process";
        ask.informativeText =
            "One or more of the selected files is currently ignored; it does not create a direct "
            "output file. Which files do you want to process?";
        ask.buttons = {"Only Non-Ignored Files", "All Selected Files", "Cancel"};
        const int answer = AlertService::run(ask);
        if (answer == kAlertThirdButtonReturn) return;
        // The second button, "All Selected Files", matches neither test and goes on with all the
        // IDs, ignored files included.
        if (answer == kAlertFirstButtonReturn) {
            // Looked up again: the question ran the main loop.
            std::vector<ObjectID> kept;
            if (ObjectContext* main = controller_.context())
                for (ObjectID id : ids)
                    if (auto* f = ModelLookups::object<LPFile>(id, main); f && !f->isDeleted() && !isIgnored(*f))
                        kept.push_back(id);
            ids = kept;
        }
    }
    // Looked up from the IDs in every case, with or without a question, so the host is handed
    // files that still exist now.
    std::vector<LPFilesystemItem*> chosen;
    if (ObjectContext* main = controller_.context())
        for (ObjectID id : ids)
            if (auto* f = ModelLookups::object<LPFile>(id, main); f && !f->isDeleted()) chosen.push_back(f);
    if (chosen.empty()) {
        if (!fromSelection) return;
        AlertRequest aborted;
        aborted.messageText = "Aborted";
        aborted.informativeText = "There were no non-ignored files to process.";
        AlertService::run(aborted);
        return;
    }
    if (services_.processFiles) services_.processFiles(chosen);
}

void FilesListPane::setOutputPathForFiles() {
    // Holds IDs and not pointers, because the panel opened below returns at once and its answer
    // arrives much later. Nothing is opened without a file among the targets or while the queue is
    // busy.
    std::vector<ObjectID> ids;
    for (LPFilesystemItem* item : targetItems())
        if (dynamic_cast<LPFile*>(item)) ids.push_back(item->objectID());
    if (ids.empty() || controller_.modelController().queue().isBusy()) return;
    LPProject* project = controller_.currentProject();
    const QString start = project && project->rootFolder()
                              ? QString::fromStdString(project->rootFolder()->inputFullPath().value_or(""))
                              : QString();
    // The output file name, or a pattern in which "*" stands for the input
    // file's name without its extension; empty keeps each file's own name.
    QString currentName;
    // Only a single file has its present output name filled in. For several files the field starts
    // empty, since one name could not stand for all of them.
    if (ids.size() == 1)
        if (ObjectContext* main = controller_.context())
            if (auto* f = ModelLookups::object<LPFile>(ids.front(), main); f && f->outputFullPath())
                currentName =
                    QString::fromStdString(std::filesystem::path(*f->outputFullPath()).filename().string());
    QFileDialog* panel = OutputLocationPanel::make(this, start, currentName);
    QLineEdit* nameField = OutputLocationPanel::nameField(*panel);
    // Closed either way, the keyboard is back in the list it was opened from.
    connect(panel, &QDialog::finished, this, [list = QPointer<QWidget>(outline_)](int) {
        if (list) list->setFocus(Qt::OtherFocusReason);
    });
    connect(panel, &QFileDialog::fileSelected, this, [this, ids, nameField](const QString& chosen) {
        std::error_code error;
        const std::filesystem::path path(chosen.toStdString());
        const bool isFolder = std::filesystem::is_directory(path, error);
        if (error || chosen.isEmpty()) {
            AlertRequest alert;
            alert.messageText = "Error";
            alert.informativeText =
                "Pelorin was unable to access the selected output folder. Verify that you have "
                "permission to read and write to that location, then try again.";
            AlertService::run(alert);
            return;
        }
        // An empty field becomes no pattern at all, which lets each file keep its own name.
        const std::optional<std::string> pattern =
            nameField->text().isEmpty() ? std::nullopt
                                        : std::optional<std::string>(nameField->text().toStdString());
        // If a file was chosen, its folder is meant: /out/css/a.css gives /out/css, while choosing
        // /out/css itself gives the same folder directly.
        const std::string folder = isFolder ? path.string() : path.parent_path().string();
        std::vector<LPFile*> files;
        if (ObjectContext* main = controller_.context())
            for (ObjectID id : ids)
                if (auto* f = ModelLookups::object<LPFile>(id, main); f && !f->isDeleted()) files.push_back(f);
        // Asked before anything is changed, so a refusal leaves all the files as they were, not
        // some moved and others not.
        if (const std::optional<std::string> refused =
                OutputRules::refusedOutputFolder(folder, files, pattern)) {
            AlertRequest refusal;
            refusal.messageText = "Output Not Changed";
            refusal.informativeText = *refused;
            AlertService::run(refusal);
            return;
        }
        // Rebuilds the creator links and announces the new output paths.
        if (!files.empty())
            controller_.modelController().edits().setOutputFolderForFiles(files, folder, pattern);
    });
    // Returns at once; the handlers connected above do the rest when the panel is answered.
    panel->open();
}

void FilesListPane::useAsProjectIcon() {
    // Does not use targetIndexes, since an icon needs exactly one file: the clicked row is taken
    // even when it is part of a larger selection. Without a click, exactly one row must be
    // selected.
    QModelIndex row = outline_->clickedIndex();
    if (!row.isValid()) {
        const QModelIndexList selected = outline_->selectionModel()->selectedRows();
        if (selected.size() != 1) return;
        row = selected.front();
    }
    const FilesTreeNode* node = FilesTreeItemModel::node(row);
    auto* file = node ? dynamic_cast<LPFile*>(controller_.item(*node)) : nullptr;
    if (!file || !isFileTypeAnImage(file->fileType().value_or(LPFileTypeNone))) return;
    // The project comes from the file itself and not from the current scope or view, so the icon
    // goes to the project the file belongs to.
    if (LPProject* project = file->parentProject())
        controller_.modelController().edits().chooseProjectIcon(project, file->inputAbbreviatedPath());
    if (services_.projectIconDidChange) services_.projectIconDidChange();
}

void FilesListPane::skipSelectedFolders() {
    // Notes the folders' paths now and changes the settings once the queue is idle. Files among
    // the targets are passed over, and without a folder or a current project nothing is scheduled.
    ModelController& model = controller_.modelController();
    if (model.queue().isBusy()) return;
    std::vector<std::string> paths;
    bool anyFolder = false;
    for (LPFilesystemItem* item : targetItems()) {
        if (!dynamic_cast<LPFolder*>(item)) continue;
        anyFolder = true;
        if (std::optional<std::string> relative = item->inputAbbreviatedPath()) paths.push_back(*relative);
    }
    LPProject* project = controller_.currentProject();
    if (!anyFolder || !project) return;
    // The project is captured by ID and looked up again, as it may have been deleted by the time
    // the queue is idle. The pane is checked first, since the callback uses its controller.
    model.queue().whenIdle(
        [this, alive = std::weak_ptr<bool>(alive_), projectID = project->objectID(), paths] {
            auto a = alive.lock();
            if (!a || !*a) return;
            ObjectContext* main = controller_.context();
            auto* project = main ? ModelLookups::object<LPProject>(projectID, main) : nullptr;
            LPProjectSettings* settings = project && !project->isDeleted() ? project->settings() : nullptr;
            if (!settings) return;
            ModelController& model = controller_.modelController();
            // The order is deliberate: announce the change, set the new list, write it to the
            // config file, then refresh. The refresh comes last so that it works with the folders
            // just added.
            model.configFiles().willChangeNonsyncingAttribute(settings);
            settings->setSkippedFoldersString(skippedFoldersAdding(settings->skippedFoldersString(), paths));
            model.configFiles().exportNewConfigFile(project);
            model.queue().refreshProjectsOrFrameworks({project});
        });
}

void FilesListPane::expandAllFolders(bool expand) {
    if (controller_.modelController().queue().isBusy()) return;
    if (expand)
        outline_->expandAll();
    else
        outline_->collapseAll();
}

// Leaves are passed over, and so are folders already in the wanted state: with a file, a closed
// folder and an open one selected, expanding acts on the closed folder alone.
void FilesListPane::expandThisBranch(bool expand) {
    if (controller_.modelController().queue().isBusy()) return;
    for (const QModelIndex& index : targetIndexes()) {
        const FilesTreeNode* node = FilesTreeItemModel::node(index);
        if (!node || node->isLeaf || outline_->isExpanded(index) == expand) continue;
        outline_->setBranchExpanded(index, expand);
    }
}

// Turns the items' output paths into paths below the server's document root and opens each in the
// browser. Without a document root it returns without a message; makeContextMenu reports that
// state to the validation as no running server.
void FilesListPane::previewFilesInBrowser(const std::optional<std::string>& browser) {
    if (!services_.previewDocumentRoot) return;
    const std::optional<std::string> root = services_.previewDocumentRoot();
    if (!root) return;
    // A set, so items that share one output file open it once. Items without output, or whose
    // output gives no path relative to the root, add nothing to it.
    std::set<std::string> relative;
    const std::vector<LPFilesystemItem*> items = targetItems();
    for (LPFilesystemItem* item : items)
        if (std::optional<std::string> output = item->outputFullPath())
            if (std::optional<std::string> path = relativePathAddition(*root, *output))
                relative.insert(*path);
    if (relative.empty()) {
        AlertRequest alert;
        alert.messageText = "Unable To Preview";
        alert.informativeText =
            targetIndexes().size() > 1
                ? "These items have no output to preview. Either they have not yet been processed "
                  "or they do not create output items."
                : "This item has no output to preview. Either it has not yet been processed or "
                  "it does not create an output item.";
        AlertService::run(alert);
        return;
    }
    for (const std::string& path : relative) {
        // A host without this service is treated like a failed call, and the message appears.
        if (services_.previewInBrowser && services_.previewInBrowser(browser, path)) continue;
        AlertRequest alert;
        alert.messageText = "Unable to Preview";
        alert.informativeText =
            "Pelorin's server is not running. Using certain VPNs or running Pelorin in several "
            "sessions at once can cause this. Disable any VPNs and/or restart, then try again.";
        AlertService::run(alert);
    }
}

void FilesListPane::showFilesInFileManager() {
    std::vector<std::string> paths;
    for (LPFilesystemItem* item : targetItems())
        if (item->inputFullPath()) paths.push_back(*item->inputFullPath());
    if (!paths.empty()) DesktopServices::shared().revealFiles(paths);
}

void FilesListPane::showOutputInFileManager() {
    // Shows whatever output exists on disk. If there is none, the message depends on where the
    // command came from: a selection is always told, while a lone clicked row is told only when it
    // has an output path whose file is missing.
    const QModelIndex clicked = outline_->clickedIndex();
    const bool fromSelection = !clicked.isValid() || outline_->selectionModel()->isSelected(clicked);
    std::vector<std::string> reachable;
    bool anyOutput = false;
    for (LPFilesystemItem* item : targetItems()) {
        const std::optional<std::string> output = item->outputFullPath();
        if (!output) continue;
        anyOutput = true;
        std::error_code error;
        // The overload with an error code does not throw; a path that cannot be examined counts as
        // not existing.
        if (std::filesystem::exists(*output, error)) reachable.push_back(*output);
    }
    if (!reachable.empty()) {
        DesktopServices::shared().revealFiles(reachable);
        return;
    }
    if (!fromSelection && !anyOutput) return;
    AlertRequest alert;
    const bool several = fromSelection && outline_->selectionModel()->selectedRows().size() > 1;
    alert.messageText = several ? "No Output Files Exist" : "No Output File Exists";
    alert.informativeText =
        several ? "None of the selected items have created output yet, so there is nothing to "
                  "show in the file manager."
                : "The selected item has not created output yet, so there is nothing to show in "
                  "the file manager.";
    AlertService::run(alert);
}

void FilesListPane::openWithTerminal() {
    const std::vector<LPFilesystemItem*> items = targetItems();
    // Asks only above the limit: a number of items equal to the constant goes ahead without a
    // question. The count is of target items, while the windows opened below follow from the
    // folders terminalFolders works out of them.
    if (items.size() > kTerminalWindowsWithoutAsking) {
        AlertRequest ask;
        ask.messageText = "Are You Sure?";
        ask.informativeText = "This will open " + std::to_string(items.size()) +
                              " terminal windows. Do you really want to proceed?";
        ask.buttons = {"Proceed", "Cancel"};
        if (AlertService::run(ask) != kAlertFirstButtonReturn) return;
    }
    std::vector<TerminalTarget> targets;
    targets.reserve(items.size());
    for (LPFilesystemItem* item : items) targets.push_back({item->inputFullPath(), item->fileType()});
    for (const std::string& folder : terminalFolders(targets)) DesktopServices::shared().openTerminal(folder);
}

void FilesListPane::openWithOther() {
    // The paths are gathered before the panel opens and copied into its handler, so a later change
    // of selection does not alter which files are opened. If no target has a path, no panel
    // appears.
    std::vector<std::string> paths;
    std::optional<std::string> singleName;
    const std::vector<LPFilesystemItem*> items = targetItems();
    for (LPFilesystemItem* item : items)
        if (item->inputFullPath()) paths.push_back(*item->inputFullPath());
    if (items.empty() || paths.empty()) return;
    const QString message =
        items.size() == 1 ? "Choose an app to open " +
                                QString::fromStdString(items.front()->inputFilename().value_or("this item"))
                          : "Choose an app to open " + QString::number(items.size()) + " items";
    auto* panel = new QFileDialog(window(), message, "/usr/bin");
    panel->setObjectName("openWithOtherPanel");
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setLabelText(QFileDialog::Accept, "Open");
    // Nothing keeps a pointer to the panel, so it has to delete itself on closing; otherwise it
    // would stay with the window that is its parent.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    connect(panel, &QFileDialog::fileSelected, this, [paths](const QString& program) {
        // Describes the chosen program as if it were an installed application: /usr/bin/viewer
        // gets "viewer" as identifier and name. The command quotes the full path so that one with
        // spaces stays a single word, and %F is the desktop entry code for a list of files.
        DesktopApplication app;
        app.id = std::filesystem::path(program.toStdString()).filename().string();
        app.name = app.id;
        // The program is started with the files as its arguments.
        app.exec = "\"" + program.toStdString() + "\" %F";
        DesktopServices::shared().openWith(app, paths);
    });
    panel->open();
}

}  // namespace pelorin
