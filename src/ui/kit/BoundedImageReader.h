#pragma once
// Reads a picture for showing it: a file of a project (previews, thumbnails,
// a project's icon) or the bytes of one (an image written into
// documentation). Whatever Qt's image plug-ins read, WebP through libwebp,
// SVG (by its name or its content) drawn by QSvgRenderer.
//
// The picture comes back no larger than the bound asked for (the size it is
// shown at, in device pixels), keeping its aspect, and never with more than
// maximumPixels() pixels, the limit Qt's readers keep for raster images
// (QImageReader::allocationLimit). An SVG is drawn at that size, whatever
// size it declares; JPEG and WebP are decoded at it; other formats are read
// and then scaled down. Smaller pictures are not enlarged. A null image when
// the picture cannot be read or decoded, or Qt's limit refuses it.
//
// Decoding grows with the file: windows read pictures on a worker thread
// (PreviewImageLoader), and small icons with a small bound.
#include <QImage>
#include <QSize>

class QByteArray;
class QString;

namespace pelorin {

struct BoundedImage {
    QImage image;
    // The picture's own size (an SVG's declared size; a rotated photograph
    // as it is shown), whatever size the image was read at; invalid when it
    // could not be read.
    QSize fullSize;
};

class BoundedImageReader {
  public:
    BoundedImageReader() = delete;

    // An invalid or empty bound asks for the picture's own size (still under
    // the pixel limit).
    static BoundedImage read(const QString& path, const QSize& bound = {});
    static BoundedImage fromData(const QByteArray& bytes, const QSize& bound = {});

    // The size a picture of size full is read at for the bound.
    static QSize shownSize(const QSize& full, const QSize& bound);
    // The most pixels a picture is read with.
    static qint64 maximumPixels();
};

}  // namespace pelorin
