#pragma once
// Reads an image file for the previews: whatever Qt's image plug-ins read,
// WebP through libwebp, SVG drawn at its own size. A null image when the
// file cannot be read or decoded.
#include <QImage>
#include <QString>

namespace pelorin {

class PreviewImageLoader {
  public:
    PreviewImageLoader() = delete;

    static QImage load(const QString& path);
};

}  // namespace pelorin
