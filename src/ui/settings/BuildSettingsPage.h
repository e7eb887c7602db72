#pragma once
// The Build Process page: whether outputs go into a build folder, the build
// and source folders' names, and how whole-project builds behave. Turning
// the build folder on or off (and Apply) waits until the model is idle,
// moves the project's outputs, points the preview at the new web root and
// tells the preview server. Folder names are normalised as they are typed,
// and a name leading outside the project is refused with the reason.
#include <vector>

#include "ui/settings/PaneBindings.h"
#include "ui/settings/SettingsPage.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pelorin {

class BuildSettingsPage : public SettingsPage {
public:
    explicit BuildSettingsPage(SettingsAppController& appController);
    ~BuildSettingsPage() override;

    std::vector<PSSectionView*> sectionViews() override;
    void didResignActiveStatus() override;

    void useBuildFolderCheckboxAction();
    void applyBuildFolderChangesButtonAction();

    QCheckBox* useBuildFolderCheckbox() const { return useBuildFolder_; }
    QLineEdit* buildFolderNameTextField() const { return buildFolderName_; }
    QLineEdit* sourceFolderNameTextField() const { return sourceFolderName_; }
    QPushButton* applyButton() const { return apply_; }
    QLabel* folderRefusalLabel() const { return refusal_; }

private:
    void switchBuildFolder(bool on);
    // The folder fields and Apply follow "Use a build folder".
    void updateFolderControls();
    void bindFolderName(QLineEdit* field, const SettingsBindingTarget& target, const char* key, const char* what,
                        const char* emptyName);

    PSSectionView* section_;
    QCheckBox* useBuildFolder_;
    QLineEdit* buildFolderName_;
    QLineEdit* sourceFolderName_;
    QCheckBox* cleanBuild_;
    QCheckBox* abortOnError_;
    QCheckBox* autoBuildNewItems_;
    QCheckBox* gitIgnore_;
    QPushButton* apply_;
    QLabel* refusal_;
    PaneBindings bindings_;
};

}  // namespace pelorin
