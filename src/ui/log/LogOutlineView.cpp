/*
 * Shows the log's tree with row states that follow the nodes, and turns mouse events into
 * hovering, toggling and rule link clicks. A press remembers its row, and a release on the same
 * row either reports the rule under the pointer or flips the node and then the row. Painting a row
 * goes first to LogOutlineRowView for the background and marks and then to the delegate for the
 * content. The hover records and the delegate are keyed by node, so they must be told before rows
 * leave the model.
 */
#include "ui/log/LogOutlineView.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "log/LogAnchorEntry.h"
#include "log/SyntaxErrorEntry.h"
#include "ui/kit/Palette.h"
#include "ui/log/LogCellDelegate.h"
#include "ui/log/LogItemModel.h"
#include "ui/log/LogOutlineRowView.h"

namespace pelorin {

LogOutlineView::LogOutlineView(QWidget* parent) : QTreeView(parent), delegate_(new LogCellDelegate(this)) {
    setObjectName("logOutlineView");
    setHeaderHidden(true);
    header()->setStretchLastSection(true);
    // Rows are painted from the left edge at every depth; the row painter and the delegate place
    // the content themselves.
    setIndentation(0);
    setRootIsDecorated(false);
    // Rows open and close by the click on them only.
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, moves would arrive only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    // Only toggleRow turns animation on, for the one row being clicked, so bulk updates of open
    // states stay immediate.
    setAnimated(false);
    viewport()->setAutoFillBackground(false);
    setItemDelegate(delegate_);
    delegate_->setChevronTest([this](const LogNode& node) { return badgeShowsChevron(node); });
}

LogOutlineView::~LogOutlineView() = default;

void LogOutlineView::setLogModel(LogItemModel* model) {
    model_ = model;
    setModel(model);
    // The hover set holds plain node pointers. Left in place after a reset, they could match a new
    // node that happens to get the same address.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        delegate_->forgetAll();
        numberAfterHover_.clear();
    });
    // The signal before removal is needed because forgetRows looks up nodes by row, which no
    // longer works once the rows are gone.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &LogOutlineView::forgetRows);
}

void LogOutlineView::forgetRows(const QModelIndex& parent, int first, int last) {
    for (int row = first; row <= last; ++row) {
        if (const LogNode* node = LogItemModel::nodeAt(model_->index(row, 0, parent))) {
            delegate_->forget(*node);
            numberAfterHover_.erase(node);
        }
    }
}

void LogOutlineView::setExpandedQuietly(const QModelIndex& index, bool open) {
    const LogNode* node = LogItemModel::nodeAt(index);
    // Leaves have no rows to open, so they are passed over here although their nodes can carry an
    // expanded flag.
    if (!node || node->isLeaf()) return;
    setExpanded(index, open);
}

void LogOutlineView::recursivelyUpdateExpandState(const QModelIndex& index) {
    const LogNode* node = LogItemModel::nodeAt(index);
    if (!node || node->isLeaf()) return;
    setExpandedQuietly(index, node->isExpanded());
    const int rows = model_->rowCount(index);
    // Children are visited even below a closed row, so they already stand as their nodes say when
    // that row is opened later.
    for (int row = 0; row < rows; ++row) recursivelyUpdateExpandState(model_->index(row, 0, index));
}

void LogOutlineView::updateExpandStateForFirstTwoLevels(const QModelIndex& index) {
    const LogNode* node = LogItemModel::nodeAt(index);
    if (!node) return;
    // Opening and closing rows only records them while a layout is due;
    // the outline lays out once afterwards.
    scheduleDelayedItemsLayout();
    setExpandedQuietly(index, node->isExpanded());
    const int rows = model_->rowCount(index);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex child = model_->index(row, 0, index);
        if (const LogNode* childNode = LogItemModel::nodeAt(child)) setExpandedQuietly(child, childNode->isExpanded());
    }
}

void LogOutlineView::reloadExpandState() {
    if (!model_) return;
    scheduleDelayedItemsLayout();
    const int rows = model_->rowCount();
    for (int row = 0; row < rows; ++row) recursivelyUpdateExpandState(model_->index(row, 0));
}

void LogOutlineView::toggleRow(const QModelIndex& index) {
    LogNode* node = LogItemModel::nodeAt(index);
    if (!node) return;
    // The node flips first and the row copies it, so the two agree even if they differed before
    // the click.
    node->setExpanded(!node->isExpanded());
    if (!node->isLeaf()) {
        setAnimated(true);
        setExpanded(index, node->isExpanded());
        setAnimated(false);
    }
    // Leaves get this repaint too, since their look can depend on the flag. The rectangle is
    // widened to the whole viewport because the background and marks cover the full row.
    QRect row = visualRect(index);
    row.setLeft(0);
    row.setRight(viewport()->width());
    viewport()->update(row);
}

