/*
 * Fills itself with a palette colour and lets the user drag the whole window by it. A left press
 * first offers the move to the platform; if that is declined, the press notes where pointer and
 * window are, and mouse moves shift the window until release.
 */
#include "ui/kit/BackgroundView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "ui/kit/Palette.h"

namespace pelorin {

BackgroundView::BackgroundView(Shade shade, QWidget* parent) : QWidget(parent), shade_(shade) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor BackgroundView::colour(const Palette& palette, Shade shade) {
    return shade == Shade::secondary ? palette.appSecondaryPaneBackgroundColor : palette.appBackgroundColor;
}

void BackgroundView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), colour(Palette::current(), shade_));
}

void BackgroundView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    // The window system moves the window when it can; otherwise the window
    // follows the pointer here.
    QWindow* handle = window()->windowHandle();
    // Returns before dragging_ is set, so mouseMoveEvent() does not move the window as well.
    if (handle && handle->startSystemMove()) return;
    dragging_ = true;
    dragStart_ = event->globalPosition().toPoint();
    windowStart_ = window()->pos();
}

void BackgroundView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!dragging_) return;
    // Measured from the press in global coordinates, which do not shift with the window: a pointer
    // gone from (100, 100) to (130, 90) takes a window from (400, 300) to (430, 290).
    window()->move(windowStart_ + event->globalPosition().toPoint() - dragStart_);
}

void BackgroundView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    dragging_ = false;
}

}  // namespace pelorin
