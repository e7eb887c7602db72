#pragma once
// Drawing a widget for a test to look at its pixels: onto a clear picture,
// without the window's background, so that only what the widget paints
// shows.
#include <QColor>
#include <QImage>
#include <QWidget>

namespace pelorin::testing {

inline QImage renderWidget(QWidget& widget, qreal dpr = 1.0) {
    QImage image(widget.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The colour at a point in widget coordinates (points, not pixels).
inline QColor pixelAt(const QImage& image, double x, double y) {
    const qreal dpr = image.devicePixelRatio();
    return image.pixelColor(static_cast<int>(x * dpr), static_cast<int>(y * dpr));
}

// Whether every fully opaque pixel has `colour`, and at least one is there.
inline bool opaquePixelsAre(const QImage& image, const QColor& colour) {
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() < 255) continue;
            if (pixel.rgb() != colour.rgb()) return false;
            ++opaque;
        }
    }
    return opaque > 0;
}

inline bool isClear(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() != 0) return false;
    return true;
}

}  // namespace pelorin::testing
