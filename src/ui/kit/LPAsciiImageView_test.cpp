/*
 * Checks the view in two steps: first the placement arithmetic alone, with no widget, then the
 * rendered pixels under the light and dark palettes. The palette is shared by the whole process,
 * so the pixel test puts back the one it found.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include "ui/kit/LPAsciiImageView.h"
#include "ui/kit/Palette.h"
#include "ui/kit/testing/WidgetPixels.h"

namespace pelorin {
namespace {

using testing::isClear;
using testing::pixelAt;
using testing::renderWidget;

// Larger images shrink to fit with their aspect kept; smaller ones keep
// their size; either way centred.
TEST(LPAsciiImageViewTest, ImagesShrinkToFitAndNeverGrow) {
    // Each row is a view size, an image size and the expected rectangle. The last image is
    // narrower than the view but too tall: at r = 1.5 full width would need a height of 66.7, so
    // the height rules and it becomes 75 by 50, starting at x = 12.5.
    struct Case {
        QSizeF bounds, image;
        QRectF drawn;
    } cases[] = {
        {{100, 50}, {200, 50}, {0, 12.5, 100, 25}},
        {{100, 50}, {20, 20}, {40, 15, 20, 20}},
        {{100, 50}, {50, 200}, {43.75, 0, 12.5, 50}},
        {{100, 50}, {100, 50}, {0, 0, 100, 50}},
        {{100, 50}, {120, 40}, {0, 8.333333, 100, 33.333333}},
        {{100, 50}, {90, 60}, {12.5, 0, 75, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.image.width()) + "x" + ::testing::PrintToString(c.image.height()));
        const QRectF drawn = LPAsciiImageView::drawnRect(c.bounds, c.image);
        // The thirds are written to six decimals, so the comparison needs a tolerance.
        EXPECT_NEAR(drawn.x(), c.drawn.x(), 1e-4);
        EXPECT_NEAR(drawn.y(), c.drawn.y(), 1e-4);
        EXPECT_NEAR(drawn.width(), c.drawn.width(), 1e-4);
        EXPECT_NEAR(drawn.height(), c.drawn.height(), 1e-4);
    }
}

// Only the image's opaque pixels take the label colour; its clear parts
// and the view around it stay clear.
TEST(LPAsciiImageViewTest, TintsOnlyTheOpaquePixels) {
    const Palette saved = Palette::current();
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        Palette::Inputs inputs;
        inputs.useDarkMode = dark;
        // Must come before the rendering, since the view reads the current palette as it paints.
        Palette::setCurrent(Palette::build(inputs));
        QImage art(20, 20, QImage::Format_ARGB32);
        art.fill(Qt::transparent);
        {
            QPainter p(&art);
            p.fillRect(QRect(5, 5, 10, 10), QColor(200, 30, 30));
        }
        LPAsciiImageView view;
        view.setImage(art);
        view.resize(40, 40);
        const QImage shown = renderWidget(view);
        // The 20-point image sits centred in 40, from 10 to 30, and its opaque square from 15 to
        // 25. So 20 falls in the square, 12 in the clear margin and 2 outside the image.
        EXPECT_EQ(pixelAt(shown, 20, 20), Palette::current().primaryLabelColor);
        EXPECT_EQ(pixelAt(shown, 12, 12).alpha(), 0) << "the image's clear margin";
        EXPECT_EQ(pixelAt(shown, 2, 2).alpha(), 0) << "outside the image";

        // A view never given an image must paint nothing at all.
        LPAsciiImageView empty;
        empty.resize(40, 40);
        EXPECT_TRUE(isClear(renderWidget(empty)));
    }
    Palette::setCurrent(saved);
}

}  // namespace
}  // namespace pelorin
