#pragma once
// The projects sidebar: the projects tree of the tree controller, groups
// with their projects, the current project selected. Choosing a row makes
// its project current; a current project chosen elsewhere is selected here.
// After every rebuild of the tree the groups open or stay closed as stored
// and the current project is selected again. With no project and no
// framework in the library it says "No Projects". Main thread.
#include <QWidget>

#include "platform/Subscription.h"

class QLabel;
class QModelIndex;

namespace pelorin {

class ProjectsOutlineView;
class ProjectsTreeController;
class ProjectsTreeItemModel;

class ProjectsPaneViewController : public QWidget {
    Q_OBJECT

public:
    // The pane's width limits for the split view.
    static constexpr int minWidth = 250;
    static constexpr int preferredWidth = 250;

    explicit ProjectsPaneViewController(ProjectsTreeController& treeController, QWidget* parent = nullptr);
    ~ProjectsPaneViewController() override;

    ProjectsOutlineView* outlineView() const { return outline_; }
    ProjectsTreeItemModel* itemModel() const { return model_; }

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

    ProjectsTreeController& treeController_;
    ProjectsTreeItemModel* model_;
    ProjectsOutlineView* outline_;
    QWidget* emptyMessage_;
    Subscription selectionSubscription_;
    bool syncingSelection_ = false;
};

}  // namespace pelorin
