/*
 * Shows groups and their projects as a flat-looking tree and handles hover, menus, keys, guarded
 * editing and dragging of its own rows. Mouse and hover events update remembered indexes, and
 * drawRow() turns those into the state flags the delegate paints from. A drag runs from a press
 * through the move that passes the drag distance to a nested drag loop, during which this same
 * view receives the enter, move and drop events. A drop position is first proposed from the
 * geometry, then passed to the owner's validate callback, and only its answer is shown or
 * accepted. The owner's callbacks are optional and are tested before they are called.
 */
#include "ui/projects/ProjectsOutlineView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

#include "ui/kit/Palette.h"

namespace pelorin {

ProjectsOutlineView::ProjectsOutlineView(QWidget* parent) : QTreeView(parent) {
    setObjectName("projectsOutlineView");
    header()->hide();
    setRootIsDecorated(false);
    setIndentation(0);
    // Stops the user from expanding or collapsing by mouse or keys; expansion set from code still
    // works.
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    // Group and project rows have different heights, so the view must ask for each row's size.
    setUniformRowHeights(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    // Rows under the pointer show their buttons.
    viewport()->setAttribute(Qt::WA_Hover, true);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setAcceptDrops(true);
    // Qt's own indicator stays off because paintEvent() draws one from indicator_.
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    // With a custom menu policy the owner's menu opens from this signal:
    // the row is recorded (and ringed) first.
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { recordMenuRow(at); });
}

void ProjectsOutlineView::recordMenuRow(const QPoint& at) {
    const QModelIndex index = indexAt(at);
    clickedIndex_ = index;
    // This is the position among the visible rows, or -1 over empty space, so the test below rules
    // out both the first row and no row.
    clickedRow_ = rowOf(index);
    // The first row never wears the ring.
    setContextualMenuTarget(clickedRow_ > 0 ? index : QModelIndex());
}

// Paints background, rows and indicator in that order. The inner block ends the first painter
// before the base class opens its own on the same viewport, as a widget allows one active painter
// at a time.
void ProjectsOutlineView::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), Palette::current().appSecondaryPaneBackgroundColor);
    }
    QTreeView::paintEvent(event);
    if (indicator_.isNull()) return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::current().accentColor);
    painter.drawRoundedRect(QRectF(indicator_), 1, 1);
}

// Rows that are not selectable leave the current selection alone. A click on empty space also
// leaves it alone once there are three or more visible rows; with fewer, the base class decides.
QItemSelectionModel::SelectionFlags ProjectsOutlineView::selectionCommand(const QModelIndex& index,
                                                                        const QEvent* event) const {
    if (index.isValid() && !model()->flags(index).testFlag(Qt::ItemIsSelectable))
        return QItemSelectionModel::NoUpdate;
    if (!index.isValid()) {
        int rows = 0;
        // Stops counting at three, so a long list is not walked on each click.
        for (QModelIndex row = model() ? model()->index(0, 0) : QModelIndex(); row.isValid() && rows < 3;
             row = indexBelow(row))
            ++rows;
        if (rows >= 3) return QItemSelectionModel::NoUpdate;
    }
    return QTreeView::selectionCommand(index, event);
}

// Replaces the tree's row drawing completely and calls the delegate once, over the full width of
// the viewport. The delegate measures its offsets from the row's left edge, so the rectangle must
// start at 0.
void ProjectsOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    QStyleOptionViewItem row = option;
    row.rect = QRect(0, option.rect.y(), viewport()->width(), option.rect.height());
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    row.state.setFlag(QStyle::State_Selected, selected);
    row.state.setFlag(QStyle::State_MouseOver, index.isValid() && index == hovered_);
    // A selection is emphasized while the list has the focus.
    row.state.setFlag(QStyle::State_HasFocus, hasFocus());
    itemDelegateForIndex(index)->paint(painter, row, index);
    if (!isContextualMenuTarget(index)) return;
    // The ring of the row whose menu is open.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(selected ? QColor(Qt::white) : Palette::current().accentDeepPressedColor, 2));
    painter->drawRoundedRect(QRectF(row.rect).adjusted(12, 2, -12, -2), 4, 4);
    painter->restore();
}

