#pragma once
// The Autoprefixer and npm pages (one controller for both categories):
// Autoprefixer's grid prefixing with the target-browser query it follows
// (shown, edited on the Target Browsers page), and the project's npm
// folder, dependency list and switches.
#include <vector>

#include "ui/settings/PaneBindings.h"
#include "ui/settings/SettingsPage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pelorin {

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
};

}  // namespace pelorin
