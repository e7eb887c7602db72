/*
 * Puts a projects list and its menus into a popup frame and ties their closing, renaming and
 * removing to the popup's own rules. Showing runs in a fixed order: the rows are refreshed and the
 * height is taken from them, then the frame is placed by the anchor view, and last the outline
 * view gets the focus. Every way of closing in this code ends in hide(), so the frame and its list
 * live on between showings and keep their selection. Renames and removals look at the model's
 * batch queue first.
 */
#include "ui/projects/ProjectsPopover.h"

#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "model/Entities.h"
#include "model/EntityEnums.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "model/ProjectLifecycle.h"
#include "ui/projects/ProjectsListMenus.h"
#include "ui/projects/ProjectsOutlineView.h"
#include "ui/projects/ProjectsPane.h"
#include "ui/projects/ProjectsTreeController.h"
#include "ui/projects/ProjectsTreeItemModel.h"

namespace pelorin {

ProjectsPopover::ProjectsPopover(ProjectsTreeController& treeController,
                                 const ProjectsListEnvironment& environment, QWidget* parent)
    : QFrame(parent, Qt::Popup),
      treeController_(treeController),
      modelController_(environment.modelController) {
    setObjectName("projectsPopover");
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    list_ = new ProjectsPane(treeController, this);
    list_->setObjectName("projectsPopoverList");
    // Names of its own, apart from the sidebar's.
    list_->outlineView()->setObjectName("projectsPopoverOutlineView");
    column->addWidget(list_);
    resize(contentWidth, contentHeight);

    // The caller's environment is const and stays as it was; only this copy gets a closeHost that
    // hides the popover, and the menus take it over.
    ProjectsListEnvironment own = environment;
    own.closeHost = [this] { dismissProjectsPopover(); };
    menus_ = new ProjectsListMenus(std::move(own), ProjectsPaneMenuOwner::popover, this);
    menus_->attachTo(list_->outlineView(), list_->itemModel());
    list_->setAddProjectMenu(menus_->addProjectMenu());
    list_->addNewProjectPopUpButton()->setObjectName("projectsPopoverAddNewProjectPopUpButton");
    list_->outlineView()->installEventFilter(this);
    // The W key, with any modifiers, closes the popover.
    list_->outlineView()->setCloseKeyHandler([this] { dismissProjectsPopover(); });
    list_->setRenameGuard([this](const QModelIndex& row) { return textShouldBeginEditing(row); });
    list_->setRemoveIconHandler([this](const QModelIndex& row) { iconViewClickedRemoveIcon(row); });
}

ProjectsPopover::~ProjectsPopover() = default;

void ProjectsPopover::showProjectsPopover(QWidget* view) {
    // Leaving before popoverWillShow also keeps the one-time selection unspent for the first real
    // showing.
    if (!view || !view->window() || !view->isVisible()) return;
    // This has to come before the placing below, which reads the width() and height() it sets.
    popoverWillShow();
    // Under the view, kept on its screen.
    QPoint at = view->mapToGlobal(QPoint(0, view->height()));
    if (const QScreen* screen = view->screen()) {
        const QRect area = screen->availableGeometry();
        // With a screen from 0 to 1919 and a width of 300, a view at x 1800 gives 1619. The inner
        // max keeps the upper bound from falling below the lower one, which std::clamp requires,
        // on a screen narrower than the popover.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
        // No room below puts the popover above the view: with a bottom of 1079, a height of 420
        // and a view from 900 to 930, 930 + 420 is too far, so y becomes 480.
        if (at.y() + height() > area.bottom()) at.setY(std::max(area.top(), view->mapToGlobal(QPoint()).y() - height()));
    }
    move(at);
    show();
    raise();
    // The Esc filter and the W handler both sit on the outline view, so it must have the focus for
    // the keys to work.
    list_->outlineView()->setFocus(Qt::PopupFocusReason);
}

void ProjectsPopover::dismissProjectsPopover() { hide(); }

bool ProjectsPopover::textShouldBeginEditing(const QModelIndex& row) const {
    // Groups are decided here without asking the queue, so a custom group can be renamed even
    // while the model is busy. A group that can't be looked up is not editable.
    if (row.data(ProjectsTreeItemModel::IsGroupRole).toBool()) {
        const ObjectID id = row.data(ProjectsTreeItemModel::ObjectIDRole).toLongLong();
        const auto* group = ModelLookups::object<LPGroup>(id, treeController_.context());
        return group && group->groupType() == static_cast<std::int64_t>(GroupType::custom);
    }
    return !(modelController_ && modelController_->queue().isBusy());
}

void ProjectsPopover::iconViewClickedRemoveIcon(const QModelIndex& row) {
    if (!modelController_ || modelController_->queue().isBusy()) return;
    if (LPProject* project = list_->itemModel()->project(row))
        modelController_->lifecycle().remove(project, true);
}

void ProjectsPopover::popoverWillShow() {
    // Changes made while the popover was closed show now.
    list_->itemModel()->refreshRows();
    // As tall as its rows, within limits.
    const ProjectsTreeItemModel& rows = *list_->itemModel();
    int rowsHeight = 0;
    for (int group = 0; group < rows.rowCount(); ++group) {
        const QModelIndex index = rows.index(group, 0);
        rowsHeight += ProjectsOutlineView::groupRowHeight;
        // A collapsed group counts only its own row.
        if (list_->outlineView()->isExpanded(index))
            rowsHeight += ProjectsOutlineView::projectRowHeight * rows.rowCount(index);
    }
    // Rows of 200 give 240, rows of 100 are raised to 180, and rows of 500 are cut to 420.
    resize(contentWidth, std::clamp(rowsHeight + 40, minimumContentHeight, contentHeight));
    if (outlineViewSelectionFixed_) return;
    // Set even when no row is found below, so later showings leave the list's selection alone.
    outlineViewSelectionFixed_ = true;
    const QModelIndex row = list_->itemModel()->indexOfProject(treeController_.selectedProjectID());
    if (row.isValid())
        list_->outlineView()->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
}

bool ProjectsPopover::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->outlineView() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        dismissProjectsPopover();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace pelorin
