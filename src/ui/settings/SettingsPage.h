#pragma once
// The base of every settings page. The settings inspector makes one
// controller per pane on first need (through SettingsPaneRegistry) and keeps
// it for the run; before each presentation it sets activeCategory and
// activeSettingsMode, then asks sectionViews(), and it tells the controller
// around each switch, in this order:
//   1. the previous controller: willReloadOrResignActiveStatus() (also when
//      it is the same controller, a reload);
//   2. the new one: activeCategory, activeSettingsMode, sectionViews();
//   3. the previous one, when it is another controller: didResignActiveStatus();
//   4. the new one: didAppearWithActiveStatus().
// When the inspector leaves the screen the active controller receives
// willReloadOrResignActiveStatus() and then didResignActiveStatus().
//
// A pane builds its sections once (makeSection()), binds its controls in
// sectionViews() for the mode asked (bindingTarget() gives the object: the
// current project's settings, or the user defaults for new projects) and
// drops its bindings in didResignActiveStatus() (PaneBindings).
#include <QPointer>
#include <vector>

#include "ui/settings/PSCategory.h"

class QWidget;

namespace pelorin {

class PSSectionView;
class SettingsAppController;
class SettingsBindingTarget;

// What the settings column takes its sections from.
class PSInspectorDataSource {
public:
    virtual ~PSInspectorDataSource() = default;
    virtual std::vector<PSSectionView*> sectionViews() = 0;
};

class SettingsPage : public PSInspectorDataSource {
public:
    explicit SettingsPage(SettingsAppController& appController);
    ~SettingsPage() override;
    SettingsPage(const SettingsPage&) = delete;
    SettingsPage& operator=(const SettingsPage&) = delete;

    SettingsAppController& appController() const { return app_; }
    PSCategory activeCategory() const { return category_; }
    void setActiveCategory(PSCategory category) { category_ = category; }
    PSMode activeSettingsMode() const { return mode_; }
    void setActiveSettingsMode(PSMode mode) { mode_ = mode; }

    // The base gives no sections and does nothing on the notifications.
    std::vector<PSSectionView*> sectionViews() override;
    virtual void willReloadOrResignActiveStatus();
    virtual void didResignActiveStatus();
    virtual void didAppearWithActiveStatus();

protected:
    // A section owned by this controller for its whole life.
    PSSectionView* makeSection(const char* objectName);
    // Keeps a widget that is not a section (a popover, a menu) alive with
    // the controller.
    void keep(QWidget* widget);

    // The object the pane's controls bind to in the active mode: the user
    // defaults for new projects, else the current project's settings (none
    // without a current project).
    std::shared_ptr<SettingsBindingTarget> bindingTarget() const;
    // Ends text editing in the window (Return in a pane's field).
    void endEditing() const;

private:
    SettingsAppController& app_;
    PSCategory category_ = PSCategories::general;
    PSMode mode_ = PSMode::projectSettings;
    std::vector<QPointer<QWidget>> topLevelObjects_;
};

}  // namespace pelorin
