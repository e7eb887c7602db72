#pragma once
// The Autoprefixer and npm pages (one controller for both categories):
// Autoprefixer's grid prefixing with the target-browser query it follows
// (shown, edited on the Target Browsers page), and the project's npm
// folder, dependency list and switches.
#include <memory>
#include <vector>

#include "platform/Subscription.h"
#include "ui/settings/PaneBindings.h"
#include "ui/settings/SettingsPage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pelorin {

class BindingSource;

class ToolsSettingsPage : public SettingsPage {
public:
    explicit ToolsSettingsPage(SettingsAppController& appController);
    ~ToolsSettingsPage() override;

    std::vector<PSSectionView*> sectionViews() override;
    void didResignActiveStatus() override;
    void editTargetBrowsersButtonAction();

    QLabel* autoprefixerBrowserslistTextField() const { return browserslist_; }
    QLineEdit* npmAbbreviatedpathTextField() const { return npmPath_; }
    QLabel* npmFolderRefusalLabel() const { return refusal_; }

private:
    void showBrowserslistQuery();

    PSSectionView* autoprefixer_;
    PSSectionView* npm_;
    QCheckBox* ieGrid_;
    QLabel* browserslist_;
    QPushButton* editBrowsers_;
    QLineEdit* npmPath_;
    QLabel* refusal_;
    QComboBox* dependencyList_;
    QCheckBox* saveExact_;
    QCheckBox* packageLock_;
    QCheckBox* optional_;
    PaneBindings bindings_;
    // The target-browser query shown, followed while the Autoprefixer page
    // is shown: it changes on the Target Browsers page or in the
    // configuration file.
    std::unique_ptr<BindingSource> browserslistSource_;
    Subscription browserslistObservation_;
};

}  // namespace pelorin
