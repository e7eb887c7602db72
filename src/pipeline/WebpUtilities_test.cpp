#include "pipeline/WebpUtilities.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "pipeline/EngineTesting.h"
#include "pipeline/ImageFixtures.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

TEST(WebpUtilities, SizesAnimationAndPixels) {
    pelorin::testing::TempFolder tempFolder("pelorin-webp-utilities");
    const fs::path& folder = tempFolder.path();
    fs::create_directories(folder);
    ASSERT_TRUE(testing::writePNG(folder / "alpha.png", 30, 20, true));
    ASSERT_TRUE(testing::writePNG(folder / "opaque.png", 30, 20, false));
    testing::writeAll(folder / "anim.gif", testing::gifBytes(26, 18, 3));
    const std::string alpha = (folder / "alpha.webp").string(), opaque = (folder / "opaque.webp").string(),
                      anim = (folder / "anim.webp").string();
    ASSERT_EQ(testing::runTool("/usr/bin/cwebp", {"-quiet", (folder / "alpha.png").string(), "-o", alpha})
                  .terminationStatus,
              0);
    ASSERT_EQ(testing::runTool("/usr/bin/cwebp", {"-quiet", (folder / "opaque.png").string(), "-o", opaque})
                  .terminationStatus,
              0);
    ASSERT_EQ(testing::runTool("/usr/bin/gif2webp", {"-quiet", (folder / "anim.gif").string(), "-o", anim})
                  .terminationStatus,
              0);

    auto size = WebpUtilities::dimensionsOfWebpImage(alpha);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 30);
    EXPECT_EQ(size->height, 20);
    EXPECT_FALSE(WebpUtilities::isWebpImageAnimated(alpha));
    EXPECT_TRUE(WebpUtilities::isWebpImageAnimated(anim));
    EXPECT_EQ(WebpUtilities::dimensionsOfWebpImage(anim)->width, 26);
    EXPECT_EQ(WebpUtilities::bitmapFromWebpImage(alpha)->bytesPerPixel, 4);
    auto plain = WebpUtilities::bitmapFromWebpImage(opaque);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->bytesPerPixel, 3);
    EXPECT_EQ(plain->pixels.size(), 30u * 20u * 3u);
    auto first = WebpUtilities::bitmapFromWebpImage(anim);
    ASSERT_TRUE(first);
    EXPECT_GT(first->width, 0);

    for (const std::string& other : {(folder / "alpha.png").string(), (folder / "missing.webp").string()}) {
        EXPECT_FALSE(WebpUtilities::dimensionsOfWebpImage(other));
        EXPECT_FALSE(WebpUtilities::isWebpImageAnimated(other));
        EXPECT_FALSE(WebpUtilities::bitmapFromWebpImage(other));
    }
    EXPECT_FALSE(WebpUtilities::isWebpImageDataAnimated(""));
}

}  // namespace
}  // namespace pelorin