// Counts visible rows from the top, groups included, so children of a collapsed group are not
// counted and return -1. The cost grows with the position in the list.
int ProjectsOutlineView::rowOf(const QModelIndex& index) const {
    if (!index.isValid() || !model()) return -1;
    int row = 0;
    for (QModelIndex at = model()->index(0, 0); at.isValid(); at = indexBelow(at), ++row)
        if (at == index) return row;
    return -1;
}

void ProjectsOutlineView::setContextualMenuTarget(const QModelIndex& index) {
    menuTarget_ = index;
    viewport()->update();
}

bool ProjectsOutlineView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Mouse events reach the delegate (boxes, buttons) through here too;
    // only the start of an editor is guarded.
    const bool startsEditor = trigger == AllEditTriggers || (editTriggers() & trigger) != 0;
    // The guard is asked last, after the cheaper tests, and not while an editor is already open. A
    // refusal returns false without reaching the base class.
    if (startsEditor && editGuard_ && index.isValid() && state() != EditingState && !editGuard_(index)) return false;
    return QTreeView::edit(index, trigger, event);
}

bool ProjectsOutlineView::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
        case QEvent::HoverLeave: {
            const QModelIndex under = event->type() == QEvent::HoverLeave
                                          ? QModelIndex()
                                          : indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
            // Repaints only when the pointer crosses to another row; without this test each small
            // hover move would redraw the viewport.
            if (under != QModelIndex(hovered_)) {
                hovered_ = under;
                viewport()->update();
            }
            break;
        }
        default: break;
    }
    return QTreeView::viewportEvent(event);
}

// Space and W are consumed even when no callback is set, so they do not reach the tree's search by
// typing.
void ProjectsOutlineView::keyPressEvent(QKeyEvent* event) {
    if (event->text() == QLatin1String(" ")) {
        if (quickLook_) quickLook_();
        return;
    }
    if (event->key() == Qt::Key_W) {
        if (closeKey_) closeKey_();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void ProjectsOutlineView::contextMenuEvent(QContextMenuEvent* event) {
    recordMenuRow(event->pos());
    QMenu* menu = menuProvider_ ? menuProvider_(clickedIndex_) : nullptr;
    // exec() blocks until the menu closes, which is why the ring can be cleared right after it.
    // clickedIndex_ keeps its value.
    if (menu) menu->exec(event->globalPos());
    setContextualMenuTarget({});
}

void ProjectsOutlineView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The index and the point are stored before the base class acts on the press. A press on
        // empty space stores an invalid index, which keeps mouseMoveEvent() from starting a drag.
        pressed_ = indexAt(event->position().toPoint());
        pressPoint_ = event->position().toPoint();
    }
    QTreeView::mousePressEvent(event);
}

void ProjectsOutlineView::mouseMoveEvent(QMouseEvent* event) {
    const bool dragging = event->buttons().testFlag(Qt::LeftButton) && pressed_.isValid() &&
                          (event->position().toPoint() - pressPoint_).manhattanLength() >=
                              QApplication::startDragDistance();
    if (!dragging || state() == QAbstractItemView::EditingState) {
        QTreeView::mouseMoveEvent(event);
        return;
    }
    // One row, a group or a project, travels; what it is stays here.
    const QModelIndex dragged = pressed_;
    // Cleared before the drag runs, so one press starts at most one drag.
    pressed_ = QPersistentModelIndex();
    if (dragHandlers_.began) dragHandlers_.began({dragged});
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setData(draggingType, QByteArray("true"));
    drag->setMimeData(data);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QRect rect = visualRect(dragged);
    // The pixmap is sized in device pixels and then told its ratio, so painting stays in logical
    // units: a 300 by 44 row at ratio 2 takes 600 by 88 pixels.
    QPixmap image(QSize(viewport()->width(), rect.height()) * devicePixelRatioF());
    image.setDevicePixelRatio(devicePixelRatioF());
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        option.rect = QRect(0, 0, viewport()->width(), rect.height());
        option.state.setFlag(QStyle::State_Selected, selectionModel()->isSelected(dragged));
        if (option.state.testFlag(QStyle::State_Selected)) {
            // A selected row carries a dark rounded background.
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 77));
            painter.drawRoundedRect(QRectF(option.rect).adjusted(10, 0, -10, 0), 6, 6);
        }
        option.state.setFlag(QStyle::State_Selected, false);
        painter.setOpacity(0.85);
        itemDelegateForIndex(dragged)->paint(&painter, option, dragged);
    }
    drag->setPixmap(image);
    // Keeps the image where it was grabbed: a press at (50, 130) on a row starting at (0, 100)
    // gives (50, 30).
    drag->setHotSpot(pressPoint_ - rect.topLeft());
    // Blocks until the drop or cancel, so the indicator is cleared and `ended` is called in both
    // cases.
    drag->exec(Qt::MoveAction);
    showIndicator(std::nullopt);
    if (dragHandlers_.ended) dragHandlers_.ended();
}

