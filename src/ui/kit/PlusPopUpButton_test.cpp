/*
 * Renders the button in each state and samples single pixels on the plus, on the ring and outside
 * it, comparing them with the palette's colours.
 */
#include <gtest/gtest.h>

#include <QMenu>

#include "ui/kit/Palette.h"
#include "ui/kit/PlusPopUpButton.h"
#include "ui/kit/testing/WidgetPixels.h"

namespace pelorin {
namespace {

using testing::pixelAt;
using testing::renderWidget;

// A 30-point button: the plus spans 7...23 and crosses at 15; the ring
// runs along the edge. Lines are a point wide: drawn at twice the scale,
// whole pixels show them.
TEST(PlusPopUpButtonTest, ShowsThePlusAndARingOnlyWhenBordered) {
    const Palette& p = Palette::current();
    struct Case {
        const char* state;
        bool bordered, enabled, pressed;
        QColor colour;
    } cases[] = {
        {"bordered", true, true, false, p.freestandingControlStrokeColor},
        {"pressed", true, true, true, p.freestandingControlStrokePressedColor},
        {"disabled", true, false, false, p.controlDisabledBorderColor},
        {"borderless", false, true, false, p.freestandingControlStrokeColor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // Declared before the button, which does not own its menu, so that it outlives it.
        QMenu menu;
        menu.addAction("Add Folder");
        PlusPopUpButton button;
        button.setMenu(&menu);
        button.resize(30, 30);
        button.setBordered(c.bordered);
        button.setEnabled(c.enabled);
        // Sets the pressed look without a click, so no menu opens and blocks the test.
        button.setDown(c.pressed);
        EXPECT_EQ(button.strokeColor(), c.colour);
        // A line centred on 15 covers 14.5 to 15.5. At twice the scale that is two whole pixels,
        // so the samples are free of antialiasing.
        const QImage shown = renderWidget(button, 2);
        EXPECT_EQ(pixelAt(shown, 10, 14.5), c.colour) << "the plus's bar";
        EXPECT_EQ(pixelAt(shown, 14.5, 20), c.colour) << "the plus's upright";
        const QColor ring = pixelAt(shown, 0.5, 15);
        if (c.bordered) {
            EXPECT_EQ(ring, c.colour);
        } else {
            EXPECT_EQ(ring.alpha(), 0);
        }
        // The corner lies about 19.8 from the centre, beyond the radius of 15.
        EXPECT_EQ(pixelAt(shown, 1, 1).alpha(), 0) << "outside the circle";
    }
}

}  // namespace
}  // namespace pelorin
