/*
 * Shows the current project's build steps as a column of cells above an add row, and provides a
 * separate accessory widget with the build button. The model is the source of truth: reload
 * deletes all cells and builds new ones from it, after edits, project changes and refreshes, and
 * whenever the pane is shown. A request that starts inside a cell must use reloadLater, because
 * reload deletes the cell that is still calling. Drops pass from the column through a timer to
 * acceptDrop, which reorders the steps and reloads.
 */
#include "ui/settings/buildsteps/BuildStepsPane.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/BuildSteps.h"
#include "model/Entities.h"
#include "model/HookApprovalKeeper.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelController.h"
#include "platform/AlertService.h"
#include "platform/NotificationCenter.h"
#include "platform/Observable.h"
#include "ui/kit/CodeTextView.h"
#include "ui/kit/HelpButton.h"
#include "ui/kit/LookFollower.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PlusPopUpButton.h"
#include "ui/settings/buildsteps/BuildStepCell.h"
#include "ui/settings/buildsteps/BuildStepRows.h"

namespace pelorin {

// The list's surface: takes the drops of its own steps.
class BuildStepsPane::Column : public QWidget {
public:
    explicit Column(BuildStepsPane& owner) : owner_(owner) {
        setAcceptDrops(true);
        // A plain child widget does not paint its palette's window colour unless this is set.
        setAutoFillBackground(true);
    }

protected:
    // The source is null for a drag from another application, and the cast passes that on as null.
    // The parent test also refuses cells that belong to another pane's column.
    bool ownDrag(const QDropEvent* event) const {
        auto* cell = qobject_cast<BuildStepCell*>(event->source());
        return cell && cell->parentWidget() == this && event->mimeData()->hasText();
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (!ownDrag(event)) return event->ignore();
        // The action is forced to a move whatever the drag proposed; accept then keeps it, whereas
        // acceptProposedAction would put the proposed one back.
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (!ownDrag(event)) return event->ignore();
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
    void dropEvent(QDropEvent* event) override {
        if (!ownDrag(event)) return event->ignore();
        // The identifier and row are copied out now because the event and its data are gone by the
        // time the timer runs.
        const std::string uuid = event->mimeData()->text().toStdString();
        // The position is in the column's own coordinates, as are the cells' geometries, so the
        // scroll offset needs no correction.
        const int row = owner_.dropRowAt(event->position().toPoint().y());
        event->setDropAction(Qt::MoveAction);
        event->accept();
        // Not inside the drag's own handling: the dragged cell is replaced.
        QTimer::singleShot(0, &owner_, [o = &owner_, uuid, row] { o->acceptDrop(uuid, row); });
    }

private:
    BuildStepsPane& owner_;
};

BuildStepsPane::BuildStepsPane(ModelController& modelController, Services services, QWidget* parent)
    : QWidget(parent), model_(modelController), services_(std::move(services)) {
    setObjectName("buildView");
    setAutoFillBackground(true);
    LookFollower::paint(this, {{QPalette::Window, &Palette::appBackgroundColor}});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* intro = new QWidget(this);
    auto* introLayout = new QHBoxLayout(intro);
    introLayout->setContentsMargins(16, 12, 16, 6);
    auto* title = new QLabel("Build Steps", intro);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 1);
    title->setFont(bold);
    introLayout->addWidget(title);
    auto* subtitle = new QLabel(
        "\u201cBuild Project\u201d runs these steps from top to bottom. Drag a step to move it.", intro);
    subtitle->setWordWrap(true);
    LookFollower::paint(subtitle, {{QPalette::WindowText, &Palette::secondaryLabelColor}});
    introLayout->addWidget(subtitle, 1);
    auto* help = new HelpButton(intro);
    help->setObjectName("helpButton");
    help->setToolTip("About build steps");
    connect(help, &QAbstractButton::clicked, this, [this] { showHelp(); });
    introLayout->addWidget(help);
    outer->addWidget(intro);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("buildStepsTable");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent; setWidget below hands it to the scroll area, which then owns it.
    column_ = new Column(*this);
    LookFollower::paint(column_, {{QPalette::Window, &Palette::appBackgroundColor}});
    rows_ = new QVBoxLayout(column_);
    rows_->setContentsMargins(16, 6, 16, 12);
    rows_->setSpacing(0);

