#pragma once
// Reads an image file for the previews: whatever Qt's image plug-ins read,
// WebP through libwebp, SVG drawn at its own size. A null image when the
// file cannot be read or decoded. Decoding grows with the image: the
// windows read images with loadLater, off the main thread.
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace pelorin {

class PreviewImageLoader {
  public:
    PreviewImageLoader() = delete;

    static QImage load(const QString& path);
    // Reads the files on a worker thread and hands the images (in the same
    // order) to done on the main thread, unless context is gone by then.
    static void loadLater(QObject* context, const QStringList& paths, std::function<void(QList<QImage>)> done);
};

}  // namespace pelorin
