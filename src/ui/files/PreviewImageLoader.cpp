/*
 * Reads pictures one after another on the global thread pool and posts the results to the
 * context's thread, giving up between files once the context is gone.
 */
#include "ui/files/PreviewImageLoader.h"

#include <QPointer>
#include <QThreadPool>

namespace pelorin {

void PreviewImageLoader::loadLater(QObject* context, const QStringList& paths, const QSize& bound,
                                   std::function<void(QList<BoundedImage>)> done) {
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([guard, paths, bound, done = std::move(done)]() mutable {
        QList<BoundedImage> images;
        for (const QString& path : paths) {
            if (!guard) return;
            // Adds one entry for each path, whatever the read gives, so done can match pictures to
            // paths by index.
            images.append(BoundedImageReader::read(path, bound));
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