    addRow_ = new QWidget(column_);
    addRow_->setObjectName("addBuildStepCellView");
    addRow_->setFixedHeight(BuildStepRows::addStepRowHeight);
    auto* addLayout = new QHBoxLayout(addRow_);
    addLayout->setContentsMargins(0, 4, 15, 4);
    addButton_ = new PlusPopUpButton(addRow_);
    addButton_->setObjectName("addButton");
    addButton_->setToolTip("Add a step");
    auto* menu = new QMenu(addButton_);
    QAction* processItems = menu->addAction("Process Certain Files");
    // Each action carries its step type as data, so one handler on the menu serves them all.
    // addBuildStep ignores a type that canAdd refuses.
    processItems->setData(QVariant::fromValue<qlonglong>(BuildSteps::processListedItems));
    QAction* runScript = menu->addAction("Run a Script");
    runScript->setData(QVariant::fromValue<qlonglong>(BuildSteps::runScript));
    connect(menu, &QMenu::triggered, this, [this](QAction* a) { addBuildStep(a->data().toLongLong()); });
    addButton_->setMenu(menu);
    addButton_->setPopupMode(QToolButton::InstantPopup);
    addLayout->addStretch(1);
    addLayout->addWidget(addButton_);
    addLayout->addStretch(1);
    rows_->addWidget(addRow_);
    // Takes up the spare height, keeping the rows at the top when the list is shorter than the
    // view.
    rows_->addStretch(1);
    scroll_->setWidget(column_);
    outer->addWidget(scroll_, 1);

    // Has no parent yet, so this pane is responsible for it until another widget adopts it.
    accessory_ = new QWidget;
    auto* accessoryLayout = new QHBoxLayout(accessory_);
    accessoryLayout->setContentsMargins(0, 0, 0, 0);
    buildButton_ = new QPushButton("Build Project", accessory_);
    buildButton_->setObjectName("buildProjectButton");
    connect(buildButton_, &QPushButton::clicked, this, [this] { buildProject(); });
    accessoryLayout->addWidget(buildButton_);

    // Both subscriptions ask for a later reload, so a project change and a refresh arriving
    // together rebuild the list once.
    if (services_.currentProjectChanges)
        projectSubscription_ = services_.currentProjectChanges->subscribe(
            [this](const ObjectID&, const ObjectID&) { reloadLater(); });
    refreshSubscription_ =
        NotificationCenter::defaultCenter().observe(ModelController::FinishedRefreshingNotification, nullptr,
                                                    [this](const Notification&) { reloadLater(); });
    reload();
}

// An accessory that has a parent is left to that parent, since Qt widgets delete their children.
BuildStepsPane::~BuildStepsPane() {
    // The accessory lives in the command pane's bar once shown there.
    if (accessory_ && !accessory_->parent()) delete accessory_;
}

int BuildStepsPane::rowHeight(const LPBuildStep* step) {
    // The lambda must capture nothing: height takes a plain function pointer, and only a lambda
    // without captures converts to one.
    return BuildStepRows::height(step, [](const std::string& script) {
        return CodeTextView::textHeight(QString::fromStdString(script));
    });
}

std::vector<BuildStepCell*> BuildStepsPane::cells() const { return cells_; }

// Merges requests made before the next turn of the event loop into one reload. The pane is the
// timer's context, so a pending reload is dropped if the pane is destroyed.
void BuildStepsPane::reloadLater() {
    if (reloadPosted_) return;
    reloadPosted_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the reload, so that a request made during it posts another instead of
        // being lost.
        reloadPosted_ = false;
        reload();
    });
}

