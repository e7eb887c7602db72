#include <gtest/gtest.h>

#include <QImage>

#include "ui/kit/KitImage.h"

namespace pelorin {
namespace {

TEST(KitImageTest, LoadsOurDrawingsByNameAndNothingElse) {
    const KitImage chevron = KitImage::named("chevron-button");
    ASSERT_FALSE(chevron.isNull());
    EXPECT_EQ(chevron.size(), QSizeF(7, 6));

    for (const char* name : {"no-such-drawing", "", "../icons/chevron-button"}) {
        SCOPED_TRACE(name);
        const KitImage missing = KitImage::named(name);
        EXPECT_TRUE(missing.isNull());
        EXPECT_TRUE(missing.size().isEmpty());
        EXPECT_TRUE(missing.stencil({7, 6}, Qt::red, 1).isNull());
    }
}

// A stencil keeps the drawing's shape and takes one colour: the chevron's
// stroke pixels are the colour, its empty corners stay clear, at either
// pixel ratio.
TEST(KitImageTest, StencilIsTheDrawingsShapeInOneColour) {
    const KitImage chevron = KitImage::named("chevron-button");
    for (qreal dpr : {1.0, 2.0}) {
        SCOPED_TRACE(dpr);
        const QColor colour(30, 140, 200);
        const QImage image = chevron.stencil({14, 12}, colour, dpr);
        ASSERT_EQ(image.size(), QSize(14, 12) * dpr);
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() < 255) continue;
                ++opaque;
                EXPECT_EQ(pixel.rgb(), colour.rgb());
            }
        }
        EXPECT_GT(opaque, 0);
        // Top corners and the bottom middle lie outside a downward chevron.
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        EXPECT_EQ(image.pixelColor(image.width() - 1, 0).alpha(), 0);
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() - 1).alpha(), 0);
    }
}

}  // namespace
}  // namespace pelorin
