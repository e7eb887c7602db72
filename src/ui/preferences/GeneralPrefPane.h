#pragma once
// The General pane of the Preferences window: where Pelorin shows itself
// ("interfaceMode": 0 the window, 1 the tray icon, 2 both), the global
// shortcut that pauses and resumes file watching ("globalPauseShortcut"),
// dark colours ("useDarkMode"), and pausing while a git client or a
// terminal is in front ("autoPauseOnVCApps", "autoPauseOnTerminal").
//
// Where the desktop cannot do something the pane says so instead of
// offering it: without a tray the window stays whatever mode is picked;
// on Wayland no shortcut can be grabbed (the desktop's own shortcut
// settings can run `pelorin watch pause` and `pelorin watch resume` instead) and the application in front
// cannot be known, so the pausing options are hidden. Main thread only.
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Subscription.h"
#include "platform/Value.h"

class QCheckBox;
class QComboBox;
class QKeySequenceEdit;
class QLabel;

namespace pelorin {

class UserDefaults;

class GeneralPrefPane : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* interfaceModeKey = "interfaceMode";
    // Absent, the window and the tray icon both show.
    static constexpr std::int64_t defaultInterfaceMode = 2;
    static constexpr const char* globalPauseShortcutKey = "globalPauseShortcut";
    // The shortcut's dictionary form: its keys in the portable text form
    // of a key sequence ("Ctrl+Alt+P").
    static constexpr const char* shortcutKeysField = "keys";

    struct Environment {
        // The desktop has a tray for the icon.
        bool trayAvailable = false;
        // A global shortcut can be grabbed (X11).
        bool globalShortcutSupported = false;
        // The application in front can be known (X11).
        bool activeApplicationKnown = false;
        // Whether the desktop's own colours are dark now (none: never);
        // asked again at each change of the application's look.
        std::function<bool()> systemDark;
        // Registers the stored shortcut again (none: removes it).
        std::function<void()> updateGlobalHotkey;
        // Brings the main window to the front.
        std::function<void()> bringAppToFront;
    };

    GeneralPrefPane(UserDefaults& defaults, Environment environment, QWidget* parent = nullptr);
    ~GeneralPrefPane() override;

    // The interface mode in force.
    static std::int64_t interfaceMode(const UserDefaults& defaults);
    // The stored shortcut's keys (empty when none or not of the form).
    static QString storedShortcut(const UserDefaults& defaults);
    static Value::Dictionary shortcutValue(const QString& keys);

    // The pop-up's choice made (index of the item).
    void showAppInChosen(int index);
    // The recorder's recording ended.
    void recordingEnded();

private:
    void updateDarkModeButton();

    UserDefaults& defaults_;
    Environment environment_;
    QComboBox* showAppInPopUpButton_ = nullptr;
    QLabel* noTrayNote_ = nullptr;
    QKeySequenceEdit* pauseShortcutControl_ = nullptr;
    QCheckBox* useDarkModeCheckbox_ = nullptr;
    Subscription darkModeObservation_;
    Subscription appearanceObservation_;
};

}  // namespace pelorin
