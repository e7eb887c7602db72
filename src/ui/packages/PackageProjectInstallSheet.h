#pragma once
// The "Install From Package.json" sheet: installs every package the current
// project's package.json lists, production only or with the development
// dependencies, optionally the optional ones, with or without the
// package-lock file. A window-modal dialog on the main window; its controls
// are filled from the project's settings each time it is shown and nothing
// chosen here is written back.

#include "ui/packages/PackageInstallSheet.h"

namespace pelorin {

class PackageProjectInstallSheet : public PackageInstallSheet {
  public:
    explicit PackageProjectInstallSheet(Services services, QWidget* parent = nullptr);

    void viewWillAppear() override;
    void installButtonAction() override;
};

}  // namespace pelorin
