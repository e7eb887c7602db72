#include "pipeline/WebpPreset.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(WebpPreset, AssignmentsKeepTheRangesConstructionDoesNotNeedTo) {
    WebpPreset p;
    EXPECT_EQ(p.deblockingFilterStrength(), 60);
    EXPECT_EQ(p.segments(), 4);
    EXPECT_TRUE(p.strongFiltering);
    EXPECT_EQ(p.alphaCompressionMethod, WebpAlphaCompressionMethod::lossless);
    EXPECT_EQ(p.alphaFilteringMethod, WebpAlphaFilteringMethod::fast);
    p.setSharpness(9);
    EXPECT_EQ(p.sharpness(), 7);
    p.setSegments(-3);
    EXPECT_EQ(p.segments(), 1);
    p.setSegments(0);
    EXPECT_EQ(p.segments(), 1);
    p.setAlphaQuality(101);
    EXPECT_EQ(p.alphaQuality(), 100);
    p.setCompressionMethod(-1);
    EXPECT_EQ(p.compressionMethod(), 0);
    p.setSpatialNoiseShaping(500);
    EXPECT_EQ(p.spatialNoiseShaping(), 100);
    p.setPartitionLimit(-8);
    EXPECT_EQ(p.partitionLimit(), 0);
    p.setDeblockingFilterStrength(101);
    EXPECT_EQ(p.deblockingFilterStrength(), 100);
    EXPECT_EQ(webpAlphaFilteringMethodFromRawValue(2), WebpAlphaFilteringMethod::best);
    EXPECT_EQ(webpAlphaFilteringMethodFromRawValue(3), std::nullopt);
    EXPECT_EQ(webpAlphaFilteringMethodFromRawValue(-1), std::nullopt);
}

}  // namespace
}  // namespace pelorin