// The source test rejects drags from other widgets and programs; the format test rejects other
// drags that this view might start.
bool ProjectsOutlineView::isOwnDrag(const QDropEvent* event) const {
    return event->source() == this && event->mimeData()->hasFormat(draggingType);
}

// Turns a point into a parent and child index. An invalid parent means the top level, and a child
// index of -1 means on the group itself.
std::optional<ProjectsOutlineView::DropTarget> ProjectsOutlineView::proposedDropTarget(const QPoint& at) const {
    const QModelIndex index = indexAt(at);
    if (!index.isValid()) return std::nullopt;
    const QRect rect = visualRect(index);
    if (!index.parent().isValid()) {
        // The gap above a group row is the top level, between groups.
        if (index.row() > 0 && at.y() < rect.top() + topLevelGapHeight) return DropTarget{{}, index.row()};
        return DropTarget{index, -1};
    }
    const bool upper = at.y() < rect.center().y();
    // The upper half means before this row, the lower half after it. For child 2 at top 100 and 40
    // high the centre is 119, so y = 118 gives 2 and y = 119 gives 3.
    return DropTarget{index.parent(), index.row() + (upper ? 0 : 1)};
}

QRect ProjectsOutlineView::indicatorRect(const DropTarget& target) const {
    const int width = viewport()->width();
    int y = 0;
    if (!target.parent.isValid()) {
        y = visualRect(model()->index(target.childIndex, 0)).top();
    } else {
        const int children = model()->rowCount(target.parent);
        // A collapsed or empty group has no child row to measure, so the line goes just under the
        // group row.
        if (!isExpanded(target.parent) || children == 0)
            y = visualRect(target.parent).bottom() + 1;
        else if (target.childIndex < children)
            y = visualRect(model()->index(target.childIndex, 0, target.parent)).top();
        else
            y = visualRect(model()->index(children - 1, 0, target.parent)).bottom() + 1;
    }
    // The 2-pixel line straddles the boundary: for a row starting at 100 it covers 99 and 100.
    return {12, y - 1, width - 24, 2};
}

void ProjectsOutlineView::showIndicator(const std::optional<DropTarget>& target) {
    // No target gives a null rectangle, which paintEvent() takes as nothing to draw.
    const QRect rect = target ? indicatorRect(*target) : QRect();
    if (rect == indicator_) return;
    indicator_ = rect;
    viewport()->update();
}

void ProjectsOutlineView::dragEnterEvent(QDragEnterEvent* event) {
    // Only rows of this very list; the host refuses the rest as it moves.
    if (!isOwnDrag(event)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void ProjectsOutlineView::dragMoveEvent(QDragMoveEvent* event) {
    std::optional<DropTarget> target;
    if (isOwnDrag(event) && dragHandlers_.validate)
        if (const auto proposed = proposedDropTarget(event->position().toPoint()))
            target = dragHandlers_.validate(*proposed);
    showIndicator(target);
    if (!target) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void ProjectsOutlineView::dragLeaveEvent(QDragLeaveEvent* event) {
    showIndicator(std::nullopt);
    event->accept();
}

void ProjectsOutlineView::dropEvent(QDropEvent* event) {
    showIndicator(std::nullopt);
    std::optional<DropTarget> target;
    // The target is worked out again from the drop point instead of being kept from the last move,
    // so validate runs once more before accept. If accept returns false, the event is ignored and
    // the drag ends without a move.
    if (isOwnDrag(event) && dragHandlers_.validate)
        if (const auto proposed = proposedDropTarget(event->position().toPoint()))
            target = dragHandlers_.validate(*proposed);
    if (!target || !dragHandlers_.accept || !dragHandlers_.accept(*target)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

}  // namespace pelorin