void BuildStepsPane::reload() {
    // Never called from inside a cell's own signal (the cells ask for a
    // reload later), so the old cells can go at once.
    for (BuildStepCell* cell : cells_) {
        rows_->removeWidget(cell);
        delete cell;
    }
    cells_.clear();
    // Looked up afresh on each reload. Without a project the step list is empty and both buttons
    // are disabled below.
    LPProject* project = services_.currentProject ? services_.currentProject() : nullptr;
    steps_ = BuildStepRows::steps(project);
    // The same set of callbacks goes to every cell; each call passes the cell it concerns.
    BuildStepCell::Owner owner;
    owner.toggleExpansion = [this](BuildStepCell* c) { toggleExpansion(c); };
    owner.deleteStep = [this](BuildStepCell* c) { deleteStep(c); };
    owner.addItems = [this](BuildStepCell* c) { addItems(c); };
    owner.removeItem = [this](BuildStepCell* c, LPFilesystemItem* item) { removeItem(c, item); };
    // Runs after each edit of the script text. It approves the new text and resizes the cell in
    // place; a reload would delete the editor while the user is typing in it.
    owner.scriptChanged = [this](BuildStepCell* c) {
        approveScript(c->step());
        c->setFixedHeight(rowHeight(c->step()));
    };
    // Here a reload is wanted, so that the cell is built again from the step as approved.
    owner.approveScript = [this](BuildStepCell* c) {
        approveScript(c->step());
        reloadLater();
    };
    // Tested when a drag starts; acceptDrop tests again, as the model may become busy before the
    // drop.
    owner.canDrag = [this] { return !model_.queue().isBusy(); };
    int index = 0;
    for (LPBuildStep* step : steps_) {
        auto* cell = new BuildStepCell(step, owner, column_);
        cell->setFixedHeight(rowHeight(step));
        // Inserting from 0 upwards puts the cells in step order ahead of the add row and the
        // stretch, which stay last.
        rows_->insertWidget(index++, cell);
        cells_.push_back(cell);
    }
    addButton_->setEnabled(project != nullptr);
    buildButton_->setEnabled(project != nullptr);
}

// Counts the cells whose middle lies at or above y. Three collapsed cells below the top margin of
// 6 start at 6, 46 and 86, with middles at 26, 66 and 106, so y = 70 gives row 2. Below the last
// middle the result is the number of cells, the add row. moveStep expects this count, with the
// dragged step still included.
int BuildStepsPane::dropRowAt(int y) const {
    int row = 0;
    for (BuildStepCell* cell : cells_) {
        const QRect g = cell->geometry();
        if (y < g.top() + g.height() / 2) return row;
        ++row;
    }
    return row;
}

void BuildStepsPane::toggleExpansion(BuildStepCell* cell) {
    LPBuildStep* step = cell->step();
    // An unset flag counts as collapsed, as it does in the height rules, so the first toggle opens
    // the step.
    step->setExpanded(!step->expanded().value_or(false));
    reloadLater();
}

// The step every project keeps has no cross; one that still comes here is
// not deleted. A refusal while the model is busy shows nothing.
void BuildStepsPane::deleteStep(BuildStepCell* cell) {
    // The result is not needed: the reload shows whatever steps the model holds, deleted or not.
    BuildStepRows::deleteStep(model_, cell->step());
    reloadLater();
}

void BuildStepsPane::addBuildStep(std::int64_t type) {
    LPProject* project = services_.currentProject ? services_.currentProject() : nullptr;
    if (!project || !BuildStepRows::canAdd(type)) return;
    LPBuildStep* added = BuildStepRows::addStep(model_, type, project);
    // The type was tested above, so null here means that the model controller made no step. The
    // list is left as it was.
    if (!added) {
        AlertRequest error;
        error.messageText = "Error";
        error.informativeText =
            "Pelorin could not add a build step to this project. Please restart the app, then try again.";
        error.buttons = {"OK"};
        AlertService::run(error);
        return;
    }
    // Reloading at once is possible because the request comes from the add menu, not from a cell,
    // and the new cell has to exist before it can be scrolled to.
    reload();
    // The new step shows open where it was asked for, scrolled to once the
    // rows have their places.
    const std::string uuid = added->uuidString().value_or("");
    // The step is found again by its identifier, since another reload may have replaced the cells
    // before the timer fires.
    QTimer::singleShot(0, this, [this, uuid] {
        for (BuildStepCell* cell : cells_)
            if (cell->step() && cell->step()->uuidString() == uuid) scroll_->ensureWidgetVisible(cell, 0, 0);
    });
}

