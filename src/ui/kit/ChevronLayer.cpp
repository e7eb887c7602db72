/*
 * Loads the stencil image once, then at each paint scales it into the owner's frame with its
 * proportions kept and fills it with the current colour.
 */
#include "ui/kit/ChevronLayer.h"

#include <QPainter>

#include "ui/kit/StyleKitResizing.h"

namespace pelorin {

ChevronLayer::ChevronLayer() : image_(KitImage::named(QStringLiteral("chevron-button"))) {
    frame = QRectF(QPointF(0, 0), image_.size());
}

void ChevronLayer::paint(QPainter& painter) const {
    // Without an image or an area there is nothing to fit.
    if (hidden || image_.isNull() || frame.isEmpty()) return;
    const QRectF fitted = styleKitResizingBehaviorApply(ResizingBehavior::aspectFit,
                                                        QRectF(QPointF(0, 0), image_.size()), frame);
    image_.paintStencil(painter, fitted, backgroundColor);
}

}  // namespace pelorin
