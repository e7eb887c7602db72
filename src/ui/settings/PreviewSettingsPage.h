#pragma once
// The Browser-Refreshing page: stylesheet injection, the refresh delay, a
// path added to the preview address, the folder the preview serves, and the
// user's own web server. Committed changes of the current project tell the
// preview server; a web root leading outside the project is refused with
// the reason.
#include <vector>

#include "platform/Subscription.h"
#include "ui/settings/PaneBindings.h"
#include "ui/settings/SettingsPage.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace pelorin {

class Stepper;

class PreviewSettingsPage : public SettingsPage {
public:
    explicit PreviewSettingsPage(SettingsAppController& appController);
    ~PreviewSettingsPage() override;

    std::vector<PSSectionView*> sectionViews() override;
    void didResignActiveStatus() override;

    void externalServerSwitchAction();
    // A text field or check box of the page committed a change.
    void browserSettingsAction();

    QCheckBox* alwaysUseExternalServerSwitch() const { return alwaysUseExternal_; }
    QLineEdit* websiteRelativeRootTextField() const { return websiteRoot_; }
    QLineEdit* externalServerAddressTextField() const { return externalAddress_; }
    QLineEdit* browserRefreshDelayTextField() const { return delay_; }
    Stepper* browserRefreshDelayStepper() const { return stepper_; }
    // Moves the refresh delay a step (0.1 s) up or down, as the stepper's
    // arrows do; it stays within 0 to 60 seconds.
    QCheckBox* overrideExternalServerCSSCheckbox() const { return overrideCSS_; }

private:
    void enableExternalServerControls(bool on);

    PSSectionView* refreshing_;
    PSSectionView* external_;
    QCheckBox* allowInjection_;
    QCheckBox* animateInjection_;
    QLineEdit* delay_;
    Stepper* stepper_;
    QLineEdit* pathAddition_;
    QLineEdit* websiteRoot_;
    QLabel* refusal_;
    QLineEdit* externalAddress_;
    QCheckBox* alwaysUseExternal_;
    QCheckBox* overrideCSS_;
    PaneBindings bindings_;
    Subscription busyObservation_;
};

}  // namespace pelorin
