/*
 * Checks where the button puts its image, that it draws nothing without one, and which colour it
 * takes in each state. Placement is read from imageRect() as numbers, while the other two tests
 * render the button and look at its pixels. The colour test swaps the process-wide palette and has
 * to put it back at the end.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>
#include <vector>

#include "ui/kit/FreestandingImageButton.h"
#include "ui/kit/Palette.h"
#include "ui/kit/testing/WidgetPixels.h"

namespace pelorin {
namespace {

using testing::isClear;
using testing::opaquePixelsAre;
using testing::renderWidget;

// A 16-point drawing in a 30 x 30 button, moved edge by edge. Each edge
// moves one axis only; later moves keep what earlier ones did on the other
// axis; unknown edges change nothing.
TEST(FreestandingImageButtonTest, AligningToEdgesMovesTheImageAlongOneAxis) {
    // The room left is 30 - 16 = 14, so an axis is at 0 (start), 14 (end) or 7 (centred). In the
    // last two cases the numbers 7 and -1 name no edge and are ignored.
    struct Case {
        std::vector<int> edges;
        QRectF expected;
    } cases[] = {
        {{}, {7, 7, 16, 16}},
        {{FreestandingImageButton::edgeRight}, {14, 7, 16, 16}},
        {{FreestandingImageButton::edgeLeft}, {0, 7, 16, 16}},
        {{FreestandingImageButton::edgeTop}, {7, 0, 16, 16}},
        {{FreestandingImageButton::edgeBottom}, {7, 14, 16, 16}},
        {{FreestandingImageButton::edgeRight, FreestandingImageButton::edgeTop}, {14, 0, 16, 16}},
        {{FreestandingImageButton::edgeRight, FreestandingImageButton::edgeLeft}, {0, 7, 16, 16}},
        {{FreestandingImageButton::edgeTop, 7}, {7, 0, 16, 16}},
        {{-1}, {7, 7, 16, 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.edges));
        // A new button for each case, since alignment adds up over calls and cannot be reset to
        // centred.
        FreestandingImageButton button;
        // The expected rectangles hold only while this image measures 16 x 16.
        button.setImage(KitImage::named("gear"));
        button.resize(30, 30);
        for (int edge : c.edges) button.alignImageToEdge(edge);
        EXPECT_EQ(button.imageRect(), c.expected);
    }
}

TEST(FreestandingImageButtonTest, WithoutAnImageNothingIsDrawn) {
    FreestandingImageButton button;
    button.resize(30, 30);
    // Aligning without an image is allowed: the placement is stored, but imageRect() stays empty.
    button.alignImageToEdge(FreestandingImageButton::edgeRight);
    EXPECT_TRUE(button.imageRect().isEmpty());
    EXPECT_TRUE(isClear(renderWidget(button)));
}

// The icon is one colour per state, the palette's, in both buttons and
// in both looks.
TEST(FreestandingImageButtonTest, TheIconTakesTheColourOfTheState) {
    // A copy, not a reference, because setCurrent() below replaces the current palette.
    const Palette saved = Palette::current();
    for (bool dark : {false, true}) {
        Palette::Inputs inputs;
        inputs.useDarkMode = dark;
        Palette::setCurrent(Palette::build(inputs));
        // Read after setCurrent(), so that the expected colours belong to the look of this round.
        const Palette& p = Palette::current();
        struct Case {
            const char* state;
            bool enabled;
            bool pressed;
            QColor colour;
        } cases[] = {
            {"normal", true, false, p.freestandingControlStrokeColor},
            {"pressed", true, true, p.freestandingControlStrokePressedColor},
            {"disabled", false, false, p.controlDisabledBorderColor},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.state) + (dark ? " dark" : " light"));
            FreestandingImageButton button;
            button.setImage(KitImage::named("gear"));
            button.resize(24, 24);
            button.setEnabled(c.enabled);
            // Pressed without a release, so the button is still down when it is rendered below.
            if (c.pressed) QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(12, 12));
            EXPECT_EQ(button.isDown(), c.pressed);
            EXPECT_TRUE(opaquePixelsAre(renderWidget(button), c.colour));
        }
    }
    // The checks above are EXPECTs, which do not leave the test when they fail, so the palette is
    // restored in that case too.
    Palette::setCurrent(saved);
}

}  // namespace
}  // namespace pelorin
