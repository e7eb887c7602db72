#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/kit/Palette.h"
#include "ui/kit/SimpleProgressBarView.h"
#include "ui/kit/testing/WidgetPixels.h"

namespace pelorin {
namespace {

using testing::pixelAt;
using testing::renderWidget;

TEST(SimpleProgressBarViewTest, PercentagesAreClampedAndTheBarNeverVanishes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double set, stored, width;  // width of a 200-point bar
    } cases[] = {
        {0.5, 0.5, 100},  {0.25, 0.25, 50}, {1.0, 1.0, 200},  {1.5, 1.0, 200}, {inf, 1.0, 200},
        {0.0, 0.0, 1},    {-0.2, 0.0, 1},   {nan, 0.0, 1},    {-inf, 0.0, 1},  {0.001, 0.001, 1},
        {0.999, 0.999, 199.8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        SimpleProgressBarView bar;
        bar.resize(200, 6);
        bar.setPercentage(c.set);
        EXPECT_DOUBLE_EQ(bar.percentage(), c.stored);
        EXPECT_DOUBLE_EQ(SimpleProgressBarView::barWidth(bar.percentage(), 200), c.width);
    }
}

// Half full: the left half is the accent colour, the right half the
// application's background; over 1 the whole bar is filled.
TEST(SimpleProgressBarViewTest, FillsFromTheLeftWithTheAccentColour) {
    const Palette& p = Palette::current();
    SimpleProgressBarView bar;
    bar.resize(100, 12);
    bar.setPercentage(0.5);
    QImage shown = renderWidget(bar);
    EXPECT_EQ(pixelAt(shown, 25, 6), p.accentColor);
    EXPECT_EQ(pixelAt(shown, 75, 6), p.appBackgroundColor);
    bar.setPercentage(1.5);
    shown = renderWidget(bar);
    EXPECT_EQ(pixelAt(shown, 75, 6), p.accentColor);
    EXPECT_EQ(pixelAt(shown, 92, 6), p.accentColor);
    // The rounded ends keep the fill inside: the corners stay clear.
    EXPECT_EQ(pixelAt(shown, 0, 0).alpha(), 0);
    EXPECT_EQ(pixelAt(shown, 99, 11).alpha(), 0);
}

// The bar follows its width: after growing, the same fraction covers the
// same share.
TEST(SimpleProgressBarViewTest, TheFillFollowsTheBarsWidth) {
    SimpleProgressBarView bar;
    bar.resize(100, 12);
    bar.setPercentage(0.5);
    bar.resize(300, 12);
    const QImage shown = renderWidget(bar);
    EXPECT_EQ(pixelAt(shown, 140, 6), Palette::current().accentColor);
    EXPECT_EQ(pixelAt(shown, 160, 6), Palette::current().appBackgroundColor);
}

}  // namespace
}  // namespace pelorin
