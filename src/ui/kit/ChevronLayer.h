#pragma once
// A small chevron: the image "chevron-button" used as a stencil, filled with
// the colour the owning control sets and fitted into the frame it sets.
#include <QColor>
#include <QRectF>

#include "ui/kit/KitImage.h"

class QPainter;

namespace pelorin {

class ChevronLayer {
public:
    ChevronLayer();

    QRectF frame;
    QColor backgroundColor = Qt::black;
    bool hidden = false;

    // The image's own size (the frame's size until the owner sets one).
    QSizeF imageSize() const { return image_.size(); }
    void paint(QPainter& painter) const;

private:
    KitImage image_;
};

}  // namespace pelorin
