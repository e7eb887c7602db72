#pragma once
// Reads pictures for the preview windows (quick look, the comparison
// window) on a worker thread, through BoundedImageReader at the size they
// are shown: decoding grows with the picture, so it never runs on the main
// thread.
#include <QList>
#include <QSize>
#include <QStringList>

#include <functional>

#include "ui/kit/BoundedImageReader.h"

class QObject;

namespace pelorin {

class PreviewImageLoader {
  public:
    PreviewImageLoader() = delete;

    // Reads the files at most bound large (device pixels) on a worker thread
    // and hands the pictures (in the same order) to done on the main thread,
    // unless context is gone by then.
    static void loadLater(QObject* context, const QStringList& paths, const QSize& bound,
                          std::function<void(QList<BoundedImage>)> done);
};

}  // namespace pelorin
