#include "ui/kit/HelpButton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "ui/kit/Palette.h"
#include "ui/kit/testing/WidgetPixels.h"

namespace pelorin {
namespace {

// Round in both looks: its corners are left clear, its edge is drawn in
// the secondary label colour around the control colour, a shade darker
// while pressed; and the keyboard reaches it.
TEST(HelpButtonTest, IsARoundButtonInThePalettesColoursThatTheKeyboardReaches) {
    HelpButton button;
    button.resize(button.sizeHint());
    EXPECT_EQ(button.sizeHint(), QSize(HelpButton::kDiameter, HelpButton::kDiameter));
    EXPECT_TRUE(button.focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(button.text(), "?");
    EXPECT_EQ(button.accessibleName(), "Help");
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const Palette p = Palette::build({.useDarkMode = dark});
        Palette::setCurrent(p);
        for (const bool down : {false, true}) {
            button.setDown(down);
            const QImage picture = testing::renderWidget(button);
            const double middle = HelpButton::kDiameter / 2.0;
            EXPECT_EQ(testing::pixelAt(picture, 0, 0).alpha(), 0) << "a corner";
            EXPECT_EQ(testing::pixelAt(picture, HelpButton::kDiameter - 1, HelpButton::kDiameter - 1).alpha(),
                      0);
            EXPECT_EQ(testing::pixelAt(picture, 4, middle - 4).rgb(),
                      (down ? p.controlBackgroundPressedColor : p.controlBackgroundColor).rgb());
            // The edge, smoothed: near the secondary label colour at the left.
            int nearest = 255 * 3;
            for (const double x : {0.0, 1.0}) {
                const QColor at = testing::pixelAt(picture, x, middle);
                const QColor edge = p.secondaryLabelColor;
                nearest =
                    std::min(nearest, std::abs(at.red() - edge.red()) + std::abs(at.green() - edge.green()) +
                                          std::abs(at.blue() - edge.blue()));
            }
            EXPECT_LE(nearest, 90) << "the edge";
        }
    }
}

}  // namespace
}  // namespace pelorin