void LogOutlineView::scrollToEntry(const QModelIndex& entry) {
    // The last row shown below the entry (its open rows are consecutive).
    QModelIndex last = entry;
    for (QModelIndex below = indexBelow(entry); below.isValid(); below = indexBelow(below)) {
        // Climbs from the row below until it meets the entry or runs out of parents. Running out
        // means the row belongs to something else, and the entry's rows end just before it.
        QModelIndex up = below.parent();
        while (up.isValid() && up != entry) up = up.parent();
        if (up != entry) break;
        last = below;
    }
    if (last != entry) scrollTo(last, QAbstractItemView::EnsureVisible);
    // Coming second, this scroll wins when not everything fits. With 300 pixels of view and 500 of
    // open rows, the first scroll shows the end and this one brings the title back to the top
    // edge.
    scrollTo(entry, QAbstractItemView::EnsureVisible);
}

bool LogOutlineView::badgeShowsChevron(const LogNode& node) const {
    if (LogItemModel::nodeAt(hovered_) == &node) return true;
    // An entry opened by a click keeps its chevron while the pointer rests on it, and shows its
    // number once the pointer moves off.
    return node.isExpanded() && numberAfterHover_.count(&node) == 0;
}

void LogOutlineView::setHovered(const QModelIndex& index) {
    QModelIndex entry = index;
    // Rows other than entries count as nothing hovered, so moving from a title to its issues ends
    // the hover.
    if (!dynamic_cast<const LogAnchorEntry*>(LogItemModel::nodeAt(entry))) entry = {};
    // Moves within one row stop here and cause no repaint.
    if (QModelIndex(hovered_) == entry) return;
    auto repaint = [this](const QModelIndex& row) {
        if (!row.isValid()) return;
        QRect rect = visualRect(row);
        rect.setLeft(0);
        rect.setRight(viewport()->width());
        viewport()->update(rect);
    };
    if (const LogNode* left = LogItemModel::nodeAt(hovered_)) {
        // Entries are recorded whether open or closed, and stay recorded until their rows are
        // removed or the model is reset.
        numberAfterHover_.insert(left);
        repaint(hovered_);
    }
    hovered_ = entry;
    repaint(entry);
}

const LogNode* LogOutlineView::ruleLinkAt(const QPoint& position, const QModelIndex& index) const {
    auto issue = dynamic_cast<const SyntaxErrorEntry*>(LogItemModel::nodeAt(index));
    if (!issue) return nullptr;
    QRect row = visualRect(index);
    row.setLeft(0);
    row.setWidth(viewport()->width());
    // A result other than null is always a SyntaxErrorEntry; mouseReleaseEvent casts on the
    // strength of that.
    return delegate_->ruleLinkRect(row, *issue, font()).contains(position) ? issue : nullptr;
}

void LogOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const LogNode* node = LogItemModel::nodeAt(index);
    QStyleOptionViewItem cell = option;
    cell.font = font();
    const double mark = node ? delegate_->markY(*node, cell.font) : 0;
    // The row paints its background over the whole rectangle, so it must come before the
    // delegate's content.
    LogOutlineRowView::paint(*painter, option.rect, node, mark, Palette::current());
    delegate_->paint(painter, cell, index);
}

void LogOutlineView::paintEvent(QPaintEvent* event) {
    {
        // The inner scope ends this painter before the base class opens its own on the same
        // viewport.
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), Palette::current().appBackgroundColor);
    }
    QTreeView::paintEvent(event);
}

void LogOutlineView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    // Text rows wrap to the width: measure them again.
    if (delegate_->setRowWidth(viewport()->width())) scheduleDelayedItemsLayout();
}

void LogOutlineView::mousePressEvent(QMouseEvent* event) {
    // Kept as a persistent index, so it still means the same row if entries arrive between press
    // and release.
    pressed_ = indexAt(event->position().toPoint());
    QTreeView::mousePressEvent(event);
}

void LogOutlineView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second click of a double click is a click of its own.
    pressed_ = indexAt(event->position().toPoint());
    QTreeView::mouseDoubleClickEvent(event);
}

void LogOutlineView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeView::mouseReleaseEvent(event);
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    // Pressing on one row and releasing on another does nothing. If the pressed row was removed
    // meanwhile, its index is invalid and cannot equal a valid one.
    const bool click = event->button() == Qt::LeftButton && index.isValid() && index == QModelIndex(pressed_);
    // Cleared before anything else runs, so one press gives at most one click.
    pressed_ = QModelIndex();
    if (!click) return;
    if (auto issue = static_cast<const SyntaxErrorEntry*>(ruleLinkAt(position, index))) {
        if (ruleLinkHandler_) ruleLinkHandler_(LogCellDelegate::ruleNameFromLinkTitle(*issue->ruleName()));
        return;
    }
    toggleRow(index);
}

void LogOutlineView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    setHovered(index);
    viewport()->setCursor(ruleLinkAt(position, index) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QTreeView::mouseMoveEvent(event);
}

bool LogOutlineView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Leave:
        // No move event reports that the pointer has left the viewport, so the hover ends here.
        setHovered({});
        break;
    case QEvent::ToolTip: {
        // An entry's tooltip belongs to its title only.
        auto help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const LogNode* node = LogItemModel::nodeAt(index);
        QRect row = visualRect(index);
        row.setLeft(0);
        row.setWidth(viewport()->width());
        if (!node || !delegate_->titleRect(row, *node, font()).contains(help->pos())) {
            QToolTip::hideText();
            event->ignore();
            // Returning here keeps the base class from showing the entry's tooltip away from its
            // title.
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QTreeView::viewportEvent(event);
}

}  // namespace pelorin
