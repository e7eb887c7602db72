/*
 * Shows one image as a single-colour shape. The image is kept as given and a tinted copy is made
 * at each paint, so the palette's present colour is used. Sizes are device-independent throughout,
 * which makes a dense image take the same room as a plain one.
 */
#include "ui/kit/LPAsciiImageView.h"

#include <QPainter>

#include "ui/kit/Palette.h"

namespace pelorin {

LPAsciiImageView::LPAsciiImageView(QWidget* parent) : QWidget(parent) {}

void LPAsciiImageView::setImage(const QImage& image) {
    image_ = image;
    updateGeometry();
    update();
}

QRectF LPAsciiImageView::drawnRect(QSizeF bounds, QSizeF image) {
    QSizeF drawn = image;
    if (image.width() > bounds.width() || image.height() > bounds.height()) {
        const double r = image.width() / image.height();
        // Full width is tried first, then full height. In 100 by 50, an image of 200 by 50 (r = 4)
        // needs height 25 and fits; one of 50 by 200 (r = 0.25) would need 400, so it becomes 12.5
        // by 50.
        drawn = bounds.width() / r <= bounds.height() ? QSizeF(bounds.width(), bounds.width() / r)
                                                       : QSizeF(r * bounds.height(), bounds.height());
    }
    return {(bounds.width() - drawn.width()) / 2, (bounds.height() - drawn.height()) / 2, drawn.width(),
            drawn.height()};
}

QSize LPAsciiImageView::sizeHint() const {
    return image_.isNull() ? QWidget::sizeHint() : image_.deviceIndependentSize().toSize();
}

void LPAsciiImageView::paintEvent(QPaintEvent*) {
    if (image_.isNull() || image_.width() == 0 || image_.height() == 0) return;
    QImage tinted = image_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter tint(&tinted);
        // SourceAtop keeps the image's own opacity, so the fill over the whole rectangle leaves
        // clear pixels clear.
        tint.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        tint.fillRect(QRectF(QPointF(0, 0), tinted.deviceIndependentSize()), Palette::current().primaryLabelColor);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(drawnRect(size(), image_.deviceIndependentSize()), tinted);
}

}  // namespace pelorin
