#pragma once
// The "Install Custom npm Packages" sheet: the user types npm package
// endpoints separated by commas and installs them into the current project,
// choosing the package.json list they are saved to and the install options.
// A window-modal dialog on the main window; the options are filled from the
// project's settings each time it is shown, the typed text stays.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/packages/PackageInstallSheet.h"

namespace pelorin {

class PackageCustomInstallSheet : public PackageInstallSheet {
  public:
    static const char* const npmIntroText;
    static const char* const npmExamples;

    explicit PackageCustomInstallSheet(Services services, QWidget* parent = nullptr);

    void viewWillAppear() override;
    void installButtonAction() override;

    // The endpoints typed: every blank dropped, split at each comma, empty
    // pieces kept.
    static std::vector<std::string> endpoints(const std::string& typed);
    // The package.json list of the list pop-up's item tag.
    static std::int64_t dependencyListForTag(int tag);
};

}  // namespace pelorin
