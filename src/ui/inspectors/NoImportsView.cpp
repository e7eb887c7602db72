/*
 * Draws a filled, outlined capsule whose corner radius is fixed at the first show, so later
 * changes of height leave the rounding as it was.
 */
#include "ui/inspectors/NoImportsView.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/kit/Palette.h"

namespace pelorin {

NoImportsView::NoImportsView(QWidget* parent) : QWidget(parent) { setObjectName("noImportsView"); }

void NoImportsView::showEvent(QShowEvent* event) {
    if (!radius_) radius_ = height() / 2.0;
    QWidget::showEvent(event);
}

void NoImportsView::paintEvent(QPaintEvent*) {
    const Palette& colours = Palette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = radius_.value_or(height() / 2.0);
    QPainterPath capsule;
    // The half-pixel inset centres the one-wide border within the outermost pixels, so its outer
    // half is not clipped at the widget's edge.
    capsule.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(capsule, colours.appSecondaryPaneBackgroundColor);
    painter.setPen(QPen(colours.quaternaryLabelColor, 1));
    painter.drawPath(capsule);
}

}  // namespace pelorin
