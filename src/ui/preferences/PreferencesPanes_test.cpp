/*
 * Drives the General, Browsers and Notifications preference panes without a user and checks what
 * reaches the stored defaults. A test puts its starting values into its own UserDefaults, builds
 * the pane over them, works a control found by object name or calls the pane's action method, then
 * reads the defaults back. What the desktop can do is passed in as an Environment of flags and
 * callbacks, so both outcomes can be tried on one machine. The dark mode test goes further and
 * runs a fake settings portal, whose changes reach the pane through ApplicationLook.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QTableView>

#include <chrono>
#include <string>
#include <vector>

#include "app/UserNotifier.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "platform/testing/FakeDesktopPortal.h"
#include "platform/testing/LoopTesting.h"
#include "shared/DefaultsKeys.h"
#include "ui/kit/ApplicationLook.h"
#include "ui/preferences/BrowsersPrefPane.h"
#include "ui/preferences/GeneralPrefPane.h"
#include "ui/preferences/NotificationsPrefPane.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using Box = NotificationsPrefPane::Box;
using E = UserNotificationEvent;

// Looks a control up by object name, so renaming one in a pane fails here with the missing name
// printed. EXPECT is used because gtest's ASSERT macros return void and cannot stand in a function
// that returns a value.
template <typename T>
T* child(QWidget& pane, const char* name) {
    T* found = pane.findChild<T*>(name);
    EXPECT_TRUE(found) << name;
    return found;
}

TEST(GeneralPrefPane, PickingWhereTheApplicationShowsStoresOnlyAChange) {
    struct Case {
        const char* what;
        Value stored;
        int picked;
        Value after;
        bool broughtToFront;
    };
    // The stored modes are 0 for the window, 1 for the tray icon and 2 for both, and they equal
    // the combo box's row numbers. A null Value means that the key is absent.
    const std::vector<Case> cases{
        {"the mode in force (absent reads as both)", Value(), 2, Value(), false},
        {"the same mode again", Value(std::int64_t{0}), 0, Value(std::int64_t{0}), false},
        {"window to both", Value(std::int64_t{0}), 2, Value(std::int64_t{2}), false},
        {"tray icon to window", Value(std::int64_t{1}), 0, Value(std::int64_t{0}), false},
        {"to the tray icon: the window comes forward after", Value(std::int64_t{2}), 1, Value(std::int64_t{1}), true},
    };
    for (const Case& c : cases) {
        UserDefaults defaults;
        if (!c.stored.isNull()) defaults.set(GeneralPrefPane::interfaceModeKey, c.stored);
        int writes = 0;
        // Observed only after the starting value is set, so that the setup itself is not counted
        // as a write.
        auto observation = defaults.observe(GeneralPrefPane::interfaceModeKey,
                                            [&writes](const std::string&, const Value&) { ++writes; });
        bool front = false;
        GeneralPrefPane::Environment environment;
        environment.trayAvailable = true;
        environment.bringAppToFront = [&front] { front = true; };
        GeneralPrefPane pane(defaults, environment);
        // The pane must show the stored mode before anything is picked: row 2 when nothing is
        // stored, otherwise the stored number.
        EXPECT_EQ(child<QComboBox>(pane, "showAppInPopUpButton")->currentIndex(),
                  c.stored.isNull() ? 2 : static_cast<int>(*c.stored.toInteger()))
            << c.what;
        pane.showAppInChosen(c.picked);
        // The key counts as stored only when the persistent domain holds it. Otherwise a null
        // Value is compared, which is how the first case shows that picking the mode in force
        // leaves the key absent.
        EXPECT_EQ(defaults.persistentDomain().count(GeneralPrefPane::interfaceModeKey) ? defaults.objectForKey(GeneralPrefPane::interfaceModeKey) : Value(), c.after) << c.what;
        // Going from 0 to 2 gives one write; picking 0 over a stored 0 gives none.
        EXPECT_EQ(writes, c.after == c.stored ? 0 : 1) << c.what;
        // The window is brought forward from the event loop, not necessarily within
        // showAppInChosen(), so the loop has to run before the flag is read. The cases that expect
        // nothing run it for 10 ms, to give an unwanted call the chance to arrive.
        if (c.broughtToFront) {
            EXPECT_TRUE(testing::runLoopUntil([&] { return front; }, 10s)) << c.what;
        } else {
            testing::runLoopFor(10ms);
        }
        EXPECT_EQ(front, c.broughtToFront) << c.what;
    }
}

TEST(GeneralPrefPane, WhatTheDesktopCannotDoIsToldNotOffered) {
    UserDefaults defaults;
    GeneralPrefPane::Environment wayland;  // no tray, no grab, no active window
    GeneralPrefPane without(defaults, wayland);
    // isHidden() is asked instead of isVisible() because the pane itself is never shown, and a
    // child of an unshown parent is never visible.
    EXPECT_FALSE(without.findChild<QWidget*>("noTrayNote")->isHidden());
    EXPECT_FALSE(without.findChild<QWidget*>("pauseShortcutControl")->isEnabled());
    // Where the shortcut cannot be grabbed, the note has to name the command that pauses instead.
    EXPECT_NE(without.findChild<QLabel*>("pauseShortcutNote")->text().indexOf("pelorin watch pause"), -1);
    // Unlike the tray note, which exists and is merely hidden, these options are not created at
    // all.
    EXPECT_FALSE(without.findChild<QWidget*>("autoPauseOptions")) << "the pausing options are not offered";

    GeneralPrefPane::Environment x11{true, true, true};
    GeneralPrefPane with(defaults, x11);
    EXPECT_TRUE(with.findChild<QWidget*>("noTrayNote")->isHidden());
    EXPECT_TRUE(with.findChild<QWidget*>("pauseShortcutControl")->isEnabled());
    // Must hold before going on, since the next line dereferences a checkbox that belongs to these
    // options.
    ASSERT_TRUE(with.findChild<QWidget*>("autoPauseOptions"));
    with.findChild<QCheckBox*>("autoPauseOnTerminalCheckbox")->click();
    EXPECT_TRUE(defaults.boolForKey("autoPauseOnTerminal"));
}

TEST(GeneralPrefPane, ARecordedShortcutIsStoredAndRegisteredAndClearingRemovesIt) {
    UserDefaults defaults;
    int registrations = 0;
    GeneralPrefPane::Environment environment{true, true, true};
    environment.updateGlobalHotkey = [&registrations] { ++registrations; };
    GeneralPrefPane pane(defaults, environment);
    auto* recorder = child<QKeySequenceEdit>(pane, "pauseShortcutControl");
    EXPECT_TRUE(recorder->keySequence().isEmpty());

    recorder->setKeySequence(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P));
    // Called by hand so that the test need not wait for the recorder to decide that typing has
    // ended.
    pane.recordingEnded();
    EXPECT_EQ(GeneralPrefPane::storedShortcut(defaults), "Ctrl+Alt+P");
    EXPECT_EQ(registrations, 1);
    // Ending a recording without a change must leave the count at 1, so the pane has to compare
    // the new shortcut with the stored one.
    pane.recordingEnded();
    EXPECT_EQ(registrations, 1) << "the same shortcut is not registered again";

    // The recorder cleared: the shortcut goes, and its grab with it.
    recorder->clear();
    // recordingEnded() is not called this time: clearing the recorder must by itself remove the
    // key and call updateGlobalHotkey, which takes the count from 1 to 2.
    EXPECT_FALSE(defaults.hasKey(GeneralPrefPane::globalPauseShortcutKey));
    EXPECT_EQ(registrations, 2);

    // A stored value of another form shows as none.
    defaults.set(GeneralPrefPane::globalPauseShortcutKey, Value("Ctrl+P"));
    // A second pane is built because this checks how a stored value is read at construction. The
    // plain text "Ctrl+P" is not the form the pane stores, so the recorder stays empty.
    GeneralPrefPane again(defaults, environment);
    EXPECT_TRUE(child<QKeySequenceEdit>(again, "pauseShortcutControl")->keySequence().isEmpty());
}

// The pane follows the desktop turning dark and light while it shows, as
// the application's look hears it from the desktop's settings portal.
TEST(GeneralPrefPane, DarkDesktopColoursHoldTheDarkModeBoxOnWithoutStoringIt) {
    testing::FakeDesktopPortal portal(2);
    ASSERT_TRUE(portal.ok()) << "no dbus-daemon";
    UserDefaults defaults;
    ApplicationLook look(defaults, nullptr, portal.address());
    GeneralPrefPane::Environment environment;
    environment.systemDark = [&look] { return look.systemDark(); };
    GeneralPrefPane pane(defaults, environment);
    pane.show();
    auto* box = child<QCheckBox>(pane, "useDarkModeCheckbox");
    // Waits until the portal has been asked, so that the light state checked next is not just the
    // state before any answer.
    ASSERT_TRUE(testing::runLoopUntil([&] { return portal.reads() > 0; }, 20s));
    EXPECT_TRUE(box->isEnabled());
    EXPECT_FALSE(box->isChecked());

    // In the portal's colour-scheme setting 1 prefers dark and 2 prefers light. The change travels
    // over D-Bus, so the test waits for the box to become disabled before it checks the rest.
    portal.setColorScheme(1);
    ASSERT_TRUE(testing::runLoopUntil([&] { return !box->isEnabled(); }, 20s));
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(look.isDark());
    // The box is checked only for show. Were the forced state stored, the application would stay
    // dark after the desktop went back to light.
    EXPECT_FALSE(defaults.hasKey(DefaultsKeys::useDarkMode));

    portal.setColorScheme(2);
    ASSERT_TRUE(testing::runLoopUntil([&] { return box->isEnabled(); }, 20s));
    EXPECT_FALSE(box->isChecked()) << "the stored value shows again";
    EXPECT_FALSE(look.isDark());
    // With the desktop light again the box belongs to the user, and a click is stored.
    box->click();
    EXPECT_TRUE(defaults.boolForKey(DefaultsKeys::useDarkMode));
    defaults.set(DefaultsKeys::useDarkMode, Value(false));
}

TEST(BrowsersPrefPane, TheStoredBrowserIsPickedWhenInstalledAndNothingIsWrittenUntilAPick) {
    const std::vector<PreviewBrowser::Installed> installed{{"firefox.desktop", "Firefox", "firefox %u"},
                                                           {"chromium.desktop", "Chromium", "chromium %U"}};
    struct Case {
        const char* what;
        Value stored;
        QString shown;
    };
    for (const Case& c : std::vector<Case>{{"nothing stored", Value(), "System Default"},
                                           {"an installed browser", Value("chromium.desktop"), "Chromium"},
                                           {"one no longer installed", Value("gone.desktop"), "System Default"}}) {
        UserDefaults defaults;
        if (!c.stored.isNull()) defaults.set(DefaultsKeys::previewBrowser, c.stored);
        BrowsersPrefPane pane(defaults, installed);
        EXPECT_EQ(child<QComboBox>(pane, "previewBrowserPopUpButton")->currentText(), c.shown) << c.what;
        // Building the pane must not correct the setting: "gone.desktop" shows as "System Default"
        // but stays stored, and with nothing stored the key stays absent.
        EXPECT_EQ(defaults.objectForKey(DefaultsKeys::previewBrowser), c.stored) << c.what;
    }
    UserDefaults defaults;
    BrowsersPrefPane pane(defaults, installed);
    pane.previewBrowserChosen(2);  // after "System Default" and the separator
    EXPECT_EQ(defaults.stringForKey(DefaultsKeys::previewBrowser), "firefox.desktop");
    // A separator takes up a row of its own, so its index can reach the handler. It must leave the
    // earlier pick, "firefox.desktop", in place.
    pane.previewBrowserChosen(1);  // the separator
    EXPECT_EQ(defaults.stringForKey(DefaultsKeys::previewBrowser), "firefox.desktop");
    // Picking the system default stores a marker string of its own and does not remove the key.
    pane.previewBrowserChosen(0);
    EXPECT_EQ(defaults.stringForKey(DefaultsKeys::previewBrowser), "previewBrowser.systemDefault");
}

TEST(BrowsersPrefPane, AnEventBoxStoresTheMaskOfAllSixBoxes) {
    UserDefaults defaults;
    // Bits 1 and 32 belong to two of the six boxes; 4 and 128 belong to none, and are there to
    // show what a click does with them.
    defaults.set(DefaultsKeys::browserSyncEventsMask, Value(std::int64_t{1 | 4 | 32 | 128}));
    BrowsersPrefPane pane(defaults, {});
    std::vector<bool> shown;
    for (const auto& event : BrowsersPrefPane::syncEvents())
        shown.push_back(child<QCheckBox>(pane, event.outlet)->isChecked());
    EXPECT_EQ(shown, (std::vector<bool>{true, false, false, false, true, false}));
    EXPECT_FALSE(child<QCheckBox>(pane, "syncEventBlurCheckbox")->isEnabled()) << "while syncing is off";
    // Syncing has to be switched on first, because click() does nothing on a disabled box.
    child<QCheckBox>(pane, "browserSyncCheckbox")->click();
    EXPECT_TRUE(defaults.boolForKey(DefaultsKeys::browserSyncEnabled));
    child<QCheckBox>(pane, "syncEventBlurCheckbox")->click();
    // The stored mask was 165 (1, 4, 32 and 128). The new one is built from the boxes alone: 1 and
    // 32 were checked, the Blur box adds 16, and the result is 49.
    EXPECT_EQ(defaults.integerForKey(DefaultsKeys::browserSyncEventsMask), 1 | 16 | 32)
        << "bits outside the six are dropped";
}

TEST(NotificationsPrefPane, ABoxChangesOneBitOfTheMaskAsStoredNow) {
    UserDefaults defaults;
    defaults.set(UserNotifier::notifyMaskKey, Value(std::int64_t{E::processingSuccess}));
    NotificationsPrefPane pane(defaults);
    EXPECT_EQ(child<QTableView>(pane, "tableView")->currentIndex().row(), 1)
        << "\"Processes successfully\" first";
    EXPECT_TRUE(child<QCheckBox>(pane, "notifyCheckbox")->isChecked());
    EXPECT_EQ(child<QLabel>(pane, "hintTextField")->text(), NotificationsPrefPane::processingHint);

    // Changed elsewhere while the pane is up: kept by the next click.
    defaults.set(UserNotifier::notifyMaskKey, Value(std::int64_t{E::processingSuccess | E::buildStart}));
    // The click must add its bit to the mask as it is stored now. A mask remembered from when the
    // pane was built would hold only processingSuccess, and writing it back would lose buildStart.
    pane.selectRow(3);  // "Has errors"
    child<QCheckBox>(pane, "notifyCheckbox")->click();
    EXPECT_EQ(defaults.integerForKey(UserNotifier::notifyMaskKey),
              E::processingSuccess | E::buildStart | E::processingFailure);

    struct Case {
        const char* what;
        int row;
        Box box;
        bool on;
        Value before;
        std::int64_t after;
    };
    // The row decides which bit changes and the box decides which mask is written. Row 6 stands
    // for buildCompletion, so turning its focus box off leaves a stored buildAbort alone.
    const std::vector<Case> cases{
        {"on for a bit already set", 6, Box::beep, true, Value(std::int64_t{E::buildCompletion}), E::buildCompletion},
        {"off for a bit not set", 6, Box::focus, false, Value(std::int64_t{E::buildAbort}), E::buildAbort},
        {"off", 9, Box::beep, false, Value(std::int64_t{E::fileWatchingPaused | E::buildAbort}), E::buildAbort},
        {"nothing stored: from the default", 5, Box::notify, true, Value(), E::defaultNotifyMask | E::buildStart},
        {"the beep default", 20, Box::beep, true, Value(), E::defaultBeepMask | E::customLogMessageSuccess},
    };
    for (const Case& c : cases) {
        const char* key = NotificationsPrefPane::maskKey(c.box);
        // The cases share one pane and one UserDefaults, so an absent value has to be made by
        // removing the key. The last case would otherwise start from the beep mask left by the
        // "off" case.
        if (c.before.isNull()) defaults.remove(key);
        else defaults.set(key, c.before);
        pane.selectRow(c.row);
        // The wanted state is passed directly because a click can only flip a box, and could not
        // ask for "on" where the bit is already set.
        pane.checkboxesAction(c.box, c.on);
        EXPECT_EQ(defaults.integerForKey(key), c.after) << c.what;
    }
}

TEST(NotificationsPrefPane, HeadingsCannotBeSelectedAndRowsWithoutAHintEmptyIt) {
    UserDefaults defaults;
    NotificationsPrefPane pane(defaults);
    // The row numbers below are fixed, so a table of another length ends the test here.
    ASSERT_EQ(NotificationsPrefPane::tableData().size(), 23u);
    pane.selectRow(12);
    EXPECT_EQ(child<QLabel>(pane, "hintTextField")->text(), NotificationsPrefPane::frameworkHint);
    // Row 15 is a heading: asking for it must leave row 12 current.
    pane.selectRow(15);  // "When a Package Action…"
    EXPECT_EQ(child<QTableView>(pane, "tableView")->currentIndex().row(), 12);
    pane.selectRow(9);  // "Pauses"
    // The hint of row 12 was showing until now, so an empty text proves that it was cleared and
    // not just never set.
    EXPECT_EQ(child<QLabel>(pane, "hintTextField")->text(), "");
    // Nothing is stored, so the boxes come from the default masks: pausing is in the one for
    // notifications but not in the one for beeps.
    EXPECT_TRUE(child<QCheckBox>(pane, "notifyCheckbox")->isChecked()) << "from the default mask";
    EXPECT_FALSE(child<QCheckBox>(pane, "beepCheckbox")->isChecked());
}

}  // namespace
}  // namespace pelorin
