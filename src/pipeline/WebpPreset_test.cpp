/*
 * Pins the values a default-constructed preset starts with and the mapping from raw integers to
 * alpha filtering methods.
 */
#include "pipeline/WebpPreset.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(WebpPreset, ANewPresetsDefaultsAndTheAlphaFilteringRawValues) {
    WebpPreset p;
    EXPECT_EQ(p.deblockingFilterStrength, 60);
    EXPECT_EQ(p.segments, 4);
    EXPECT_TRUE(p.strongFiltering);
    EXPECT_EQ(p.alphaCompressionMethod, WebpAlphaCompressionMethod::lossless);
    EXPECT_EQ(p.alphaFilteringMethod, WebpAlphaFilteringMethod::fast);
    EXPECT_EQ(webpAlphaFilteringMethodFromRawValue(2), WebpAlphaFilteringMethod::best);
    // 3 and -1 give nullopt instead of being clamped to a nearby method.
    EXPECT_EQ(webpAlphaFilteringMethodFromRawValue(3), std::nullopt);
    EXPECT_EQ(webpAlphaFilteringMethodFromRawValue(-1), std::nullopt);
}

}  // namespace
}  // namespace pelorin
