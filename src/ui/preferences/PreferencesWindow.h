#pragma once
// The Preferences window: a toolbar of three items (General, Browsers,
// Notifications) above the picked pane, the window sized to that pane. The
// pane picked last is remembered ("selectedPreferencePane") and shown the
// next time the window is made; without one, no pane shows until an item
// is picked. Switching panes keeps the window's top and left edges where
// they are and takes the pane's size, within the free area of the screen
// (a larger pane scrolls, and a window that would leave the screen is moved
// back onto it); nothing else changes the window's size. One window per
// run; closing it only hides it. Main thread only.
#include <QString>
#include <QWidget>

#include "shared/DefaultsKeys.h"

class QAction;
class QActionGroup;
class QFrame;
class QScrollArea;
class QToolBar;
class QVBoxLayout;

namespace pelorin {

class UserDefaults;

class PreferencesWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* generalPreferencesItem = "general";
    static constexpr const char* browsersPreferencesItem = "browsers";
    static constexpr const char* notificationsPreferencesItem = "notifications";
    static constexpr const char* selectedPreferencePaneKey = DefaultsKeys::selectedPreferencePane;

    // Takes the three panes (reparented into the window).
    PreferencesWindow(UserDefaults& defaults, QWidget* general, QWidget* browsers, QWidget* notifications,
                      QWidget* parent = nullptr);
    ~PreferencesWindow() override;

    // Centred on the screen the first time, then shown where it was left,
    // and brought to the front.
    void showWindow();

    // A toolbar item picked: shows its pane and remembers it.
    void toolbarItemAction(const QString& identifier);
    // The pane shown (none at first without a remembered one).
    QWidget* activePane() const { return active_; }
    QString selectedItemIdentifier() const;

private:
    void displayPane(const QString& identifier);
    void display(QWidget* pane);
    // The size that shows the toolbar and the pane whole, where the screen
    // has room for it.
    QSize windowSizeForContent() const;

    UserDefaults& defaults_;
    QToolBar* toolbar_ = nullptr;
    QFrame* rule_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QActionGroup* items_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
    QWidget* general_;
    QWidget* browsers_;
    QWidget* notifications_;
    QWidget* active_ = nullptr;
    bool placed_ = false;
};

}  // namespace pelorin
