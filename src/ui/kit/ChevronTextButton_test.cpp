/*
 * Checks the button's layout, drawing and colours. The layout is compared with rectangles worked
 * out by hand, the drawing by rendering the widget and looking for columns with ink, and the
 * colours by putting a real button into each state. The pixel tests use a button 80 wide, where a
 * 7 wide chevron begins at column 73.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "ui/kit/ChevronTextButton.h"
#include "ui/kit/Palette.h"
#include "ui/kit/testing/WidgetPixels.h"

namespace pelorin {
namespace {

using testing::renderWidget;

// The rightmost column with anything drawn in it, -1 for none.
int rightmostInk(const QImage& image, int fromX, int toX) {
    // Scans from the right, so the first column with ink is the answer; toX itself is not looked
    // at.
    for (int x = toX - 1; x >= fromX; --x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y).alpha() > 0) return x;
    return -1;
}

TEST(ChevronTextButtonTest, TheChevronSitsAtTheRightEdgeAndTheTextStopsBeforeIt) {
    const QSizeF chevron(7, 6);
    EXPECT_EQ(ChevronTextButton::chevronRect({120, 22}, chevron), QRectF(113, 8, 7, 6));
    // The top is (22 - 15) / 2 = 3.5 rounded up to 4, and the width is 120 - 7 - 5 = 108.
    EXPECT_EQ(ChevronTextButton::textRect({120, 22}, chevron), QRectF(0, 4, 108, 15));
    EXPECT_EQ(ChevronTextButton::textRect({60, 17}, chevron), QRectF(0, 1, 48, 15));

    // A title far too long for the button is cut short before the chevron.
    ChevronTextButton button("A very long title that cannot possibly fit in the button");
    button.resize(80, 22);
    const QImage shown = renderWidget(button);
    const int textEnd = rightmostInk(shown, 0, 73);
    EXPECT_GT(textEnd, 0);
    // 68 is where the text's area ends; the gap of 5 before the chevron stays empty.
    EXPECT_LE(textEnd, 80 - 7 - 5);
    EXPECT_GE(rightmostInk(shown, 73, 80), 73) << "the chevron";
}

TEST(ChevronTextButtonTest, AnEmptyTitleLeavesTheChevronAlone) {
    ChevronTextButton button("Choose");
    button.resize(80, 22);
    // The title is cleared after construction, so the test covers a button that had a text before.
    button.setText(QString());
    const QImage shown = renderWidget(button);
    EXPECT_EQ(rightmostInk(shown, 0, 73), -1);
    EXPECT_GE(rightmostInk(shown, 73, 80), 73);
    EXPECT_EQ(button.sizeHint().width(), 7 + 5);
}

TEST(ChevronTextButtonTest, ColoursFollowTheState) {
    const Palette& p = Palette::current();
    struct Case {
        const char* state;
        bool enabled, pressed;
        QColor text, chevron;
    } cases[] = {
        {"normal", true, false, p.primaryLabelColor, p.freestandingControlStrokeColor},
        {"pressed", true, true, p.accentColor, p.accentColor},
        {"disabled", false, false, p.quaternaryLabelColor, p.quaternaryLabelColor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        ChevronTextButton button("Choose");
        button.resize(80, 22);
        button.setEnabled(c.enabled);
        // There is no release, so the button is still down when its colours are read.
        if (c.pressed) QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_EQ(button.colours().text, c.text);
        EXPECT_EQ(button.colours().chevron, c.chevron);
    }
}

}  // namespace
}  // namespace pelorin
