/*
 * Loads an SVG into a shared renderer and turns it into pixels on demand. Painting a stencil asks
 * for the tinted picture, which in turn starts from the plain rendering, so a missing drawing or
 * an empty size passes through as a null image and nothing is drawn.
 */
#include "ui/kit/KitImage.h"

#include <QFile>
#include <QPaintDevice>
#include <QPainter>
#include <QRectF>
#include <QSvgRenderer>
#include <cmath>

#include "platform/Paths.h"

namespace pelorin {

KitImage::KitImage() = default;

KitImage KitImage::named(const QString& name) {
    // A name, not a path: nothing outside the icons folder.
    if (name.isEmpty() || name.contains('/')) return {};
    return fromFile(QString::fromStdString((resourcesDirectory() / "icons").string()) + "/" + name + ".svg");
}

KitImage KitImage::fromFile(const QString& path) {
    KitImage image;
    if (!QFile::exists(path)) return image;
    auto renderer = std::make_shared<QSvgRenderer>(path);
    // A file that does not parse leaves the renderer unset, so the one null test covers every
    // failed load.
    if (renderer->isValid()) image.renderer_ = std::move(renderer);
    return image;
}

bool KitImage::isNull() const { return !renderer_; }

QSizeF KitImage::size() const { return renderer_ ? QSizeF(renderer_->defaultSize()) : QSizeF(); }

QImage KitImage::image(QSizeF size, qreal dpr) const {
    if (!renderer_ || size.isEmpty()) return {};
    // Rounded up so that a fractional size loses no edge: 7 by 6 points at a ratio of 1.5 is 10.5
    // by 9, giving 11 by 9 pixels.
    const QSize pixels(static_cast<int>(std::ceil(size.width() * dpr)),
                       static_cast<int>(std::ceil(size.height() * dpr)));
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer_->render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    }
    // Set only after rendering. With the ratio already set, the painter would count in points and
    // the pixel-sized target above would be too large.
    out.setDevicePixelRatio(dpr);
    return out;
}

QImage KitImage::stencil(QSizeF size, const QColor& color, qreal dpr) const {
    QImage out = image(size, dpr);
    if (out.isNull()) return out;
    QPainter painter(&out);
    // SourceIn swaps the colour but multiplies by the opacity already there, so clear pixels stay
    // clear and smoothed edges stay smooth.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The image now carries its ratio, so the fill is in points: 28 pixels at 2 are covered by 14.
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(out.size()) / dpr), color);
    return out;
}

void KitImage::paintStencil(QPainter& painter, const QRectF& rect, const QColor& color) const {
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage out = stencil(rect.size(), color, dpr);
    if (!out.isNull()) painter.drawImage(rect, out);
}

}  // namespace pelorin
