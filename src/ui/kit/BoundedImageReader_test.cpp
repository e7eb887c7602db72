/*
 * Checks picture reading on files made as the tests run, plus one stored animation. The helpers
 * put SVG text, pictures saved by Qt or WebP data into a temporary folder and return the path to
 * read. The tests compare the returned size and the picture's own size with worked-out values,
 * check the pixel cap under a lowered Qt allocation limit, and feed in files that are no pictures,
 * which must give a null image and an invalid size.
 */
#include "ui/kit/BoundedImageReader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <webp/encode.h>

#include <fstream>
#include <string>
#include <tuple>

#include "BuildPaths.h"
#include "platform/testing/TempFolder.h"

namespace pelorin::testing {
namespace {

// An SVG that declares a size of its own and fills its view box with red.
std::string svg(int width, int height) {
    // With the default preserveAspectRatio the square view box would be centred and leave
    // transparent margins in a wide picture; stretched, the red covers it all.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\" viewBox=\"0 0 40 40\" preserveAspectRatio=\"none\">" +
           "<rect width=\"40\" height=\"40\" fill=\"#ff0000\"/></svg>";
}

class BoundedImageReaderTest : public ::testing::Test {
  protected:
    TempFolder folder{"bounded-image"};

    QString write(const char* name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return at(name);
    }
    QString picture(const char* name, QSize size, const char* format) {
        QImage pixels(size, QImage::Format_RGB32);
        pixels.fill(Qt::red);
        EXPECT_TRUE(pixels.save(at(name), format));
        return at(name);
    }
    QString webp(const char* name, QSize size) {
        QImage pixels(size, QImage::Format_RGBA8888);
        pixels.fill(Qt::red);
        uint8_t* encoded = nullptr;
        // The image's RGBA8888 byte order is what the encoder expects, and bytesPerLine gives it
        // the row stride. At quality 50 the result is lossy, so its colours only come near the
        // original.
        const size_t length = WebPEncodeRGBA(pixels.constBits(), size.width(), size.height(),
                                             static_cast<int>(pixels.bytesPerLine()), 50, &encoded);
        EXPECT_GT(length, 0u);
        std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(encoded),
                                                             static_cast<std::streamsize>(length));
        WebPFree(encoded);
        return at(name);
    }
    QString at(const char* name) { return QString::fromStdString((folder / name).string()); }
};

TEST_F(BoundedImageReaderTest, PicturesAreReadNoLargerThanTheBoundKeepingTheirAspect) {
    // Expected sizes follow from the smaller of the two side ratios: 20000 square in 300 by 200
    // scales by 0.01 to 200 by 200, and the 40 by 30 animation in 20 by 20 scales by one half to
    // 20 by 15. A picture that already fits the bound keeps its size.
    struct Case {
        const char* label;
        QString path;
        QSize bound;
        QSize image;
        QSize full;
    } cases[] = {
        {"an SVG that declares 20000 square, for a thumbnail", write("huge.svg", svg(20000, 20000)),
         QSize(300, 200), QSize(200, 200), QSize(20000, 20000)},
        {"a wide SVG", write("wide.svg", svg(40000, 10000)), QSize(1000, 1000), QSize(1000, 250),
         QSize(40000, 10000)},
        {"a small SVG is not enlarged", write("small.svg", svg(16, 12)), QSize(1000, 1000), QSize(16, 12),
         QSize(16, 12)},
        {"an SVG by its content, whatever its name", write("drawing.png", svg(20000, 10000)), QSize(64, 64),
         QSize(64, 32), QSize(20000, 10000)},
        {"PNG", picture("photo.png", QSize(1500, 1000), "PNG"), QSize(300, 300), QSize(300, 200),
         QSize(1500, 1000)},
        {"JPEG", picture("photo.jpg", QSize(1500, 1000), "JPEG"), QSize(300, 300), QSize(300, 200),
         QSize(1500, 1000)},
        {"WebP", webp("photo.webp", QSize(2000, 1500)), QSize(400, 400), QSize(400, 300), QSize(2000, 1500)},
        {"a small WebP", webp("icon.webp", QSize(20, 10)), QSize(400, 400), QSize(20, 10), QSize(20, 10)},
        // Two frames, red then blue: the first is shown.
        {"an animated WebP", PELORIN_TESTDATA_DIR "/ui/images/animated.webp", QSize(400, 400), QSize(40, 30),
         QSize(40, 30)},
        {"an animated WebP, bounded", PELORIN_TESTDATA_DIR "/ui/images/animated.webp", QSize(20, 20),
         QSize(20, 15), QSize(40, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const BoundedImage read = BoundedImageReader::read(c.path, c.bound);
        EXPECT_EQ(read.image.size(), c.image);
        EXPECT_EQ(read.fullSize, c.full);
        if (!read.image.isNull()) {
            // Drawn, not only allocated (lossy red is near red).
            const QColor middle = read.image.pixelColor(read.image.width() / 2, read.image.height() / 2);
            EXPECT_GT(middle.red(), 230);
            EXPECT_LT(middle.green() + middle.blue(), 30);
        }
    }
}

TEST_F(BoundedImageReaderTest, WithoutABoundAPictureKeepsToThePixelLimitOfRasterImages) {
    // The limit follows Qt's for raster images: a small one keeps the test
    // quick.
    struct Limit {
        // Read by the member initialiser, before the constructor body sets the new limit; the
        // destructor puts it back even when an ASSERT leaves the test early.
        int previous = QImageReader::allocationLimit();
        explicit Limit(int megabytes) { QImageReader::setAllocationLimit(megabytes); }
        ~Limit() { QImageReader::setAllocationLimit(previous); }
    } small(8);
    const qint64 limit = BoundedImageReader::maximumPixels();
    EXPECT_EQ(limit, 8 * 1024 * 1024 / 4);
    // The square shrinks to 1448 by 1448, 2096704 pixels under a cap of 2097152; the strip to
    // 144815 by 14, its height cut from 14.48.
    for (const auto& [name, width, height] :
         {std::tuple{"square.svg", 20000, 20000}, std::tuple{"strip.svg", 1000000, 100}}) {
        SCOPED_TRACE(name);
        const BoundedImage read = BoundedImageReader::read(write(name, svg(width, height)));
        ASSERT_FALSE(read.image.isNull());
        EXPECT_LE(qint64(read.image.width()) * read.image.height(), limit);
        // Rounding both sides down loses some pixels, about three per cent for the strip, so only
        // nine tenths is asked for.
        EXPECT_GT(qint64(read.image.width()) * read.image.height(), limit * 9 / 10);
        // The aspect kept, but for rounding to whole pixels.
        const double aspect = double(read.image.width()) / read.image.height() / (double(width) / height);
        EXPECT_NEAR(aspect, 1.0, 1.0 / read.image.height() + 1.0 / read.image.width());
        EXPECT_EQ(read.fullSize, QSize(width, height));
    }
    // The same bytes given in memory (a picture written into a page).
    const BoundedImage fromData = BoundedImageReader::fromData(QByteArray::fromStdString(svg(20000, 20000)));
    EXPECT_LE(qint64(fromData.image.width()) * fromData.image.height(), limit);
    EXPECT_EQ(BoundedImageReader::fromData(QByteArray::fromStdString(svg(20000, 20000)), QSize(64, 64)).image.size(),
              QSize(64, 64));
}

TEST_F(BoundedImageReaderTest, WhatIsNoPictureReadsAsNothingAndAPipeIsNotWaitedOn) {
    // Named like an SVG so that a choice by suffix alone would open it, and opening a pipe that
    // has no writer blocks.
    const std::string fifo = (folder / "pipe.svg").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // These fail at different points: the pipe and the missing file are no regular files, the
    // broken SVG makes an invalid renderer, and the text and the empty file are under the twelve
    // bytes asked for before WebP is tried.
    for (const QString& path : {write("notes.txt", "just words\n"), write("broken.svg", "<svg"),
                                write("empty.png", ""), QString::fromStdString(fifo), at("missing.png")}) {
        SCOPED_TRACE(path.toStdString());
        const BoundedImage read = BoundedImageReader::read(path, QSize(100, 100));
        EXPECT_TRUE(read.image.isNull());
        EXPECT_FALSE(read.fullSize.isValid());
    }
}

}  // namespace
}  // namespace pelorin::testing
