/*
 * Turns a row's forwarded press and moves into a drag, with pressed_ marking a press that has not
 * yet led to one.
 */
#include "ui/kit/RowDragStarter.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>

namespace pelorin {

void RowDragStarter::press(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        pressedAt_ = event->position().toPoint();
    }
}

bool RowDragStarter::move(QWidget* row, QMouseEvent* event, const std::function<bool()>& canDrag,
                          const std::function<QString()>& identity) {
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return false;
    // With a drag distance of 10, a move by (4, 5) still waits and (5, 5) starts.
    if ((event->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance())
        return true;
    // Disarmed first, so a refusal is asked for once per press and nothing here is touched after
    // exec.
    pressed_ = false;
    if (canDrag && !canDrag()) return true;
    auto* data = new QMimeData;
    data->setText(identity());
    auto* drag = new QDrag(row);
    drag->setMimeData(data);
    drag->setPixmap(row->grab());
    drag->setHotSpot(pressedAt_);
    drag->exec(Qt::MoveAction);  // the row may be gone when this returns
    return true;
}

}  // namespace pelorin
