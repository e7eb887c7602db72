/*
 * Draws a path in its own frame on the owner's painter, leaving the painter's state as it was.
 * paint() sets position, scale and opacity, then calls paintContents, which subclasses may
 * replace.
 */
#include "ui/kit/ShapeLayer.h"

#include <QPainter>

namespace pelorin {

ShapeLayer::~ShapeLayer() = default;

void ShapeLayer::paint(QPainter& painter) const {
    if (hidden || opacity <= 0) return;
    painter.save();
    painter.translate(frame.topLeft());
    if (scale != 1.0) {
        const QPointF centre(frame.width() / 2, frame.height() / 2);
        // Moves the origin to the centre and back, so scaling keeps the centre in place.
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
    }
    // Multiplied, so 0.5 within 0.5 draws at 0.25.
    painter.setOpacity(painter.opacity() * opacity);
    paintContents(painter);
    painter.restore();
}

void ShapeLayer::paintContents(QPainter& painter) const {
    if (path.isEmpty()) return;
    painter.setRenderHint(QPainter::Antialiasing);
    if (fillColor.isValid()) painter.fillPath(path, fillColor);
    if (strokeColor.isValid() && lineWidth > 0) {
        QPen pen(strokeColor, lineWidth, Qt::SolidLine, capStyle, joinStyle);
        painter.strokePath(path, pen);
    }
}

}  // namespace pelorin
