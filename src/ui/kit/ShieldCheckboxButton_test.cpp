/*
 * Drives the check box with simulated mouse events and direct setters, then reads back its state,
 * its signals and the pixels of a grabbed image. The fixture fixes what the colours depend on: it
 * installs a known palette and sets the main-window property, so the active window does not
 * matter. Each grab runs the paint, which also brings the layers' colours up to date before a test
 * reads them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "platform/testing/Eventually.h"
#include "ui/kit/DrawnControl.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ShieldCheckboxButton.h"

namespace pelorin {
namespace {

class ShieldCheckboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The current palette is shared by the whole program, so TearDown puts the old one back
        // for later tests.
        saved_ = Palette::current();
        Palette::setCurrent(Palette::build({}));
        box_.setAllowsMixedState(true);
        box_.setProperty(DrawnControl::mainWindowProperty, true);
    }
    void TearDown() override { Palette::setCurrent(saved_); }

    // Inside the shield, clear of the check mark.
    QColor shieldFill() { return box_.grab().toImage().pixelColor(10, 7); }
    // Whether a pixel of the check's area has `color` (the stroke is drawn
    // smooth: only some of its pixels are covered whole).
    bool checkShows(const QColor& color) {
        const QImage image = box_.grab().toImage();
        // QRect's right() and bottom() are the last pixels inside, hence the <= in the loops: a
        // frame of (4, 3, 13, 13) is searched from 4 to 16 across and 3 to 15 down. rgb() leaves
        // alpha out of the comparison.
        const QRect area = box_.checkLayer().frame.toAlignedRect();
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixelColor(x, y).rgb() == color.rgb()) return true;
        }
        return false;
    }

    Palette saved_;
    ShieldCheckboxButton box_;
};

TEST_F(ShieldCheckboxTest, ClickTurnsMixedAndOffOnAndOnOff) {
    for (auto [from, to] : {std::pair{-1, 1}, std::pair{0, 1}, std::pair{1, 0}}) {
        // Set before the spy exists, so that a toggled from this step is not counted with the
        // click's.
        box_.setState(from);
        // A binding hears each change, mixed to on included.
        QSignalSpy toggled(&box_, &QAbstractButton::toggled);
        QTest::mouseClick(&box_, Qt::LeftButton);
        EXPECT_EQ(box_.state(), to) << "from " << from;
        ASSERT_EQ(toggled.count(), 1) << "from " << from;
        EXPECT_EQ(toggled.at(0).at(0).toBool(), to == 1);
    }
}

// A click's change of colour fades in and ends in the new state's colours.
TEST_F(ShieldCheckboxTest, ClickedColoursSettleOnTheNewState) {
    // This grab is also the first paint, which gives the fade its off colours to start from.
    const QColor off = shieldFill();
    EXPECT_EQ(off.rgb(), Palette::current().controlBackgroundColor.rgb());
    QTest::mouseClick(&box_, Qt::LeftButton);
    // The fade advances by timer, so events must be processed between looks; one grab straight
    // after the click could catch a blend.
    ASSERT_TRUE(testing::eventually([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return shieldFill().rgb() == Palette::current().accentColor.rgb();
    }));
    QTest::mouseClick(&box_, Qt::LeftButton);
    ASSERT_TRUE(testing::eventually([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return shieldFill().rgb() == off.rgb();
    }));
}

TEST_F(ShieldCheckboxTest, MixedIsTakenOnlyWhenAllowedAndLeftBySetChecked) {
    box_.setState(1);
    box_.setAllowsMixedState(false);
    // The refused request must leave the box on, not turn it off.
    box_.setState(-1);
    EXPECT_EQ(box_.state(), 1);
    box_.setAllowsMixedState(true);
    box_.setState(-1);
    EXPECT_EQ(box_.state(), -1);
    // Mixed already has the checked flag false, so no toggle happens here; the base class still
    // calls checkStateSet, and that ends the mixed state.
    box_.setChecked(false);  // as a binding moves it
    EXPECT_EQ(box_.state(), 0);
}

TEST_F(ShieldCheckboxTest, PressDragOutAndReleaseOutsideChangesNothing) {
    box_.resize(20, 20);
    QSignalSpy clicked(&box_, &QAbstractButton::clicked);
    QTest::mousePress(&box_, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(box_.isDown());
    // The event carries the left button as held, because QAbstractButton follows a drag only while
    // that button is down. (40, 40) lies outside the 20 x 20 box.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 40), box_.mapToGlobal(QPointF(40, 40)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&box_, &move);
    EXPECT_FALSE(box_.isDown());
    QTest::mouseRelease(&box_, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(box_.state(), 0);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_FALSE(box_.isDown());
}

TEST_F(ShieldCheckboxTest, DisabledIgnoresClicksAndDisablingClearsThePress) {
    QTest::mousePress(&box_, Qt::LeftButton);
    ASSERT_TRUE(box_.isDown());
    // QAbstractButton lets go of the press when it is disabled, so no release is needed.
    box_.setEnabled(false);
    EXPECT_FALSE(box_.isDown());
    QTest::mouseClick(&box_, Qt::LeftButton);
    EXPECT_EQ(box_.state(), 0);
}

// The colours of each state, light and dark: the shield's fill, and the
// check's stroke where one shows.
TEST_F(ShieldCheckboxTest, DrawsEachStateInThePalettesColours) {
    for (bool dark : {false, true}) {
        const Palette p = Palette::build({.useDarkMode = dark});
        Palette::setCurrent(p);
        struct Row {
            const char* name;
            int state;
            bool down;
            bool main;
            bool enabled;
            QColor fill;
            QColor check;  // invalid: no check shows
        } rows[] = {
            {"off", 0, false, true, true, p.controlBackgroundColor, {}},
            {"off pressed", 0, true, true, true, p.controlBackgroundPressedColor, {}},
            {"off disabled", 0, false, true, false, p.controlDisabledBackgroundColor, {}},
            {"on", 1, false, true, true, p.accentColor, Qt::white},
            {"on pressed", 1, true, true, true, p.accentPressedColor, Qt::white},
            {"mixed: accent, no check", -1, false, true, true, p.accentColor, {}},
            {"on, window not main", 1, false, false, true, p.controlBackgroundColor, p.primaryLabelColor},
            {"on disabled", 1, false, true, false, p.controlDisabledBackgroundColor, p.quaternaryLabelColor},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (dark ? " (dark)" : " (light)"));
            // Enabled first, so that a disabled row does not carry over into the next, and
            // disabled last, since disabling clears a press. These setters bypass the mouse
            // handlers: no fade starts, and the first grab has the final colours.
            box_.setEnabled(true);
            box_.setState(row.state);
            box_.setDown(row.down);
            box_.setEnabled(row.enabled);
            box_.setProperty(DrawnControl::mainWindowProperty, row.main);
            EXPECT_EQ(shieldFill().rgb(), row.fill.rgb());
            // Where no check is expected the test looks for white, which would prove nothing on a
            // white fill, so such rows skip the search.
            if (row.check.isValid()) {
                EXPECT_TRUE(checkShows(row.check)) << "check";
            } else if (row.fill.rgb() != QColor(Qt::white).rgb()) {
                EXPECT_FALSE(checkShows(Qt::white)) << "check";
            }
            // Off keeps the shadow opacity of the look before it, so there is no fixed value to
            // expect. The others compare exactly, as nothing is being blended.
            if (row.state != 0) {
                EXPECT_EQ(box_.checkLayer().checkmarkShadowLayer().opacity, row.main && row.enabled ? 0.15 : 0.0)
                    << "shadow";
            }
        }
    }
}

}  // namespace
}  // namespace pelorin
