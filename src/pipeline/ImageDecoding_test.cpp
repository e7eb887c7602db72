/*
 * Builds one small image of each raster kind with real encoders, then checks that the decoder
 * gives the exact pixel size for whole bytes and nothing for bytes that are cut short or claimed
 * as another kind. The PNG and GIF are written first because the two WebP files are converted from
 * them. SVG and the extension lookup are checked last, without files.
 */
#include "pipeline/ImageDecoding.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "pipeline/EngineTesting.h"
#include "pipeline/ImageFixtures.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using Kind = ImageDecoding::Kind;

TEST(ImageDecoding, WholeImagesGiveTheirSizeAndCutOrForeignBytesNothing) {
    pelorin::testing::TempFolder tempFolder("pelorin-image-decoding");
    const fs::path& folder = tempFolder.path();
    fs::create_directories(folder);
    ASSERT_TRUE(testing::writePNG(folder / "a.png", 33, 21, true));
    ASSERT_TRUE(testing::writeJPEG(folder / "a.jpg", 40, 24, true));
    const std::string gif = testing::gifBytes(30, 20, 2);
    testing::writeAll(folder / "a.gif", gif);
    // The WebP files take their size from their sources, so the still one must be 33 x 21 and the
    // animated one 30 x 20.
    ASSERT_EQ(testing::runTool("/usr/bin/cwebp",
                               {"-quiet", (folder / "a.png").string(), "-o", (folder / "a.webp").string()})
                  .terminationStatus,
              0);
    ASSERT_EQ(testing::runTool("/usr/bin/gif2webp",
                               {"-quiet", (folder / "a.gif").string(), "-o", (folder / "anim.webp").string()})
                  .terminationStatus,
              0);

    struct Case {
        const char* file;
        Kind kind;
        ImageDecoding::PixelSize size;
    };
    for (const Case& c : {Case{"a.png", Kind::png, {33, 21}}, Case{"a.jpg", Kind::jpeg, {40, 24}},
                          Case{"a.gif", Kind::gif, {30, 20}}, Case{"a.webp", Kind::webp, {33, 21}},
                          Case{"anim.webp", Kind::webp, {30, 20}}}) {
        SCOPED_TRACE(c.file);
        const std::string bytes = testing::readAll(folder / c.file);
        EXPECT_EQ(ImageDecoding::decodedSize(bytes, c.kind), std::optional<ImageDecoding::PixelSize>(c.size));
        // The first three quarters still hold the header with the right size, so this passes only
        // if the image data is read to its end.
        EXPECT_EQ(ImageDecoding::decodedSize(bytes.substr(0, bytes.size() * 3 / 4), c.kind), std::nullopt)
            << "cut short";
        EXPECT_EQ(ImageDecoding::decodedSize(bytes, c.kind == Kind::png ? Kind::jpeg : Kind::png),
                  std::nullopt)
            << "another kind";
        // The pointer is moved past the dot: for "a.png" the dot is at 1, so the text from 2 on is
        // "png" and the path becomes "/x/Upper.png".
        EXPECT_EQ(ImageDecoding::kindForPath(std::string("/x/Upper.") +
                                             (c.file + std::string(c.file).find('.') + 1)),
                  c.kind);
    }
    EXPECT_TRUE(ImageDecoding::decodedSize(testing::svgText(), Kind::svg));
    EXPECT_FALSE(ImageDecoding::decodedSize("<html></html>", Kind::svg));
    EXPECT_FALSE(ImageDecoding::decodedSize("", Kind::svg));
    EXPECT_EQ(ImageDecoding::kindForPath("/x/a.JPEG"), Kind::jpeg);
    EXPECT_EQ(ImageDecoding::kindForPath("/x/a.txt"), std::nullopt);
}

}  // namespace
}  // namespace pelorin
