#pragma once
// The files mode of the command pane: the current project's files tree in an
// outline, the scope button (the pane's accessory) and a message for an
// empty tree. It keeps the selection and the folders' expansion through
// every rebuild, records expansion in the model (never as a settings change
// that rewrites the configuration file), opens or reveals a double-clicked
// file, lets files be dragged out, and carries the context menu and its
// commands. The application's services come in through Services.
//
// Each project's selection is remembered: shown again, a project has the
// files selected that were selected when it was last shown, also after a
// restart (kept in the preferences by saveSelectionToDisk(), as paths
// below the project's folder, under the project's identifier).
// Main thread.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Subscription.h"
#include "model/EntityID.h"
#include "shared/DefaultsKeys.h"
#include "ui/files/FilesListMenuRules.h"
#include "ui/files/FilesTree.h"

class QAction;
class QLabel;
class QMenu;

namespace pelorin {

class ChevronTextButton;
class FilesListScopePopover;
class FilesOutlineView;
class FilesTreeController;
class FilesTreeItemModel;
class LPFilesystemItem;
class UserDefaults;

class FilesListPane : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* doubleClickActionKey = DefaultsKeys::doubleClickActionType;
    static constexpr const char* savedCommandPaneWidthKey = DefaultsKeys::commandPaneWidth;
    // Project identifier -> the selected items' paths below its folder.
    static constexpr const char* savedSelectionKey = "filesListSelection";
    // At most this many paths are kept for a project.
    static constexpr std::size_t savedSelectionLimit = 200;

    struct Services {
        // Whether this list is the command pane's visible child.
        std::function<bool()> isActiveChild;
        // The selection changed (the inspector follows it).
        std::function<void()> selectionDidChange;
        // Builds these files now.
        std::function<void(const std::vector<LPFilesystemItem*>&)> processFiles;
        // The preview server's served folder, none while it is stopped.
        std::function<std::optional<std::string>()> previewDocumentRoot;
        // Opens the page at a path relative to the served folder in the
        // browser (none: the one chosen in the preferences); false when the
        // server gave no address.
        std::function<bool(const std::optional<std::string>& browser, const std::string& relativePath)>
            previewInBrowser;
        // The browsers to offer: identifier and name of each.
        std::function<std::vector<std::pair<std::string, std::string>>()> browsers;
        // The project's icon changed.
        std::function<void()> projectIconDidChange;
        // Space or the Quick Look item: preview the selection.
        std::function<void()> showQuickLook;
        // Whether the current project is a framework.
        std::function<bool()> frameworkSelected;
    };

    FilesListPane(FilesTreeController& controller, UserDefaults& defaults, Services services,
                  QWidget* parent = nullptr);
    ~FilesListPane() override;

    // The scope button, for the command pane's accessory slot (made without
    // a parent: the pane takes it).
    QWidget* accessoryView() const;
    FilesOutlineView* outlineView() const { return outline_; }
    QLabel* noResultsTextField() const { return noResults_; }
    FilesListScopePopover& scopePopover();

    void reloadPreservingSelection();
    // Expands the node's ancestors, selects it alone and scrolls to it.
    void reveal(const std::string& identity);
    void applySortingStyle(FilesSortingStyle style);
    // The items of the selected rows, in row order.
    std::vector<LPFilesystemItem*> selectedFilesystemItems() const;
    std::vector<ObjectID> selectedItemIDs() const;
    // Keeps the command pane's width for the next run (the window saves it
    // as the application quits).
    void saveCommandPaneStateToDisk();
    // Writes each project's remembered selection to the preferences
    // (projects no longer in the library left out).
    void saveSelectionToDisk();
    // The Find command: opens the scope popover when the list shows a
    // project.
    void searchFilesList();
    void deselectAll();

    // The context menu for the current clicked row and selection, its items
    // validated (made anew each time; the caller owns it).
    QMenu* makeContextMenu();
    // The facts the menu rules read, for the current target rows.
    FilesMenuFacts menuFacts() const;
    // The target items: the clicked row alone when it lies outside the
    // selection, the selected rows otherwise.
    std::vector<LPFilesystemItem*> targetItems() const;

    // Commands (each acts on the target items).
    void compileFiles();
    void setOutputPathForFiles();
    void useAsProjectIcon();
    void skipSelectedFolders();
    void expandAllFolders(bool expand);
    void expandThisBranch(bool expand);
    void previewFilesInBrowser(const std::optional<std::string>& browser = std::nullopt);
    void showFilesInFileManager();
    void showOutputInFileManager();
    void openWithTerminal();
    void openWithOther();

private:
    void updateScopeTexts();
    // Tells the services of the selection now (while the list is in front).
    void tellSelection();
    void rememberSelection();
    // The identities of the items remembered as the project's selection.
    std::vector<std::string> rememberedSelection(ObjectID project) const;
    void recordExpansion(const QModelIndex& index, bool expanded);
    void handleDoubleClick(const QModelIndex& index);
    std::vector<QModelIndex> targetIndexes() const;
    void fillOpenWithMenu(QMenu& menu);

    FilesTreeController& controller_;
    UserDefaults& defaults_;
    Services services_;
    FilesOutlineView* outline_;
    FilesTreeItemModel* items_;
    QLabel* noResults_;
    QPointer<ChevronTextButton> scopeButton_;
    FilesListScopePopover* popover_ = nullptr;
    std::vector<Subscription> subscriptions_;
    // The project the rows were last loaded for, its remembered selection
    // while none of it is in the tree yet, and each project's selection.
    ObjectID shownProject_ = 0;
    std::vector<std::string> pendingSelection_;
    std::map<std::string, std::vector<std::string>> selections_;
    // Set while the list reloads: the selection it puts back is not the
    // user's.
    bool reloading_ = false;
    // The selection the services were last told of.
    std::vector<ObjectID> toldSelection_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelorin
