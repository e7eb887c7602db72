/*
 * Builds the projects list with its search field and keeps the tree controller, the item model and
 * the view in step. Typed text goes to the controller; a reset of the item model comes back
 * through reloadOutline, which opens the groups, selects the current project and places the
 * message for an empty list. Selection runs both ways, from the view through selectionChanged and
 * from the controller through syncSelection, with syncingSelection_ keeping the second from
 * setting off the first. The drag handlers share draggingItems_, filled when a drag begins, read
 * while it hovers and drops, and emptied when it ends.
 */
#include "ui/projects/ProjectsPane.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "model/Entities.h"
#include "model/EntityValues.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "model/ProjectEdits.h"
#include "model/ProjectLifecycle.h"
#include "platform/DesktopServices.h"
#include "ui/kit/LookFollower.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PlusPopUpButton.h"
#include "ui/projects/ProjectsDropPlanner.h"
#include "ui/projects/ProjectsOutlineRowDelegate.h"
#include "ui/projects/ProjectsOutlineView.h"
#include "ui/projects/ProjectsReordering.h"
#include "ui/projects/ProjectsTreeController.h"
#include "ui/projects/ProjectsTreeItemModel.h"

namespace pelorin {

// The order of the steps matters: the outline needs its model before its selection model is
// connected, and reloadOutline at the end uses the message widgets as well as the outline. The
// widgets are owned through their Qt parents, so the destructor has nothing to delete.
ProjectsPane::ProjectsPane(ProjectsTreeController& treeController, QWidget* parent)
    : QWidget(parent), treeController_(treeController) {
    setObjectName("projectsPane");
    setMinimumWidth(0);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);

    searchField_ = new QLineEdit(this);
    searchField_->setObjectName("projectsSearchField");
    searchField_->setPlaceholderText("Search Projects");
    searchField_->setClearButtonEnabled(true);
    LookFollower::styleSheet(searchField_, [](const Palette& colours) {
        return QString(
                   "QLineEdit { border: 1px solid %1; border-radius: 6px; padding: 3px 6px;"
                   " background: %2; color: %3; }")
            .arg(LookFollower::css(colours.secondaryLabelColor),
                 LookFollower::css(colours.controlBackgroundColor),
                 LookFollower::css(colours.primaryLabelColor));
    });
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(10, 0, 10, 6);
    searchRow->setSpacing(6);
    searchRow->addWidget(searchField_, 1);
    auto* addButton = new PlusPopUpButton(this);
    addButton_ = addButton;
    addButton->setObjectName("addNewProjectPopUpButton");
    addButton->setToolTip("Add a project");
    addButton->setAccessibleName("Add Project");
    addButton->setFixedSize(addButton->sizeHint());
    addButton->setVisible(false);
    searchRow->addWidget(addButton, 0, Qt::AlignVCenter);
    column->addLayout(searchRow);
    // textChanged also fires for setText and clear, so Escape and the write-back in
    // updateEmptyMessage reach the controller by this same path.
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        treeController_.setScopedSearchString(text.toStdString());
    });
    // Escape empties the field.
    searchField_->installEventFilter(this);

    model_ = new ProjectsTreeItemModel(treeController, this);
    outline_ = new ProjectsOutlineView(this);
    auto* rows = rows_ = new ProjectsOutlineRowDelegate(outline_);
    rows->setEnableToggled([this](const QModelIndex& index) { toggleEnabled(index); });
    rows->setGroupToggled([this](const QModelIndex& index) { toggleGroup(index); });
    outline_->setItemDelegate(rows);
    outline_->setModel(model_);
    column->addWidget(outline_, 1);
    connect(outline_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        revealProject(index);
    });
    setUpDragAndDrop();

    // Over the list's empty space, below the group rows.
    emptyMessage_ = new QWidget(outline_->viewport());
    emptyMessage_->setObjectName("noProjectsMessageContainer");
    // The message lies on top of the viewport; without this it would take the clicks meant for the
    // list's empty space.
    emptyMessage_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* message = new QVBoxLayout(emptyMessage_);
    message->setContentsMargins(20, 12, 20, 12);
    message->setSpacing(4);
    auto* title = title_ = new QLabel("No Projects", emptyMessage_);
    title->setObjectName("noProjectsTitleLabel");
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    auto* subtitle = subtitle_ =
        new QLabel("Drop a folder on the window to add it as a project.", emptyMessage_);
    subtitle->setObjectName("noProjectsSubtitleLabel");
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    QFont subtitleFont = subtitle->font();
    subtitleFont.setPointSizeF(subtitleFont.pointSizeF() * 0.9);
    subtitle->setFont(subtitleFont);
    LookFollower::paint(title, {{QPalette::WindowText, &Palette::secondaryLabelColor}});
    LookFollower::paint(subtitle, {{QPalette::WindowText, &Palette::secondaryLabelColor}});
    message->addWidget(title);
    message->addWidget(subtitle);
    message->addStretch(1);
    // No layout manages the message inside the viewport, so eventFilter has to place it again
    // whenever the viewport is resized.
    outline_->viewport()->installEventFilter(this);

    // Connected after setModel, so the view has handled the reset first. That reset drops the
    // view's expanded rows and selection, which reloadOutline then puts back.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { reloadOutline(); });
    // setModel gives the view a new selection model, so this connection must come after it and
    // would have to be made again if the model were ever replaced.
    connect(outline_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionChanged(); });
    // The two IDs are ignored because syncSelection asks the controller for the current project
    // itself.
    selectionSubscription_ = treeController_.selection().subscribe([this](const ObjectID&, const ObjectID&) {
        syncSelection();
    });
    // The model was created before its reset signal was connected, so the first state is taken
    // over by hand.
    reloadOutline();
}

ProjectsPane::~ProjectsPane() = default;

void ProjectsPane::reloadOutline() {
    // Groups are open unless the user closed them.
    ObjectContext* context = treeController_.context();
    // Groups are the top-level rows, so one flat loop reaches them. A group whose object is not
    // found, or whose expanded value is unset, is opened.
    for (int row = 0; row < model_->rowCount(); ++row) {
        const QModelIndex group = model_->index(row, 0);
        const auto* groupObject =
            context ? ModelLookups::object<LPGroup>(
                          model_->data(group, ProjectsTreeItemModel::ObjectIDRole).toLongLong(), context)
                    : nullptr;
        outline_->setExpanded(group, !groupObject || groupObject->isExpanded().value_or(true));
    }
    // Has to follow the loop: syncSelection opens the group of the current project, which
    // therefore ends up open even if the loop just closed it. Only the view changes; the stored
    // value is not written here.
    syncSelection();
    updateEmptyMessage();
}

// Does nothing when there is no current project or when its row is not in the tree, for example
// because the search hides it. The selection in the view is then left as it is.
void ProjectsPane::syncSelection() {
    const ObjectID current = treeController_.selectedProjectID();
    if (!current) return;
    const QModelIndex row = model_->indexOfProject(current);
    if (!row.isValid()) return;
    outline_->setExpanded(row.parent(), true);
    // setCurrentIndex emits selectionChanged before it returns, so the flag must be up around the
    // call; otherwise the controller would be told to select the project it has just announced.
    syncingSelection_ = true;
    outline_->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    outline_->scrollTo(row);
    syncingSelection_ = false;
}

// Passes the user's choice on to the controller. An empty selection is passed as null rather than
// skipped.
void ProjectsPane::selectionChanged() {
    if (syncingSelection_) return;
    const QModelIndexList rows = outline_->selectionModel()->selectedRows();
    treeController_.selectProjectOrFramework(rows.isEmpty() ? nullptr : model_->project(rows.front()));
}

void ProjectsPane::setAddProjectMenu(QMenu* menu) {
    // QToolButton does not take ownership of the menu, so the caller must keep it alive while the
    // button uses it. Null takes the menu away and hides the button.
    addButton_->setMenu(menu);
    addButton_->setVisible(menu != nullptr);
}

