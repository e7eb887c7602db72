/*
 * Checks the two static functions of MainMenu that give their answer from their arguments alone,
 * so no menu, window or application object is made. The item states are checked through a table of
 * commands and facts, the feedback address by comparing whole strings.
 */
#include "ui/window/MainMenu.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

using C = MainMenu::Command;

TEST(MainMenuTest, TitlesAndEnabledStatesFollowTheWindowsState) {
    // The five flags are told apart by position only, in the order Facts declares them; swapping
    // two still compiles.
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
    // Update checks are possible here because Facts starts with that flag false, which would
    // disable the update item even with a handler.
    const MainMenu::Facts plain = facts(false, false, false, false, true);
    // A missing handler disables an item but does not stop its title from following the facts, as
    // the last row shows.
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
        // Every row passes "Built" as the title, so getting "Built" back means the title was kept.
        // The comparison covers title and enabled state together.
        EXPECT_EQ(MainMenu::validate(c.command, "Built", c.hasHandler, c.facts), c.expected);
    }
}

TEST(MainMenuTest, TheFeedbackMailNamesTheBuildAndEncodesItsFields) {
    // The spaces become %20, while the recipient's @ and the parentheses of the subject stay as
    // they are.
    EXPECT_EQ(MainMenu::feedbackMailURL("feedback@example.org", "37000"),
              "mailto:feedback@example.org?SUBJECT=Pelorin%20Feedback%20(Build%2037000)");
    // A build text cannot add fields of its own.
    EXPECT_EQ(MainMenu::feedbackMailURL("a b@example.org", "1&cc=x"),
              "mailto:a%20b@example.org?SUBJECT=Pelorin%20Feedback%20(Build%201%26cc%3Dx)");
}

}  // namespace
}  // namespace pelorin
