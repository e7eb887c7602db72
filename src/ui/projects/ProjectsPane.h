#pragma once
// The projects sidebar: the projects tree of the tree controller, groups
// with their projects, the current project selected. Choosing a row makes
// its project current; a current project chosen elsewhere is selected here.
// After every rebuild of the tree the groups open or stay closed as stored
// and the current project is selected again. With no project and no
// framework in the library it says "No Projects".
//
// Above the list, the search field filters the tree. In the list a
// project's box enables or disables it (refused, and left as it was, while
// the model is busy), a name is renamed in place, a double click reveals
// the project's folder, and rows are dragged to reorder groups or move
// projects between the groups that take them. Main thread.
#include <QPersistentModelIndex>
#include <QWidget>

#include <functional>

#include "platform/Subscription.h"

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QModelIndex;

namespace pelorin {

class ProjectsOutlineRowDelegate;
class ProjectsOutlineView;
class ProjectsTreeController;
class ProjectsTreeItemModel;

class ProjectsPane : public QWidget {
    Q_OBJECT

public:
    // The pane's width limits for the split view.
    static constexpr int minWidth = 250;
    static constexpr int preferredWidth = 250;

    explicit ProjectsPane(ProjectsTreeController& treeController, QWidget* parent = nullptr);
    ~ProjectsPane() override;

    ProjectsOutlineView* outlineView() const { return outline_; }
    ProjectsTreeItemModel* itemModel() const { return model_; }
    QLineEdit* searchField() const { return searchField_; }
    // The add-project button beside the search field; shown once it has
    // a menu.
    QToolButton* addNewProjectPopUpButton() const { return addButton_; }
    void setAddProjectMenu(QMenu* menu);
    // Puts the keyboard into the search field.
    void searchProjectsList();
    // Turns the project's box over: enables or disables it; false (and
    // nothing changes) while the model is busy.
    bool toggleEnabled(const QModelIndex& index);
    // A group row's show/hide button: the group is stored expanded and
    // shown open when the button was on, else stored and shown collapsed.
    void toggleGroup(const QModelIndex& index);
    // For a list that removes projects from their rows (the popover): a
    // remove button on each project's icon while the pointer is over it.
    void setRemoveIconHandler(std::function<void(const QModelIndex&)> clicked);
    // Whether a row's name may be edited now (none: always).
    void setRenameGuard(std::function<bool(const QModelIndex&)> guard);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The outline follows a rebuilt tree.
    void reloadOutline();
    // Selects the current project's row without telling the controller.
    void syncSelection();
    void selectionChanged();
    void updateEmptyMessage();
    void setUpDragAndDrop();
    void revealProject(const QModelIndex& index);

    ProjectsTreeController& treeController_;
    ProjectsOutlineRowDelegate* rows_ = nullptr;
    ProjectsTreeItemModel* model_;
    ProjectsOutlineView* outline_;
    QWidget* emptyMessage_;
    // The message's two lines: no projects, or none the search finds.
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLineEdit* searchField_;
    QToolButton* addButton_;
    // The rows of the drag under way from this list.
    QList<QPersistentModelIndex> draggingItems_;
    Subscription selectionSubscription_;
    bool syncingSelection_ = false;
};

}  // namespace pelorin
