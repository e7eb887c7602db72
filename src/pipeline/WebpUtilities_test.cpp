/*
 * Makes still and animated WebP files with the command-line tools cwebp and gif2webp, then checks
 * what isWebpImageDataAnimated() says about their bytes. The source images must be written before
 * the tools run, and both tools must be present under /usr/bin.
 */
#include "pipeline/WebpUtilities.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "pipeline/EngineTesting.h"
#include "pipeline/ImageFixtures.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

TEST(WebpUtilities, OnlyAnimatedWebpDataIsAnimated) {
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

    // A lossy WebP with transparency uses the extended header that also carries the animation
    // flag, so the alpha case shows that this header alone does not count as animation. The PNG
    // stands for data libwebp cannot parse.
    for (const auto& [file, animated] : {std::pair{alpha, false}, std::pair{opaque, false}, std::pair{anim, true},
                                         std::pair{(folder / "alpha.png").string(), false}}) {
        EXPECT_EQ(WebpUtilities::isWebpImageDataAnimated(testing::readAll(file)), animated) << file;
    }
    // Empty input returns false before libwebp is called.
    EXPECT_FALSE(WebpUtilities::isWebpImageDataAnimated(""));
}

}  // namespace
}  // namespace pelorin