// Called from a timer after the drop has been handled, so it may reload directly. No project, a
// busy model and an unknown identifier all lead to the same alert, and a busy model is tested
// before the move so that nothing changes.
bool BuildStepsPane::acceptDrop(const std::string& uuid, int row) {
    LPProject* project = services_.currentProject ? services_.currentProject() : nullptr;
    const bool moved = project && !model_.queue().isBusy() && BuildStepRows::moveStep(*project, uuid, row);
    if (!moved) {
        AlertRequest error;
        error.messageText = "Unable to Reorder Build Steps";
        error.informativeText =
            "Pelorin could not access the data object for the step you dragged. Please restart the app, then "
            "try again.";
        error.buttons = {"OK"};
        AlertService::run(error);
    }
    reload();
    return moved;
}

void BuildStepsPane::addItems(BuildStepCell* cell) {
    LPProject* project = services_.currentProject ? services_.currentProject() : nullptr;
    if (!project || !services_.chooseItems) return;
    // Taken before the chooser opens: a modal dialog runs its own event loop, in which a reload
    // can delete the cell. The cell is not used after this, and the step is tested for deletion
    // before items are added.
    LPBuildStep* step = cell->step();
    const std::vector<LPFilesystemItem*> chosen = services_.chooseItems(project, this);
    if (chosen.empty() || step->isDeleted()) return;
    for (LPFilesystemItem* item : chosen) {
        bool present = false;
        // The step's items are read again for each chosen one, so neither an item already listed
        // nor one chosen twice is added a second time.
        for (LPFilesystemItem* existing : step->itemsToProcess()) present = present || existing == item;
        if (!present) step->addItemsToProcessObject(item);
    }
    reloadLater();
}

void BuildStepsPane::removeItem(BuildStepCell* cell, LPFilesystemItem* item) {
    // While the model is busy the request is dropped without an alert and the item stays listed.
    if (model_.queue().isBusy()) return;
    cell->step()->removeItemsToProcessObject(item);
    reloadLater();
}

// A script written or approved here runs: switched on, and its text
// approved on this computer, so that the configuration file carrying it
// keeps it on.
void BuildStepsPane::approveScript(LPBuildStep* step) {
    LPUserScript* script = step ? step->userScript() : nullptr;
    if (!script) return;
    // Written only when it changes something, as this runs on every edit of the script.
    if (!script->enabled().value_or(false)) script->setEnabled(true);
    // Recorded even when the script was already on, because its text may have changed since the
    // last approval.
    model_.approvals().recordApproval(script);
}

// The project is looked up at the click, so the build is for the one current then. Without a
// project or a build service the click does nothing.
void BuildStepsPane::buildProject() {
    LPProject* project = services_.currentProject ? services_.currentProject() : nullptr;
    if (project && services_.buildProject) services_.buildProject(project);
}

void BuildStepsPane::showHelp() {
    AlertRequest help;
    help.messageText = "Build Steps";
    help.informativeText =
        "When you click \u201cBuild Project\u201d, Pelorin runs the steps listed here. Each step completes "
        "before the "
        "next one starts. Drag steps up or down to set the order in which they run. Change each step's title "
        "by "
        "clicking it.";
    AlertService::run(help);
}

void BuildStepsPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Brings in changes made to the steps while the pane was hidden.
    reload();
}

}  // namespace pelorin
