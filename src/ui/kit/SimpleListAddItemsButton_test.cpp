/*
 * Checks the button's layout and colour rules without looking at pixels. Layout goes through the
 * static geometry(); colour is asked of real buttons, first with the main-window property set and
 * then with real windows taking the activation from each other.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "ui/kit/DrawnControl.h"
#include "ui/kit/Palette.h"
#include "ui/kit/SimpleListAddItemsButton.h"

namespace pelorin {
namespace {

TEST(SimpleListAddItemsButtonTest, ThePlusSitsAtOneEdgeAndTheTextBesideIt) {
    struct Case {
        bool plusOnLeft;
        QRectF plus, ring, text;
        Qt::Alignment alignment;
    } cases[] = {
        {true, {4, 6, 8, 8}, {1, 3, 14, 14}, {18, 3, 82, 15}, Qt::AlignLeft},
        {false, {88, 6, 8, 8}, {85, 3, 14, 14}, {0, 3, 82, 15}, Qt::AlignRight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plusOnLeft);
        const auto g = SimpleListAddItemsButton::geometry({100, 20}, 11, c.plusOnLeft);
        EXPECT_EQ(g.plus, c.plus);
        EXPECT_EQ(g.ring, c.ring);
        EXPECT_EQ(g.text, c.text);
        EXPECT_EQ(g.alignment, c.alignment);
    }
    // Odd heights round the plus and the text down the same way.
    const auto odd = SimpleListAddItemsButton::geometry({100, 21}, 11, true);
    // (21 - 8) / 2 = 6.5 becomes 7, while (21 - 15) / 2 is already 3.
    EXPECT_EQ(odd.plus.top(), 7);
    EXPECT_EQ(odd.text.top(), 3);
}

TEST(SimpleListAddItemsButtonTest, TheAccentShowsOnlyInTheMainWindowWhenNotPressed) {
    const Palette& p = Palette::current();
    struct Case {
        const char* state;
        bool mainWindow, enabled, pressed;
        QColor colour;
    } cases[] = {
        {"main window", true, true, false, p.accentColor},
        {"main window pressed", true, true, true, p.primaryLabelColor},
        {"other window", false, true, false, p.primaryLabelColor},
        {"other window pressed", false, true, true, p.primaryLabelColor},
        {"disabled", true, false, false, p.quaternaryLabelColor},
        {"disabled other window", false, false, false, p.quaternaryLabelColor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        QWidget holder;
        // The property is set on the parent, so these rows also check that the button finds it
        // there.
        holder.setProperty(DrawnControl::mainWindowProperty, c.mainWindow);
        auto* button = new SimpleListAddItemsButton("Add", &holder);
        button->resize(100, 20);
        button->setEnabled(c.enabled);
        // No release follows, so the button is still down when its colour is read.
        if (c.pressed) QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_EQ(button->colour(), c.colour);
    }
}

// Without the property, the window's activation decides.
TEST(SimpleListAddItemsButtonTest, FollowsTheWindowsActivation) {
    QWidget window;
    auto* button = new SimpleListAddItemsButton("Add", &window);
    window.show();
    window.activateWindow();
    // The window system grants activation some time after the request, so the colour can be read
    // only after this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(button->colour(), Palette::current().accentColor);
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(button->colour(), Palette::current().primaryLabelColor);
}

}  // namespace
}  // namespace pelorin
