/*
 * Shows an icon as a circle and previews a picture dragged over it. The Qt drag events hand their
 * URLs to dragEntered, dragExited and dropPerformed, which share temporaryIcon_: it holds the
 * earlier icon from the first accepted enter until a leave or a drop, and its having a value is
 * what counts as previewing. Painting reads icon() and so shows the preview without knowing of it.
 */
#include "ui/projects/ProjectIconButton.h"

#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

#include "ui/kit/BoundedImageReader.h"

namespace pelorin {

ProjectIconButton::ProjectIconButton(QWidget* parent) : QToolButton(parent) {
    setAcceptDrops(true);
    setAutoRaise(true);
}

bool ProjectIconButton::dragEntered(const QList<QUrl>& urls, bool fromInsideApplication) {
    if (!fromInsideApplication || !canAcceptDrag_ || (busy_ && busy_())) return false;
    if (urls.isEmpty() || !urls.front().isLocalFile()) return false;
    const QImage picture = BoundedImageReader::read(urls.front().toLocalFile(), iconSize() * 2).image;
    if (picture.isNull()) return false;
    // A second enter without a leave in between must not save the first preview as the icon to go
    // back to.
    if (!temporaryIcon_) temporaryIcon_ = icon();
    setIcon(QIcon(QPixmap::fromImage(picture)));
    return true;
}

void ProjectIconButton::dragExited() {
    if (!temporaryIcon_) return;
    setIcon(*temporaryIcon_);
    temporaryIcon_.reset();
}

bool ProjectIconButton::dropPerformed(const QList<QUrl>& urls, bool fromInsideApplication) {
    bool done = false;
    if (fromInsideApplication && !(busy_ && busy_()) && !urls.isEmpty() && urls.front().isLocalFile() && dropped_)
        done = dropped_(urls.front().toLocalFile().toStdString());
    // After a successful drop the saved icon is let go unused; restoring it would undo the new
    // one.
    if (done)
        temporaryIcon_.reset();
    else
        dragExited();
    return done;
}

void ProjectIconButton::dragEnterEvent(QDragEnterEvent* event) {
    if (dragEntered(event->mimeData()->urls(), event->source() != nullptr)) {
        // accept() keeps the copy action set here, whereas acceptProposedAction() would return to
        // the one the source proposed.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ProjectIconButton::dragLeaveEvent(QDragLeaveEvent* event) {
    dragExited();
    event->accept();
}

void ProjectIconButton::dropEvent(QDropEvent* event) {
    if (dropPerformed(event->mimeData()->urls(), event->source() != nullptr))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ProjectIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 40 by 40 button with a 48 by 48 icon size draws 38 by 38, starting at (1, 1).
    const QSize size = iconSize().boundedTo(this->size() - QSize(2, 2));
    const QRectF box(QPointF((width() - size.width()) / 2.0, (height() - size.height()) / 2.0), QSizeF(size));
    QPainterPath circle;
    circle.addEllipse(box);
    painter.setClipPath(circle);
    painter.drawPixmap(box, icon().pixmap(size, devicePixelRatioF()), QRectF());
    if (isDown()) {
        // Pressed: the icon darkens, the corners outside stay empty.
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.fillPath(circle, QColor::fromRgbF(0.6, 0.6, 0.6, 1.0));
    }
}

}  // namespace pelorin
