/*
 * Paints the handle and turns mouse movement into its place within the parent. A press records
 * where the handle was grabbed; each move with the left button down derives a new left edge from
 * that, moves the widget, stores the fraction and then calls the drag handler. A release just ends
 * the highlight.
 */
#include "ui/files/ImageCompareSeparatorView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace pelorin {

ImageCompareSeparatorView::ImageCompareSeparatorView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("imageCompareSeparatorView"));
    setCursor(Qt::SizeHorCursor);
    setAttribute(Qt::WA_TranslucentBackground);
}

// The limits are shifted by delta so that the pointer is clamped, then delta is taken off again.
// In a parent 400 wide with delta 10, a pointer at 200 gives 190; one at 500 is held at 387 and
// gives 377, which puts the centre at 397. In a parent narrower than 6 the right limit wins.
double ImageCompareSeparatorView::leftEdgeForDrag(double pointerX, double delta, double width) {
    const double w = splitterWidth;
    const double lowest = 3 - w / 2;
    const double highest = width - w / 2 - 3;
    return std::min(highest + delta, std::max(pointerX, lowest + delta)) - delta;
}

void ImageCompareSeparatorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    QPainterPath path;
    // Bar and knob overlap; the default odd-even rule would leave a hole where they cross.
    path.setFillRule(Qt::WindingFill);
    path.addRect(QRectF(w / 2 - 3, -10, 6, h + 20));
    path.addEllipse(QRectF(2, h / 2 - (w - 4) / 2, w - 4, w - 4));
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    // The outline goes first: the fill then covers its inner half and leaves a white rim 1 wide.
    painter.drawPath(path);
    painter.fillPath(path, highlighted_ ? QColor::fromRgbF(0.1F, 0.1F, 0.1F) : QColor(Qt::black));
    const double i = highlighted_ ? 9 : 10;
    const double m = h / 2;
    QPainterPath arrows;
    arrows.moveTo(i, m);
    arrows.lineTo(i + 6, m + 6);
    arrows.lineTo(i + 6, m - 6);
    arrows.closeSubpath();
    arrows.moveTo(w - i, m);
    arrows.lineTo(w - i - 6, m + 6);
    arrows.lineTo(w - i - 6, m - 6);
    arrows.closeSubpath();
    painter.fillPath(arrows, Qt::white);
}

void ImageCompareSeparatorView::mousePressEvent(QMouseEvent* event) {
    mouseDownXDelta_ = event->position().x();
    highlighted_ = true;
    update();
}

void ImageCompareSeparatorView::mouseMoveEvent(QMouseEvent* event) {
    QWidget* base = parentWidget();
    if (!base || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    // Measured in the parent, because the handle itself moves under the pointer during the drag.
    const double pointer = mapToParent(event->position()).x();
    const double parentWidth = base->width();
    const double x = leftEdgeForDrag(pointer, mouseDownXDelta_, parentWidth);
    move(static_cast<int>(std::lround(x)), y());
    // Taken from the unrounded x, so rounding to whole positions does not enter the fraction.
    lastXPercentage_ = parentWidth > 0 ? x / parentWidth : 0.5;
    if (dragHandler_) {
        dragHandler_();
    }
}

void ImageCompareSeparatorView::mouseReleaseEvent(QMouseEvent*) {
    highlighted_ = false;
    update();
}

}  // namespace pelorin
