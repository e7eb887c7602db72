/*
 * Shows the files tree and tracks which row a context menu is about. A reload refreshes the model,
 * then reopens folders from the state stored on their entities or, under a scope other than all
 * files, opens everything. A right click records its row without changing the selection, and the
 * context menu signal follows. While the menu is marked as shown, painting rings the rows it
 * applies to.
 */
#include "ui/files/FilesOutlineView.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "model/Entities.h"
#include "ui/files/FilesTree.h"
#include "ui/files/FilesTreeController.h"
#include "ui/files/FilesTreeItemModel.h"

namespace pelorin {

FilesOutlineView::FilesOutlineView(QWidget* parent) : QTreeView(parent) {
    setObjectName("filesOutlineView");
    setHeaderHidden(true);
    // Qt then takes one row's height for all, so row heights must not differ.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setFrameShape(QFrame::NoFrame);
    setIndentation(14);
    setAnimated(false);
}

FilesTreeItemModel* FilesOutlineView::filesModel() const {
    return qobject_cast<FilesTreeItemModel*>(model());
}

void FilesOutlineView::reloadData() {
    FilesTreeItemModel* items = filesModel();
    if (!items) return;
    // Stays set until the folders are reopened, because the expand and collapse calls made here
    // emit the same signals as a user's click.
    ignoreExpansion_ = true;
    clicked_ = QPersistentModelIndex();
    items->reload();
    if (controller_) {
        if (controller_->scope() != FilesScope::allFiles) {
            expandAll();
        } else {
            for (const auto& node : items->tree().rootNodes())
                if (!node->isLeaf) restoreExpansion(*node);
        }
    }
    ignoreExpansion_ = false;
}

// Needs controller_ and the model to be set. It goes down into closed folders too, so a folder
// nested in one gets its own state back; a folder with no stored state is closed.
void FilesOutlineView::restoreExpansion(const FilesTreeNode& node) {
    const auto* folder = dynamic_cast<const LPFolder*>(controller_->item(node));
    if (folder) setExpanded(filesModel()->indexOf(&node), folder->isExpanded().value_or(false));
    for (const auto& child : node.children)
        if (!child->isLeaf) restoreExpansion(*child);
}

void FilesOutlineView::setBranchExpanded(const QModelIndex& index, bool expanded) {
    if (!index.isValid()) return;
    if (expanded)
        expandRecursively(index);
    else {
        // collapse closes one level only; if the children were not closed first, reopening the
        // branch would show them open again.
        for (int row = 0; row < model()->rowCount(index); ++row)
            setBranchExpanded(model()->index(row, 0, index), false);
        collapse(index);
    }
}

void FilesOutlineView::clearClickedIndex() {
    clicked_ = QPersistentModelIndex();
    viewport()->update();
}

void FilesOutlineView::setContextMenuShown(bool shown) {
    menuShown_ = shown;
    viewport()->update();
}

bool FilesOutlineView::isMenuTarget(const QModelIndex& index) const {
    if (!menuShown_ || !clicked_.isValid() || !index.isValid()) return false;
    const QModelIndex row = index.siblingAtColumn(0);
    // With rows 2, 3 and 5 selected, a right click on 3 targets all three, while one on 4 targets
    // 4 alone.
    if (selectionModel() && selectionModel()->isSelected(clicked_)) return selectionModel()->isSelected(row);
    return row == QModelIndex(clicked_);
}

void FilesOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // The row is painted first so that the ring lies on top of it.
    QTreeView::drawRow(painter, option, index);
    if (!isMenuTarget(index)) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPen ring(palette().color(QPalette::Active, QPalette::Highlight), 2);
    painter->setPen(ring);
    painter->setBrush(Qt::NoBrush);
    const QRect rect(0, option.rect.top(), viewport()->width(), option.rect.height());
    // The pen is 2 wide and straddles its path, so the inset of 1.5 keeps the ring inside the row:
    // in a row 22 high it covers 0.5 to 21.5.
    painter->drawRoundedRect(QRectF(rect).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
    painter->restore();
}

void FilesOutlineView::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is let through; Space with Shift, Ctrl or Alt goes on to the base class.
    if (event->key() == Qt::Key_Space && !(event->modifiers() & ~Qt::KeypadModifier)) {
        if (showQuickLook_) showQuickLook_();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier)) {
        selectAll();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void FilesOutlineView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // The selection stays as it is; the context menu event follows.
        clicked_ = indexAt(event->position().toPoint());
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void FilesOutlineView::contextMenuEvent(QContextMenuEvent* event) {
    // A menu opened from the keyboard has no row under the pointer, so clicked_ is cleared and no
    // earlier row is ringed. This comes before the signal because directly connected slots run
    // inside the emit.
    if (event->reason() != QContextMenuEvent::Mouse)
        clicked_ = QPersistentModelIndex();
    else
        clicked_ = indexAt(event->pos());
    emit contextMenuRequestedAt(event->globalPos());
    event->accept();
}

}  // namespace pelorin