void ProjectsPane::searchProjectsList() {
    if (!window()) return;
    searchField_->setFocus(Qt::ShortcutFocusReason);
    // With the old text selected, the next typed character starts a new search instead of
    // extending the last one.
    searchField_->selectAll();
}

bool ProjectsPane::toggleEnabled(const QModelIndex& index) {
    LPProject* project = model_->project(index);
    // Frameworks are turned away here as well as rows without a project, before the lifecycle is
    // asked.
    if (!project || dynamic_cast<LPFramework*>(project)) return false;
    ModelController& models = treeController_.modelController();
    // An unset value counts as off, so the first toggle of such a project enables it.
    const bool on = !project->enabled().value_or(false);
    const bool done =
        on ? models.lifecycle().enableProject(project) : models.lifecycle().disableProject(project);
    // Refused: the box shows the project as it still is.
    if (done) model_->refreshRows();
    // Repaints after a refusal too, so that the box is drawn again from the unchanged project.
    outline_->viewport()->update();
    return done;
}

void ProjectsPane::setRemoveIconHandler(std::function<void(const QModelIndex&)> clicked) {
    rows_->setRemoveClicked(std::move(clicked));
    outline_->viewport()->update();
}

void ProjectsPane::setRenameGuard(std::function<bool(const QModelIndex&)> guard) {
    outline_->setEditGuard(std::move(guard));
}

void ProjectsPane::toggleGroup(const QModelIndex& index) {
    LPGroup* group = model_->group(index);
    // Read before the edit below, which changes the stored state this role reports. A collapsed
    // group gives true and is opened; an open one gives false and is closed.
    const bool expand = index.data(ProjectsTreeItemModel::IsCollapsedRole).toBool();
    if (group) {
        treeController_.modelController().edits().setGroupExpanded(group, expand);
        EntityValues::processPendingChanges(treeController_.context());
    }
    // Animation is on for this one change only, so the groups that reloadOutline opens or closes
    // after a rebuild jump straight to their state.
    outline_->setAnimated(true);
    outline_->setExpanded(index, expand);
    outline_->setAnimated(false);
    model_->refreshRows();
}

void ProjectsPane::revealProject(const QModelIndex& index) {
    const LPProject* project = model_->project(index);
    // A double click does nothing on a row without a project, or when the root folder is missing
    // or its valid flag is unset or false.
    if (!project || !project->rootFolder() || !project->rootFolder()->valid().value_or(false)) return;
    const std::string path = project->rootFolder()->inputFullPath().value_or("");
    if (!path.empty()) DesktopServices::shared().revealFiles({path});
}

