/*
 * Builds the window over three plain widgets of known size and checks which pane shows, what is
 * remembered and how the window's frame changes. Since the panes' sizes are fixed, the expected
 * changes in the frame can be worked out exactly. Tests that look at geometry show the window and
 * process events after each step; the others ask the window for its active pane, which needs no
 * showing.
 */
#include "ui/preferences/PreferencesWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>

#include "platform/UserDefaults.h"
#include "platform/Value.h"

namespace pelorin {
namespace {

// The fixed size serves as both minimum and maximum, so the layout can neither shrink nor stretch
// the pane. The window that takes the widget deletes it.
QWidget* pane(const char* name, int width, int height) {
    auto* widget = new QWidget;
    widget->setObjectName(name);
    widget->setFixedSize(width, height);
    return widget;
}

// The panes are declared before the window because members are initialised in that order, and the
// window's constructor needs the pointers. They stay usable for as long as the window lives.
struct Window {
    explicit Window(UserDefaults& defaults)
        : general(pane("general", 500, 300)),
          browsers(pane("browsers", 560, 200)),
          notifications(pane("notifications", 600, 460)),
          window(defaults, general, browsers, notifications) {}
    QWidget* general;
    QWidget* browsers;
    QWidget* notifications;
    PreferencesWindow window;
};

TEST(PreferencesWindow, TheRememberedPaneShowsWhenTheWindowIsMade) {
    struct Case {
        const char* what;
        Value stored;
        const char* shown;  // null: none
        QString selected;
    };
    // Only an absent key falls back to General. A stored value that is unknown or not text leaves
    // the window without a pane and without a checked item.
    const std::vector<Case> cases{
        {"nothing remembered: the first", Value(), "general", "general"},
        {"the browsers pane", Value("browsers"), "browsers", "browsers"},
        {"an identifier that names no pane", Value("advanced"), nullptr, ""},
        {"not text", Value(std::int64_t{3}), nullptr, ""},
    };
    for (const Case& c : cases) {
        UserDefaults defaults;
        if (!c.stored.isNull()) defaults.set(PreferencesWindow::selectedPreferencePaneKey, c.stored);
        Window w(defaults);
        EXPECT_EQ(w.window.activePane() ? w.window.activePane()->objectName().toStdString() : std::string(),
                  c.shown ? std::string(c.shown) : std::string())
            << c.what;
        EXPECT_EQ(w.window.selectedItemIdentifier(), c.selected) << c.what;
    }
}

TEST(PreferencesWindow, SwitchingPanesKeepsTheTopEdgeAndTakesThePanesSize) {
    UserDefaults defaults;
    Window w(defaults);
    w.window.showWindow();
    QApplication::processEvents();
    w.window.toolbarItemAction("notifications");
    QApplication::processEvents();
    const QRect tall = w.window.geometry();
    // At least the pane's size, since the toolbar and the rule add to the height and a wide
    // toolbar could set the width.
    EXPECT_GE(tall.width(), 600);
    EXPECT_GE(tall.height(), 460);
    w.window.toolbarItemAction("browsers");
    QApplication::processEvents();
    const QRect shorter = w.window.geometry();
    EXPECT_EQ(shorter.top(), tall.top());
    EXPECT_EQ(shorter.left(), tall.left());
    // The toolbar and the rule are the same height for both panes and cancel out: 460 - 200 = 260
    // in height, 600 - 560 = 40 in width.
    EXPECT_EQ(tall.height() - shorter.height(), 260) << "the bottom edge moves by the difference";
    EXPECT_EQ(tall.width() - shorter.width(), 40);
    EXPECT_TRUE(w.browsers->isVisible());
    EXPECT_FALSE(w.notifications->isVisible());
    EXPECT_EQ(defaults.stringForKey(PreferencesWindow::selectedPreferencePaneKey), "browsers");

    // The same item again: the same frame, stored again.
    defaults.remove(PreferencesWindow::selectedPreferencePaneKey);
    // The key was removed just before, so finding "browsers" there again proves that picking the
    // current item still stores it.
    w.window.toolbarItemAction("browsers");
    QApplication::processEvents();
    EXPECT_EQ(w.window.geometry(), shorter);
    EXPECT_EQ(defaults.stringForKey(PreferencesWindow::selectedPreferencePaneKey), "browsers");
}

// A pane taller than the screen (the notifications' list on a small or
// scaled screen) is scrolled within a window that fits the screen's free
// area; a pane that grows while it shows leaves the window as it is.
TEST(PreferencesWindow, APaneTallerThanTheScreenScrollsAndNoPaneGrowsTheWindow) {
    UserDefaults defaults;
    Window w(defaults);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Measured from the screen in use, so that the pane is too tall on whatever screen the test
    // runs.
    w.notifications->setFixedSize(600, area.height() + 300);
    w.window.showWindow();
    QApplication::processEvents();
    w.window.toolbarItemAction("notifications");
    QApplication::processEvents();
    // The frame is compared, not just the geometry, because the title bar and borders must be on
    // the screen too.
    EXPECT_TRUE(area.contains(w.window.frameGeometry()))
        << w.window.frameGeometry().height() << " in " << area.height();
    auto* scroll = w.window.findChild<QScrollArea*>("preferencesScrollView");
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    // The viewport is what the scroll bar leaves over. Had the window not been widened by the bar,
    // it would be narrower than the pane's 600.
    EXPECT_GE(scroll->viewport()->width(), 600) << "the pane's whole width shows beside the scroll bar";

    w.window.toolbarItemAction("general");
    QApplication::processEvents();
    const QSize general = w.window.size();
    // The pane grows from 500 by 300 while it shows. The scroll area takes this up; the window is
    // resized only when a pane is picked or the window is first shown.
    w.general->setFixedSize(700, 450);
    QApplication::processEvents();
    EXPECT_EQ(w.window.size(), general);
}

TEST(PreferencesWindow, TheToolbarItemsPickThePanes) {
    UserDefaults defaults;
    Window w(defaults);
    auto* toolbar = w.window.findChild<QToolBar*>("toolbar");
    ASSERT_TRUE(toolbar);
    QStringList names;
    // The order is checked as well as the names, since the items are picked by index below.
    for (QAction* action : toolbar->actions()) names << action->objectName();
    EXPECT_EQ(names, (QStringList{"generalItem", "browsersItem", "notificationsItem"}));
    // trigger() emits the same signal as a click, so this runs through the connection made in the
    // constructor.
    toolbar->actions()[2]->trigger();
    EXPECT_EQ(w.window.activePane(), w.notifications);
    EXPECT_TRUE(toolbar->actions()[2]->isChecked());
    EXPECT_EQ(w.window.selectedItemIdentifier(), "notifications");
}

}  // namespace
}  // namespace pelorin
