/*
 * Adds selection, key and menu rules to a table view by handling its events first and passing on
 * to QTableView what it does not settle itself. The delegate's functions are looked up at each
 * event, so they can be set or replaced at any time. Both ways of asking for the context menu,
 * pointer and menu key, end in menuForPoint(), which works in viewport coordinates.
 */
#include "ui/kit/HRXDeselectorTableView.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace pelorin {

HRXDeselectorTableView::HRXDeselectorTableView(QWidget* parent) : QTableView(parent) {
    // Not opaque: the background behind the table shows through.
    setAutoFillBackground(false);
    // The viewport is a separate widget that covers the table's contents, so it needs the same
    // setting.
    viewport()->setAutoFillBackground(false);
    setFrameShape(QFrame::NoFrame);
    setSelectionBehavior(QAbstractItemView::SelectRows);
}

// Replaces both functions at once; one left empty in the new delegate goes back to the default
// behaviour.
void HRXDeselectorTableView::setDelegate(Delegate delegate) { delegate_ = std::move(delegate); }

void HRXDeselectorTableView::setMenu(QMenu* menu) { menu_ = menu; }

// Null also when no menu was set, even if the delegate agrees.
QMenu* HRXDeselectorTableView::menuForPoint(const QPoint& point) {
    const QModelIndex index = indexAt(point);
    const int row = index.isValid() ? index.row() : -1;
    if (delegate_.shouldShowContextualMenuForClickedRow &&
        !delegate_.shouldShowContextualMenuForClickedRow(*this, row))
        return nullptr;
    return menu_;
}

void HRXDeselectorTableView::focusOutEvent(QFocusEvent* event) {
    // Only the selection goes; the current index stays, and the menu key still asks about its row.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        clearSelection();
    QTableView::focusOutEvent(event);
}

void HRXDeselectorTableView::keyPressEvent(QKeyEvent* event) {
    const bool deleting = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
    if (deleting && delegate_.didReceiveBackspaceOrDeleteKeyDown) {
        delegate_.didReceiveBackspaceOrDeleteKeyDown(*this);
        event->accept();
        // Skips the table's own handling, which would pass an unused key on to the parent.
        return;
    }
    QTableView::keyPressEvent(event);
}

void HRXDeselectorTableView::contextMenuEvent(QContextMenuEvent* event) {
    // A click comes through the viewport, in its coordinates; the menu key
    // asks about the current row.
    QPoint at = event->pos();
    QPoint global = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // With no current row, (-1, -1) lies outside the viewport, so the delegate is asked about
        // row -1 and the menu opens at the event's own position.
        at = currentIndex().isValid() ? visualRect(currentIndex()).center() : QPoint(-1, -1);
        if (currentIndex().isValid()) global = viewport()->mapToGlobal(at);
    }
    if (QMenu* menu = menuForPoint(at)) {
        menu->popup(global);
        event->accept();
        return;
    }
    // Leaves the event to the parent widget, which may have a menu of its own.
    event->ignore();
}

void HRXDeselectorTableView::mousePressEvent(QMouseEvent* event) {
    if (!indexAt(event->position().toPoint()).isValid()) {
        clearSelection();
        // Clearing the selection does not reset the current index, so that is done separately.
        setCurrentIndex({});
    }
    QTableView::mousePressEvent(event);
}

}  // namespace pelorin
