#pragma once
// What the two npm install sheets share: the services they use, showing the
// sheet window-modally on a window, and the parts every sheet has (the bold
// title, option checkboxes, the Cancel/Install row and the outer column).
#include <QDialog>

#include <functional>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace pelorin {

class LPProject;
struct PackageAction;

class PackageInstallSheet : public QDialog {
  public:
    struct Services {
        std::function<LPProject*()> currentProject;
        std::function<void(const PackageAction&, LPProject*)> performPackageAction;
    };

    // Fills the controls and shows the sheet on `window`.
    void present(QWidget* window);
    // Fills the controls from the current project's settings.
    virtual void viewWillAppear() = 0;
    virtual void installButtonAction() = 0;
    void cancelButtonAction();

  protected:
    PackageInstallSheet(Services services, QWidget* parent);

    // The current project, or null when there is none.
    LPProject* currentProject() const;
    // Hands `action` to the package runner (when there is one) and closes the sheet as accepted.
    void perform(const PackageAction& action, LPProject* project);

    // A bold, slightly larger label named sheetTitleTextField.
    QLabel* addTitle();
    QCheckBox* addCheckbox(const char* text, const char* name);
    // The Cancel and Install (default) buttons, right-aligned in a row, wired to the actions.
    QHBoxLayout* addButtonRow();
    // The sheet's outer column with its margins and spacing.
    QVBoxLayout* addColumn();

  private:
    Services services_;
};

}  // namespace pelorin