void ProjectsPane::setUpDragAndDrop() {
    ProjectsOutlineView::DragHandlers handlers;
    handlers.began = [this](const QModelIndexList& rows) {
        draggingItems_.clear();
        // Stored as persistent indexes, which follow their rows when these move and turn invalid
        // when they are removed or the model is reset. validate checks for that before using the
        // first one.
        for (const QModelIndex& row : rows) draggingItems_.append(row);
    };
    handlers.ended = [this] { draggingItems_.clear(); };
    handlers.validate = [this](const ProjectsOutlineView::DropTarget& proposed)
        -> std::optional<ProjectsOutlineView::DropTarget> {
        if (draggingItems_.isEmpty() || !draggingItems_.front().isValid()) return std::nullopt;
        // One row is enough to judge by, since the list drags a single row at a time.
        const QModelIndex first = draggingItems_.front();
        const ManagedObject* dragged = model_->group(first);
        if (!dragged) dragged = model_->project(first);
        const ProjectsDropOutcome outcome =
            ProjectsDropPlanner::outcome(dragged, model_->group(proposed.parent), proposed.childIndex,
                                         ProjectsTreeItemModel::groupPosition(proposed.parent),
                                         treeController_.modelController().queue().isBusy());
        switch (outcome.kind) {
            // A group always lands at the top level, so the target has no parent. In both move
            // cases the gap is the planner's, which may differ from the proposed one.
            case ProjectsDropOutcome::Kind::moveGroup: return ProjectsOutlineView::DropTarget{{}, outcome.index};
            case ProjectsDropOutcome::Kind::moveProjects:
                return ProjectsOutlineView::DropTarget{proposed.parent, outcome.index};
            case ProjectsDropOutcome::Kind::refuse: break;
        }
        return std::nullopt;
    };
    handlers.accept = [this](const ProjectsOutlineView::DropTarget& target) {
        ModelController& models = treeController_.modelController();
        // Asked again although validate already passes the busy state to the planner: the queue
        // can become busy between the last hover and the drop.
        if (models.queue().isBusy() || draggingItems_.isEmpty()) return false;
        std::vector<LPGroup*> groups;
        std::vector<LPProject*> projects;
        // Sorts the rows before anything is changed, so a row that is neither group nor project
        // ends the drop with the order untouched. A mix of both kinds is turned down below for the
        // same reason.
        for (const QPersistentModelIndex& row : draggingItems_) {
            if (LPGroup* g = model_->group(row))
                groups.push_back(g);
            else if (LPProject* p = model_->project(row))
                projects.push_back(p);
            else
                return false;
        }
        if (!groups.empty() && projects.empty()) {
            ProjectsReordering::reorderGroups(groups, target.childIndex, models);
        } else if (!projects.empty() && groups.empty() && model_->group(target.parent)) {
            ProjectsReordering::reorder(projects, model_->group(target.parent), target.childIndex, models);
        } else {
            return false;
        }
        EntityValues::processPendingChanges(treeController_.context());
        treeController_.rearrangeObjects();
        return true;
    };
    outline_->setDragHandlers(std::move(handlers));
}

void ProjectsPane::updateEmptyMessage() {
    // The field follows the search the list shows (which an added project
    // ends).
    const QString search = QString::fromStdString(treeController_.scopedSearchString());
    // The comparison matters because setText moves the cursor to the end and clears the undo
    // history, which would disturb someone typing in the middle of the text.
    if (searchField_->text() != search) searchField_->setText(search);
    const bool empty = treeController_.model().isEmpty();
    emptyMessage_->setVisible(empty);
    if (!empty) return;
    // No project at all, or none whose name the search finds.
    title_->setText(search.isEmpty() ? "No Projects" : "No Matching Projects");
    subtitle_->setText(search.isEmpty() ? "Drop a folder on the window to add it as a project."
                                        : "No project's name contains \u201c" + search +
                                              "\u201d. Press Escape to show every project.");
    // Below the last row.
    int top = 0;
    // Groups can remain when no project is shown, so the message starts below the lowest one. A
    // row without a visible rectangle has bottom -1 and adds 0.
    for (int row = 0; row < model_->rowCount(); ++row)
        top = std::max(top, outline_->visualRect(model_->index(row, 0)).bottom() + 1);
    const QRect area = outline_->viewport()->rect();
    // Two 27-point groups starting at 0 have bottoms 26 and 53, so top is 54 and the message
    // starts at 70; a viewport 400 high leaves it 330. In a viewport lower than 70 the height is
    // held at 0.
    emptyMessage_->setGeometry(area.left(), top + 16, area.width(), std::max(0, area.height() - top - 16));
}

void ProjectsPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::current().appSecondaryPaneBackgroundColor);
}

bool ProjectsPane::eventFilter(QObject* watched, QEvent* event) {
    // Not consumed: the event goes on to the base class below, so the view still handles its own
    // resize.
    if (watched == outline_->viewport() && event->type() == QEvent::Resize) updateEmptyMessage();
    // Only a field with text takes Escape. When it is empty the key passes on and keeps its usual
    // meaning in the window.
    if (watched == searchField_ &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !searchField_->text().isEmpty()) {
        // Taken before any shortcut of the window's.
        event->accept();
        // Qt sends ShortcutOverride first and, once that is accepted, the KeyPress. Clearing on
        // the first would leave the field empty when the second arrives, and that Escape would
        // then slip through to the window.
        if (event->type() == QEvent::KeyPress) searchField_->clear();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace pelorin
