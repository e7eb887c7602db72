/*
 * Paints a rounded bar in three layers: background, accent fill clipped to the outline, and
 * border. setPercentage stores a value already clamped to 0 to 1, and barWidth turns it into a
 * width at each paint, so a resize needs no extra work.
 */
#include "ui/kit/SimpleProgressBarView.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/kit/Palette.h"

namespace pelorin {

SimpleProgressBarView::SimpleProgressBarView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

double SimpleProgressBarView::clampedPercentage(double percentage) {
    if (percentage >= 1) return 1;
    if (percentage > 0) return percentage;
    return 0;  // 0, negative numbers and not-a-number
}

// The least width of 1 applies after scaling: 0.005 of 120 is 0.6 and becomes 1.
double SimpleProgressBarView::barWidth(double percentage, double width) {
    return std::max(clampedPercentage(percentage) * width, 1.0);
}

void SimpleProgressBarView::setPercentage(double percentage) {
    percentage_ = clampedPercentage(percentage);
    update();
}

QSize SimpleProgressBarView::sizeHint() const { return {120, 6}; }

void SimpleProgressBarView::paintEvent(QPaintEvent*) {
    const Palette& palette = Palette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const double radius = bounds.height() / 2;
    QPainterPath outline;
    outline.addRoundedRect(bounds, radius, radius);
    painter.fillPath(outline, palette.appBackgroundColor);
    // The fill keeps inside the rounded ends.
    painter.save();
    painter.setClipPath(outline);
    painter.fillRect(QRectF(0, 0, barWidth(percentage_, bounds.width()), bounds.height()), palette.accentColor);
    // Drops the clip, which would otherwise also cut the border's smoothed edge.
    painter.restore();
    painter.setPen(QPen(palette.secondaryLabelColor, 0.5));
    painter.setBrush(Qt::NoBrush);
    // A quarter point in, half the pen's width, keeps the stroke inside the bounds; the radius
    // shrinks equally, from 3 to 2.75 at a height of 6.
    painter.drawRoundedRect(bounds.adjusted(0.25, 0.25, -0.25, -0.25), radius - 0.25, radius - 0.25);
}

}  // namespace pelorin
