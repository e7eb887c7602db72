/*
 * Shows the tree controller's projects in an outline and keeps the two selections in step. A
 * rebuilt tree arrives as a model reset, after which reloadOutline restores the open groups, the
 * selected row and the empty message. A row chosen by the user goes from selectionChanged to the
 * controller, and a project chosen elsewhere comes back through the subscription to syncSelection.
 * The syncingSelection_ flag keeps the second path from setting off the first.
 */
#include "ui/projects/ProjectsPaneViewController.h"

#include <QEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "model/Entities.h"
#include "platform/store/ObjectContext.h"
#include "ui/kit/Palette.h"
#include "ui/projects/ProjectsOutlineRowDelegate.h"
#include "ui/projects/ProjectsOutlineView.h"
#include "ui/projects/ProjectsTreeController.h"
#include "ui/projects/ProjectsTreeItemModel.h"

namespace pelorin {

ProjectsPaneViewController::ProjectsPaneViewController(ProjectsTreeController& treeController, QWidget* parent)
    : QWidget(parent), treeController_(treeController) {
    setObjectName("projectsPane");
    setMinimumWidth(0);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);

    model_ = new ProjectsTreeItemModel(treeController, this);
    outline_ = new ProjectsOutlineView(this);
    outline_->setItemDelegate(new ProjectsOutlineRowDelegate(outline_));
    // setModel gives the view a new selection model, so the connection to selectionModel() below
    // must come after it.
    outline_->setModel(model_);
    column->addWidget(outline_, 1);

    // Over the list's empty space, below the group rows.
    emptyMessage_ = new QWidget(outline_->viewport());
    emptyMessage_->setObjectName("noProjectsMessageContainer");
    emptyMessage_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* message = new QVBoxLayout(emptyMessage_);
    message->setContentsMargins(20, 12, 20, 12);
    message->setSpacing(4);
    auto* title = new QLabel("No Projects", emptyMessage_);
    title->setObjectName("noProjectsTitleLabel");
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    auto* subtitle = new QLabel("Drop a folder on the window to add it as a project.", emptyMessage_);
    subtitle->setObjectName("noProjectsSubtitleLabel");
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    QFont subtitleFont = subtitle->font();
    subtitleFont.setPointSizeF(subtitleFont.pointSizeF() * 0.9);
    subtitle->setFont(subtitleFont);
    message->addWidget(title);
    message->addWidget(subtitle);
    message->addStretch(1);
    outline_->viewport()->installEventFilter(this);

    // The view connected its own reset handler in setModel, so it has already dropped its old rows
    // when this one runs.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { reloadOutline(); });
    connect(outline_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionChanged(); });
    selectionSubscription_ = treeController_.selection().subscribe([this](const ObjectID&, const ObjectID&) {
        syncSelection();
    });
    // The model was filled before the connections existed, so the first state is set up by hand.
    reloadOutline();
}

ProjectsPaneViewController::~ProjectsPaneViewController() = default;

// A reset makes the view forget its expanded and selected rows, so both are put back here from
// stored values.
void ProjectsPaneViewController::reloadOutline() {
    // Groups are open unless the user closed them.
    ObjectContext* context = treeController_.context();
    for (int row = 0; row < model_->rowCount(); ++row) {
        const QModelIndex group = model_->index(row, 0);
        const auto* groupObject =
            context ? context->objectWithID<LPGroup>(model_->data(group, ProjectsTreeItemModel::ObjectIDRole).toLongLong())
                    : nullptr;
        // A group without a stored choice, or whose object cannot be found, is shown open.
        outline_->setExpanded(group, !groupObject || groupObject->isExpanded().value_or(true));
    }
    syncSelection();
    updateEmptyMessage();
}

void ProjectsPaneViewController::syncSelection() {
    const ObjectID current = treeController_.selectedProjectID();
    // With no current project, or one that has no row, the view's selection is left as it is.
    if (!current) return;
    const QModelIndex row = model_->indexOfProject(current);
    if (!row.isValid()) return;
    // A row inside a closed group could not be seen, so its group is opened first. This runs after
    // the loop in reloadOutline and so wins over the stored state.
    outline_->setExpanded(row.parent(), true);
    // setCurrentIndex emits selectionChanged before it returns; the flag stops that from going
    // back to the controller as a user's choice.
    syncingSelection_ = true;
    outline_->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    outline_->scrollTo(row);
    syncingSelection_ = false;
}

void ProjectsPaneViewController::selectionChanged() {
    if (syncingSelection_) return;
    const QModelIndexList rows = outline_->selectionModel()->selectedRows();
    // An empty selection passes null, which clears the current project.
    treeController_.selectProjectOrFramework(rows.isEmpty() ? nullptr : model_->project(rows.front()));
}

void ProjectsPaneViewController::updateEmptyMessage() {
    // A search without results does not count as an empty library, so the message stays hidden
    // while there is a search text.
    const bool empty = treeController_.model().isEmpty() && treeController_.scopedSearchString().empty();
    emptyMessage_->setVisible(empty);
    if (!empty) return;
    // In the colours of the appearance in force.
    const Palette& colours = Palette::current();
    emptyMessage_->findChild<QLabel*>("noProjectsTitleLabel")
        ->setStyleSheet(QString("color: %1;").arg(colours.secondaryLabelColor.name(QColor::HexArgb)));
    emptyMessage_->findChild<QLabel*>("noProjectsSubtitleLabel")
        ->setStyleSheet(QString("color: %1;").arg(colours.tertiaryLabelColor.name(QColor::HexArgb)));
    // Below the last row.
    int top = 0;
    // QRect::bottom() is the last pixel inside, hence the + 1. If the lowest group row ends at
    // pixel 53, top is 54 and the message starts at 70; in a viewport 400 high it gets 330. The
    // max keeps the height from going negative in a short pane.
    for (int row = 0; row < model_->rowCount(); ++row)
        top = std::max(top, outline_->visualRect(model_->index(row, 0)).bottom() + 1);
    const QRect area = outline_->viewport()->rect();
    emptyMessage_->setGeometry(area.left(), top + 16, area.width(), std::max(0, area.height() - top - 16));
}

void ProjectsPaneViewController::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::current().appSecondaryPaneBackgroundColor);
}

bool ProjectsPaneViewController::eventFilter(QObject* watched, QEvent* event) {
    // Only observes: the event goes on to the viewport, which still needs it.
    if (watched == outline_->viewport() && event->type() == QEvent::Resize) updateEmptyMessage();
    return QWidget::eventFilter(watched, event);
}

}  // namespace pelorin
