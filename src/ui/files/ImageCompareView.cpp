/*
 * Paints two images over the same area, each clipped to its side of the separator's centre. The
 * split is not stored but read from the separator's geometry at each paint, so a drag needs no
 * more than a repaint. The separator's fraction is set by a drag or by centring, and a resize
 * turns it back into a position.
 */
#include "ui/files/ImageCompareView.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "ui/files/ImageCompareSeparatorView.h"

namespace pelorin {

ImageCompareView::ImageCompareView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("comparisonView"));
    separator_ = new ImageCompareSeparatorView(this);
    separator_->setGeometry(width() / 2 - separatorWidth / 2, 0, separatorWidth, height());
    separator_->setDragHandler([this] { update(); });
}

void ImageCompareView::setImages(const QImage& a, const QImage& b) {
    imageA_ = a;
    imageB_ = b;
    recenterSeparator();
    update();
}

void ImageCompareView::changeImageB(const QImage& b) {
    imageB_ = b;
    update();
}

void ImageCompareView::setFillMode(FillMode mode) {
    fillMode_ = mode;
    update();
}

double ImageCompareView::splitX() const { return separator_->x() + separator_->width() / 2.0; }

// An image of 200 x 100 in bounds of 400 x 400 has the scales 2 and 4: fit takes 2 and gives 400 x
// 200 at (0, 100), fill takes 4 and gives 800 x 400 at (-200, 0). An empty size returns early,
// before it could be divided by.
QRectF ImageCompareView::imageRect(const QSizeF& image, const QRectF& bounds, FillMode mode) {
    if (image.isEmpty() || bounds.isEmpty()) {
        return {};
    }
    const double sx = bounds.width() / image.width();
    const double sy = bounds.height() / image.height();
    const double scale = mode == FillMode::aspectFit ? std::min(sx, sy) : std::max(sx, sy);
    const QSizeF size(image.width() * scale, image.height() * scale);
    return QRectF(bounds.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

void ImageCompareView::layoutSeparator() {
    const int x = static_cast<int>(std::lround(width() * separator_->lastXPercentage()));
    separator_->setGeometry(x, separator_->y(), separator_->width(), height());
}

// The fraction describes the left edge, not the line: at a width of 400 the edge is at 180 and the
// fraction is 0.45. A view without width gets 0.5, which avoids the division by zero.
void ImageCompareView::recenterSeparator() {
    const double x = width() / 2.0 - separatorWidth / 2.0;
    separator_->move(static_cast<int>(std::lround(x)), separator_->y());
    separator_->setLastXPercentage(width() > 0 ? x / width() : 0.5);
    update();
}

void ImageCompareView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutSeparator();
}

void ImageCompareView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    const double split = splitX();
    // The target rectangle comes from the whole view for both images and just the clip differs;
    // fitting each into its own half would break the alignment across the line. A null image
    // leaves its side unpainted.
    const auto draw = [&](const QImage& image, const QRectF& clip) {
        if (image.isNull()) {
            return;
        }
        painter.save();
        painter.setClipRect(clip);
        painter.drawImage(imageRect(image.deviceIndependentSize(), bounds, fillMode_), image);
        painter.restore();
    };
    draw(imageA_, QRectF(0, 0, split, bounds.height()));
    draw(imageB_, QRectF(split, 0, bounds.width() - split, bounds.height()));
}

void ImageCompareView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (doubleClick_) {
        doubleClick_(event->position().x() >= separator_->x() + separatorWidth ? 1 : 0);
    }
    QWidget::mouseDoubleClickEvent(event);
}

}  // namespace pelorin
