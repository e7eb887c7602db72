#pragma once
// The "Install From Package.json" sheet: installs every package the current
// project's package.json lists, production only or with the development
// dependencies, optionally the optional ones, with or without the
// package-lock file. A window-modal dialog on the main window; its controls
// are filled from the project's settings each time it is shown and nothing
// chosen here is written back.
#include <QDialog>

#include <functional>

namespace pelorin {

class LPProject;
struct PackageAction;

class PackageProjectInstallSheet : public QDialog {
  public:
    struct Services {
        std::function<LPProject*()> currentProject;
        std::function<void(const PackageAction&, LPProject*)> performPackageAction;
    };

    explicit PackageProjectInstallSheet(Services services, QWidget* parent = nullptr);

    // Fills the controls and shows the sheet on `window`.
    void present(QWidget* window);
    // Fills the controls from the current project's settings.
    void viewWillAppear();
    void installButtonAction();
    void cancelButtonAction();

  private:
    Services services_;
};

}  // namespace pelorin
