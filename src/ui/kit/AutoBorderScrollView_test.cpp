/*
 * Scrolls a real, shown view by setting its scroll bar and watches the border follow. The showing
 * flag and its signal change within the scroll call, so they are checked at once; the opacity
 * needs the event loop, so pixels are read only after settlesAt() has waited for the fade to end.
 */
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "ui/kit/AutoBorderScrollView.h"
#include "ui/kit/Palette.h"
#include "ui/kit/testing/WidgetPixels.h"

namespace pelorin {
namespace {

class AutoBorderScrollViewTest : public ::testing::Test {
protected:
    AutoBorderScrollViewTest() {
        auto* page = new QWidget;
        // Some 1700 points remain to scroll in a view 300 high, so none of the offsets used below
        // is clamped.
        page->setFixedSize(200, 2000);
        view_.setWidget(page);
        view_.resize(220, 300);
        view_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view_));
    }
    void scrollTo(int y) { view_.verticalScrollBar()->setValue(y); }
    bool settlesAt(double opacity) {
        // Exact comparison is enough, because a finished fade rests on its end value, 0 or 1.
        return QTest::qWaitFor([&] { return view_.topBorderOpacity() == opacity; }, 30000);
    }

    AutoBorderScrollView view_;
};

// Each crossing of the threshold starts one fade; scrolling on within the
// same range starts none.
TEST_F(AutoBorderScrollViewTest, TheLineFadesOncePerCrossing) {
    QSignalSpy changes(&view_, &AutoBorderScrollView::topBorderShowingChanged);
    struct Step {
        int y;
        bool showing;
        // Signals since the start of the test, not per step: 9 makes it 1, 40 and 300 leave it
        // there, 3 makes it 2 and 12 makes it 3.
        int changes;
    } steps[] = {
        {8, false, 0}, {9, true, 1}, {40, true, 1}, {300, true, 1},
        {3, false, 2}, {0, false, 2}, {8, false, 2}, {12, true, 3},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.y);
        scrollTo(s.y);
        EXPECT_EQ(view_.topBorderIsShowing(), s.showing);
        EXPECT_EQ(changes.count(), s.changes);
    }
    // The last step, 12, left the line fading in; a half-faded line would blend with what lies
    // under it and miss the exact colour.
    ASSERT_TRUE(settlesAt(1));
    const QImage shown = testing::renderWidget(view_);
    EXPECT_EQ(testing::pixelAt(shown, 50, 0), Palette::current().quaternaryLabelColor);
}

TEST_F(AutoBorderScrollViewTest, AThresholdOfZeroKeepsTheLineOff) {
    scrollTo(50);
    ASSERT_TRUE(view_.topBorderIsShowing());
    view_.setTopBorderThreshold(0);
    EXPECT_TRUE(view_.topBorderIsShowing()) << "until the next scroll";
    // The offset has to differ from 50, since a scroll bar reports only changed values and the new
    // threshold is tested on such a report.
    scrollTo(60);
    EXPECT_FALSE(view_.topBorderIsShowing());
    ASSERT_TRUE(settlesAt(0));
    scrollTo(500);
    EXPECT_FALSE(view_.topBorderIsShowing());
    EXPECT_TRUE(view_.showsBorder(8.5, 8));
    EXPECT_FALSE(view_.showsBorder(8, 8));
    EXPECT_FALSE(view_.showsBorder(100, -1));
}

TEST_F(AutoBorderScrollViewTest, ACustomColourReplacesThePalettesUntilCleared) {
    scrollTo(100);
    ASSERT_TRUE(settlesAt(1));
    view_.setCustomBorderColor(QColor(200, 40, 40));
    EXPECT_EQ(testing::pixelAt(testing::renderWidget(view_), 50, 0), QColor(200, 40, 40));
    view_.setCustomBorderColor(std::nullopt);
    EXPECT_EQ(testing::pixelAt(testing::renderWidget(view_), 50, 0), Palette::current().quaternaryLabelColor);
    // The line lies along the top only.
    EXPECT_NE(testing::pixelAt(testing::renderWidget(view_), 50, 1), Palette::current().quaternaryLabelColor);
}

}  // namespace
}  // namespace pelorin
