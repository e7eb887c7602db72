#include "ui/kit/BoundedImageReader.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace pelorin {

namespace {

// What an SVG that declares no size of its own is drawn at.
constexpr QSize kUnsizedSvg(512, 512);
// Qt's own limit when none is set.
constexpr qint64 kDefaultAllocationLimitMegabytes = 128;

bool isSvgFormat(const QByteArray& format) { return format == "svg" || format == "svgz"; }

bool isSvgName(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("svg") || suffix == QLatin1String("svgz");
}

BoundedImage drawSvg(QSvgRenderer& renderer, const QSize& bound) {
    if (!renderer.isValid()) return {};
    const QSize declared = renderer.defaultSize();
    const QSize own = declared.isEmpty() ? kUnsizedSvg : declared;
    const QSize size = BoundedImageReader::shownSize(own, bound);
    if (size.isEmpty()) return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return {image, own};
}

// Whatever Qt's plug-ins read: decoded at the bound where the format can
// (JPEG), scaled down after reading where it cannot.
BoundedImage readRaster(QImageReader& reader, const QSize& bound) {
    const QSize stored = reader.size();
    // The bound is for the picture as it is shown; a photograph turned by
    // its orientation tag is scaled before it is turned.
    const bool turned = (reader.transformation() & QImageIOHandler::TransformationRotate90) != 0;
    QSize upright;
    if (stored.isValid() && !stored.isEmpty()) {
        upright = turned ? stored.transposed() : stored;
        const QSize shown = BoundedImageReader::shownSize(upright, bound);
        if (shown != upright) reader.setScaledSize(turned ? shown.transposed() : shown);
    }
    QImage image = reader.read();
    if (image.isNull()) return {};
    const QSize shown = BoundedImageReader::shownSize(image.size(), bound);
    if (shown != image.size()) image = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (image.isNull()) return {};
    return {image, upright.isValid() ? upright : image.size()};
}

bool looksLikeWebP(const uchar* data, qint64 size) {
    return data && size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
}

// One still WebP bitstream, decoded at its shown size; `full` is the size
// the picture is said to have.
BoundedImage decodeWebPBitstream(const uint8_t* data, size_t size, const QSize& bound,
                                 std::optional<QSize> full = {}) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config) || WebPGetFeatures(data, size, &config.input) != VP8_STATUS_OK) return {};
    const QSize own(config.input.width, config.input.height);
    if (own.isEmpty()) return {};
    const QSize shown = BoundedImageReader::shownSize(own, bound);
    QImage image(shown, QImage::Format_RGBA8888);
    if (image.isNull()) return {};
    if (shown != own) {
        config.options.use_scaling = 1;
        config.options.scaled_width = shown.width();
        config.options.scaled_height = shown.height();
    }
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.bits();
    config.output.u.RGBA.stride = static_cast<int>(image.bytesPerLine());
    config.output.u.RGBA.size = static_cast<size_t>(image.sizeInBytes());
    const VP8StatusCode status = WebPDecode(data, size, &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) return {};
    return {image, full.value_or(own)};
}

// A WebP picture decoded at its shown size; of an animation, its first
// frame at the frame's own size (without its place on the canvas), while
// the picture's size is the canvas's.
BoundedImage decodeWebP(const uchar* data, qint64 length, const QSize& bound) {
    if (!looksLikeWebP(data, length)) return {};
    const auto size = static_cast<size_t>(length);
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK) return {};
    if (!features.has_animation) return decodeWebPBitstream(data, size, bound);
    const WebPData whole{data, size};
    WebPDemuxer* demuxer = WebPDemux(&whole);
    if (!demuxer) return {};
    BoundedImage first;
    WebPIterator frame;
    if (WebPDemuxGetFrame(demuxer, 1, &frame)) {
        first = decodeWebPBitstream(frame.fragment.bytes, frame.fragment.size, bound,
                                    QSize(features.width, features.height));
        WebPDemuxReleaseIterator(&frame);
    }
    WebPDemuxDelete(demuxer);
    return first;
}

}  // namespace

qint64 BoundedImageReader::maximumPixels() {
    const int megabytes = QImageReader::allocationLimit();
    const qint64 bytes = (megabytes > 0 ? megabytes : kDefaultAllocationLimitMegabytes) * 1024 * 1024;
    // Four bytes a pixel, as the pictures are drawn.
    return bytes / 4;
}

QSize BoundedImageReader::shownSize(const QSize& full, const QSize& bound) {
    if (full.isEmpty()) return {};
    double width = full.width();
    double height = full.height();
    if (bound.isValid() && !bound.isEmpty() && (width > bound.width() || height > bound.height())) {
        const double factor = std::min(bound.width() / width, bound.height() / height);
        width *= factor;
        height *= factor;
    }
    const double cap = static_cast<double>(maximumPixels());
    if (width * height > cap) {
        const double factor = std::sqrt(cap / (width * height));
        width *= factor;
        height *= factor;
    }
    // Rounded down, so that the cap holds; never less than a pixel.
    return {std::max(1, static_cast<int>(width)), std::max(1, static_cast<int>(height))};
}

BoundedImage BoundedImageReader::read(const QString& path, const QSize& bound) {
    // Only a file: reading a pipe or a device would wait, or never end.
    const QFileInfo info(path);
    if (!info.isFile()) return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (isSvgName(path) || isSvgFormat(reader.format())) {
        QSvgRenderer renderer(path);
        return drawSvg(renderer, bound);
    }
    if (BoundedImage read = readRaster(reader, bound); !read.image.isNull()) return read;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 12) return {};
    // Mapped, not read: a large file is only looked at where the decoder
    // looks.
    uchar* mapped = file.map(0, file.size());
    if (!mapped) return {};
    BoundedImage decoded = decodeWebP(mapped, file.size(), bound);
    file.unmap(mapped);
    return decoded;
}

BoundedImage BoundedImageReader::fromData(const QByteArray& bytes, const QSize& bound) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (isSvgFormat(reader.format())) {
        QSvgRenderer renderer(bytes);
        return drawSvg(renderer, bound);
    }
    if (BoundedImage read = readRaster(reader, bound); !read.image.isNull()) return read;
    return decodeWebP(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(), bound);
}

}  // namespace pelorin
