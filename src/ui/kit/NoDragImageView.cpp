/*
 * Answers drag-enter, drag-move and drop events itself, ignored but handled, so their usual
 * handlers never run; every other event goes to QLabel.
 */
#include "ui/kit/NoDragImageView.h"

#include <QEvent>

namespace pelorin {

NoDragImageView::NoDragImageView(QWidget* parent) : QLabel(parent) {
    setAcceptDrops(false);
    setAlignment(Qt::AlignCenter);
}

bool NoDragImageView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        event->ignore();
        return true;
    default: return QLabel::event(event);
    }
}

}  // namespace pelorin
