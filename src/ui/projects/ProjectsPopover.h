#pragma once
// The projects list in a popup under a button, for choosing the current
// project without the sidebar: the same tree, rows and menus as the
// sidebar (its row menu with the popover's own rules). A click outside, Esc
// or the W key closes it. Each showing redraws the rows, so changes made
// while it was closed show at once; the first showing selects the current
// project. Main thread.
#include <QFrame>

class QModelIndex;

namespace pelorin {

class ModelController;
class ProjectsListMenus;
class ProjectsPane;
class ProjectsTreeController;
struct ProjectsListEnvironment;

class ProjectsPopover : public QFrame {
    Q_OBJECT

public:
    static constexpr int contentWidth = 300;
    // The height follows the rows between these two.
    static constexpr int minimumContentHeight = 180;
    static constexpr int contentHeight = 420;

    ProjectsPopover(ProjectsTreeController& treeController, const ProjectsListEnvironment& environment,
                    QWidget* parent = nullptr);
    ~ProjectsPopover() override;

    ProjectsPane* list() const { return list_; }
    ProjectsListMenus* menus() const { return menus_; }

    // Shows the popover under `view`; nothing for no view or a view
    // outside any window.
    void showProjectsPopover(QWidget* view);
    void dismissProjectsPopover();

    // Whether the name of a row may be edited: a group's only when the
    // user made the group, anything else only while the model is not busy.
    bool textShouldBeginEditing(const QModelIndex& row) const;
    // A row's remove icon was clicked: its project is removed at once,
    // without a question; nothing while the model is busy.
    void iconViewClickedRemoveIcon(const QModelIndex& row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void popoverWillShow();

    ProjectsTreeController& treeController_;
    ModelController* modelController_;
    ProjectsPane* list_;
    ProjectsListMenus* menus_;
    bool outlineViewSelectionFixed_ = false;
};

}  // namespace pelorin
