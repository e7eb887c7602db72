/*
 * Adds dropping, link removal and a context menu to the linked files list, leaving the changes
 * themselves to the handlers. A drop is first sorted by where it came from, then checked with
 * canDrop while the pointer moves, and finally passed to drop with its paths and rows. Removal
 * comes in by three ways, the delete keys, the menu and a row dragged out, and all end in the
 * remove handler. The list doesn't alter its own rows in any of these; they change through
 * setRows().
 */
#include "ui/inspectors/options/ScriptLinkListView.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace pelorin {

ScriptLinkListView::ScriptLinkListView(QWidget* parent) : LinkedFilesListView(parent) {
    setAcceptDrops(true);
    setDragEnabled(true);
    // Replaces the DragOnly mode set by the base constructor, which would refuse drops.
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setDropIndicatorShown(true);
}

ScriptLinkDragSource ScriptLinkListView::sourceOf(const QDropEvent* event) const {
    QObject* source = event->source();
    if (!source) return ScriptLinkDragSource::other;  // another application
    if (qobject_cast<ScriptLinkListView*>(source)) return ScriptLinkDragSource::linkTable;
    // The drag may start from a child widget of the files list, so the parents are searched for
    // its object name too.
    for (QObject* o = source; o; o = o->parent()) {
        if (o->objectName() == QStringLiteral("filesOutlineView")) return ScriptLinkDragSource::filesList;
    }
    return ScriptLinkDragSource::other;
}

// Links that aren't local files are left out, so the result can be empty even when the drag has
// URLs.
QStringList ScriptLinkListView::pathsOf(const QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) paths.append(url.toLocalFile());
    }
    return paths;
}

// A drop below the last row gives count(), meaning the end of the list.
int ScriptLinkListView::dropRow(const QDropEvent* event) const {
    const QModelIndex index = indexAt(event->position().toPoint());
    return index.isValid() ? index.row() : count();
}

void ScriptLinkListView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        // Only the presence of URLs is checked here: Qt sends move events only after the enter is
        // accepted, and dragMoveEvent() makes the real decision.
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void ScriptLinkListView::dragMoveEvent(QDragMoveEvent* event) {
    const ScriptLinkDragSource source = sourceOf(event);
    // Without a canDrop handler each drop is refused here, whereas dropFilesFromFilesList() goes
    // ahead.
    if (handlers_.canDrop && handlers_.canDrop(source, pathsOf(event))) {
        event->setDropAction(source == ScriptLinkDragSource::linkTable ? Qt::MoveAction : Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ScriptLinkListView::dropEvent(QDropEvent* event) {
    const ScriptLinkDragSource source = sourceOf(event);
    int dragged = -1;
    // Stays -1 for a row from the other link list, though its source is linkTable as well; only a
    // drag within this list has a row number here.
    if (auto* list = qobject_cast<ScriptLinkListView*>(event->source()); list == this) dragged = currentRow();
    if (handlers_.drop) handlers_.drop(source, pathsOf(event), dropRow(event), dragged);
    // The base dropEvent() is not called, so Qt inserts no items of its own. A copy is reported
    // even for a move, as the handler has already dealt with the links.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

bool ScriptLinkListView::dropFilesFromFilesList(const QStringList& paths, int row) {
    if (handlers_.canDrop && !handlers_.canDrop(ScriptLinkDragSource::filesList, paths)) return false;
    return handlers_.drop && handlers_.drop(ScriptLinkDragSource::filesList, paths, row, -1);
}

void ScriptLinkListView::setHandlers(Handlers handlers) {
    handlers_ = std::move(handlers);
    // Delete and Backspace remove the selected links.
    setDeleteHandler([this](const std::vector<int>& rows) {
        if (handlers_.remove) handlers_.remove(rows);
    });
}

std::unique_ptr<QMenu> ScriptLinkListView::contextMenuForRow(int row) {
    QListWidgetItem* clicked = row >= 0 && row < count() ? item(row) : nullptr;
    // Links from statements in the file carry no path: no menu for them.
    if (!clicked || clicked->data(pathRole).toString().isEmpty()) return nullptr;
    // Selects the clicked row alone, so the highlight matches the one row that the action removes.
    setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    auto menu = std::make_unique<QMenu>(this);
    QAction* remove = menu->addAction(QStringLiteral("Remove Link"));
    remove->setObjectName(QStringLiteral("importLinkMenuRemoveItem"));
    QObject::connect(remove, &QAction::triggered, this, [this, row] {
        if (handlers_.remove) handlers_.remove({row});
    });
    return menu;
}

void ScriptLinkListView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    // A click on empty space becomes row -1, which gives no menu.
    std::unique_ptr<QMenu> menu = contextMenuForRow(index.isValid() ? index.row() : -1);
    if (menu) menu->exec(event->globalPos());
}

void ScriptLinkListView::dragEnded(const QObject* target, int row) {
    // The target may be a child of a list, such as its viewport, so its parents are checked. A
    // null target skips the loop and goes on to removal.
    for (const QObject* o = target; o; o = o->parent()) {
        if (qobject_cast<const ScriptLinkListView*>(o)) return;  // dropped on a list: moved there, or nothing
    }
    // The row is checked again because the list may have been rebuilt during the drag.
    QListWidgetItem* dragged = row >= 0 && row < count() ? item(row) : nullptr;
    if (dragged && !dragged->data(pathRole).toString().isEmpty() && handlers_.remove) handlers_.remove({row});
}

}  // namespace pelorin
