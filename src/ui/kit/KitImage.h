#pragma once
// One of the kit's small images: our own SVG drawings in resources/icons,
// loaded by name, drawn at any size and used as stencils (the drawing's
// opacity filled with one colour), which is how icon buttons and glyphs
// take the colour of their state. A copy shares the drawing.
#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <memory>

class QPainter;
class QRectF;
class QSvgRenderer;

namespace pelorin {

class KitImage {
public:
    // A null image.
    KitImage();
    // The drawing resources/icons/<name>.svg; null when there is none, it
    // does not parse, or the name is a path.
    static KitImage named(const QString& name);
    // The drawing in an SVG file.
    static KitImage fromFile(const QString& path);

    bool isNull() const;
    // The drawing's own size in points; empty for a null image.
    QSizeF size() const;

    // The drawing at `size` points for a device pixel ratio `dpr`.
    QImage image(QSizeF size, qreal dpr) const;
    // The drawing at `size` with its opaque pixels taking `color`, the
    // drawing's own opacity kept. Null for a null image or an empty size.
    QImage stencil(QSizeF size, const QColor& color, qreal dpr) const;
    // Draws the stencil into `rect`, at the painter's pixel ratio.
    void paintStencil(QPainter& painter, const QRectF& rect, const QColor& color) const;

private:
    std::shared_ptr<QSvgRenderer> renderer_;
};

}  // namespace pelorin
