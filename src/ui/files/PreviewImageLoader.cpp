#include "ui/files/PreviewImageLoader.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <QSvgRenderer>

#include <webp/decode.h>

namespace pelorin {

namespace {

QImage decodeWebP(const QByteArray& bytes) {
    int width = 0;
    int height = 0;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const auto size = static_cast<size_t>(bytes.size());
    if (!WebPGetInfo(data, size, &width, &height) || width <= 0 || height <= 0) {
        return {};
    }
    QImage image(width, height, QImage::Format_RGBA8888);
    if (image.isNull()) {
        return {};
    }
    const auto stride = static_cast<int>(image.bytesPerLine());
    if (!WebPDecodeRGBAInto(data, size, image.bits(), static_cast<size_t>(image.sizeInBytes()), stride)) {
        return {};
    }
    return image;
}

}  // namespace

QImage PreviewImageLoader::load(const QString& path) {
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("svg")) {
        QSvgRenderer renderer(path);
        if (!renderer.isValid()) {
            return {};
        }
        QSize size = renderer.defaultSize();
        if (size.isEmpty()) {
            size = QSize(512, 512);
        }
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        return image;
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (!image.isNull()) {
        return image;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return decodeWebP(file.readAll());
}

void PreviewImageLoader::loadLater(QObject* context, const QStringList& paths,
                                   std::function<void(QList<QImage>)> done) {
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([guard, paths, done = std::move(done)]() mutable {
        QList<QImage> images;
        for (const QString& path : paths) {
            images.append(load(path));
        }
        if (!guard) {
            return;
        }
        QMetaObject::invokeMethod(
            guard.data(),
            [guard, images = std::move(images), done = std::move(done)] {
                if (guard) {
                    done(images);
                }
            },
            Qt::QueuedConnection);
    });
}

}  // namespace pelorin
