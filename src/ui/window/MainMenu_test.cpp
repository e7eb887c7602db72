#include "ui/window/MainMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace pelorin {
namespace {

using C = MainMenu::Command;

TEST(MainMenuTest, TitlesAndEnabledStatesFollowTheWindowsState) {
    auto facts = [](bool collapsed, bool splash, bool animating, bool paused, bool canCheck) {
        MainMenu::Facts f;
        f.projectsSidebarCollapsed = collapsed;
        f.splashVisible = splash;
        f.splashAnimating = animating;
        f.fileWatchingPaused = paused;
        f.canCheckForUpdates = canCheck;
        return f;
    };
    struct Case {
        const char* what;
        C command;
        bool hasHandler;
        MainMenu::Facts facts;
        MainMenu::ItemState expected;
    };
    const MainMenu::Facts plain = facts(false, false, false, false, true);
    const Case cases[] = {
        {"pause while watching", C::pauseAllFileWatching, true, plain, {"Pause All File-Watching", true}},
        {"pause while paused", C::pauseAllFileWatching, true, facts(false, false, false, true, true),
         {"Resume All File-Watching", true}},
        {"sidebar shown", C::toggleProjectsSidebar, true, plain, {"Hide Projects Sidebar", true}},
        {"sidebar collapsed", C::toggleProjectsSidebar, true, facts(true, false, false, false, true),
         {"Show Projects Sidebar", true}},
        {"splash hidden", C::toggleSplashScreen, true, plain, {"Show Splash Screen", true}},
        {"splash shown", C::toggleSplashScreen, true, facts(false, true, false, false, true),
         {"Hide Splash Screen", true}},
        {"splash fading", C::toggleSplashScreen, true, facts(false, true, true, false, true),
         {"Hide Splash Screen", false}},
        {"updates can be checked", C::checkForUpdates, true, plain, {"Built", true}},
        {"updates cannot be checked", C::checkForUpdates, true, facts(false, false, false, false, false),
         {"Built", false}},
        {"update check without a handler", C::checkForUpdates, false, plain, {"Built", false}},
        {"a command nothing performs", C::openAboutWindow, false, plain, {"Built", false}},
        {"an ordinary command", C::refreshAllProjectsAndFrameworks, true, plain, {"Built", true}},
        {"pause without a handler keeps its title", C::pauseAllFileWatching, false,
         facts(false, false, false, true, true), {"Resume All File-Watching", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MainMenu::validate(c.command, "Built", c.hasHandler, c.facts), c.expected);
    }
}

TEST(MainMenuTest, TheFeedbackMailNamesTheBuildAndEncodesItsFields) {
    EXPECT_EQ(MainMenu::feedbackMailURL("feedback@example.org", "37000"),
              "mailto:feedback@example.org?SUBJECT=Pelorin%20Feedback%20(Build%2037000)");
    // A build text cannot add fields of its own.
    EXPECT_EQ(MainMenu::feedbackMailURL("a b@example.org", "1&cc=x"),
              "mailto:a%20b@example.org?SUBJECT=Pelorin%20Feedback%20(Build%201%26cc%3Dx)");
}

// The menu bar and the tray menu over handlers that record what ran.
class MainMenuBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainMenu::Handlers handlers{
            {C::pauseAllFileWatching, [this] { paused_ = !paused_; }},
            {C::toggleProjectsSidebar, [this] { collapsed_ = !collapsed_; }},
            {C::showLogView, [this] { ran_.push_back("log"); }},
        };
        menu_ = std::make_unique<MainMenu>(std::move(handlers), [this] {
            MainMenu::Facts f;
            f.fileWatchingPaused = paused_;
            f.projectsSidebarCollapsed = collapsed_;
            return f;
        });
        menu_->fillMenuBar(bar_);
    }

    QStringList titles(C command) {
        QStringList found;
        for (QAction* a : menu_->actions(command)) found << a->text();
        found.sort();
        return found;
    }
    static void open(QMenu* menu) { emit menu->aboutToShow(); }

    bool paused_ = false;
    bool collapsed_ = false;
    std::vector<std::string> ran_;
    QMenuBar bar_;
    std::unique_ptr<MainMenu> menu_;
};

TEST_F(MainMenuBarTest, ThePauseItemOfEveryMenuFollowsThePauseWhenItsMenuOpens) {
    QMenu* tray = menu_->trayMenu();
    ASSERT_EQ(menu_->actions(C::pauseAllFileWatching).size(), 2u);
    EXPECT_EQ(titles(C::pauseAllFileWatching), QStringList({"Pause All File-Watching", "Pause All File-Watching"}));

    // Chosen from the tray: the menu bar's item says so when its menu opens.
    tray->findChild<QAction*>("statusBarMenuPauseFileWatchingMenuItem")->trigger();
    EXPECT_TRUE(paused_);
    open(bar_.findChild<QMenu*>("fileMenu"));
    open(tray);
    EXPECT_EQ(titles(C::pauseAllFileWatching), QStringList({"Resume All File-Watching", "Resume All File-Watching"}));

    bar_.findChild<QAction*>("pauseAllFileWatchingMenuAction")->trigger();
    EXPECT_FALSE(paused_);
    menu_->validateAll();
    EXPECT_EQ(titles(C::pauseAllFileWatching), QStringList({"Pause All File-Watching", "Pause All File-Watching"}));
}

TEST_F(MainMenuBarTest, CommandsWithoutAHandlerAreDisabledUntilOneIsGiven) {
    QAction* about = bar_.findChild<QAction*>("openAboutWindow");
    ASSERT_NE(about, nullptr);
    EXPECT_FALSE(about->isEnabled());
    EXPECT_TRUE(bar_.findChild<QAction*>("showLogViewMenuAction")->isEnabled());
    // Every item of the bar is one of the commands, and only those with a
    // handler can be chosen.
    for (QAction* action : bar_.findChildren<QAction*>()) {
        if (action->isSeparator() || action->menu() || action->objectName().isEmpty()) continue;
        const bool handled = action->objectName() == "pauseAllFileWatchingMenuAction" ||
                             action->objectName() == "toggleProjectsSidebarMenuAction" ||
                             action->objectName() == "showLogViewMenuAction";
        EXPECT_EQ(action->isEnabled(), handled) << action->objectName().toStdString();
    }

    bool opened = false;
    menu_->setHandler(C::openAboutWindow, [&] { opened = true; });
    open(bar_.findChild<QMenu*>("applicationMenu"));
    ASSERT_TRUE(about->isEnabled());
    about->trigger();
    EXPECT_TRUE(opened);

    menu_->setHandler(C::openAboutWindow, nullptr);
    open(bar_.findChild<QMenu*>("applicationMenu"));
    EXPECT_FALSE(about->isEnabled());
}

TEST_F(MainMenuBarTest, TheSidebarItemIsTitledByTheSidebarsState) {
    QAction* toggle = bar_.findChild<QAction*>("toggleProjectsSidebarMenuAction");
    EXPECT_EQ(toggle->text(), "Hide Projects Sidebar");
    toggle->trigger();
    open(bar_.findChild<QMenu*>("viewMenu"));
    EXPECT_EQ(toggle->text(), "Show Projects Sidebar");
}

}  // namespace
}  // namespace pelorin
